/*
 * env_load turns lines of a key and a value into records appended to one process-wide list, and
 * lookups scan that list from the front, so the first record of a key wins. The public accessors
 * are generated from two macro tables that also produce their caches and the reset code. The file
 * has to be loaded before an accessor first runs, because a cached answer is not refreshed by a
 * later load. env_reset empties the list and the caches together.
 */
#include "platform/env.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/window.h"
#include "platform/reset_parts.h"
#include "platform/sources.h"

namespace {

struct EnvRecord {
  std::string key;
  std::string value;
};

// The list is allocated once and never freed, so it stays usable while other static objects are
// being destroyed.
std::vector<EnvRecord>& records() {
  static auto* list = new std::vector<EnvRecord>;
  return *list;
}

// Exact, case-sensitive match. The pointer goes into the vector, so a later env_load or reset can
// leave it dangling.
const EnvRecord* find(const char* key) {
  for (const auto& r : records())
    if (r.key == key) return &r;
  return nullptr;
}

constexpr int kMaxLines = 400;
constexpr size_t kLineBuffer = 512;
constexpr size_t kValueReach = 100;

// Parses one line as read into a cleared 512-byte buffer; false when the line holds no record.
bool parse_line(char* line, EnvRecord* out) {
  // Unsigned, because a double-byte lead byte held in a signed char would be negative and pass for
  // a blank.
  auto first = static_cast<unsigned char>(line[0]);
  if (first <= 0x20 || first == '/') return false;
  // Blank and control bytes become NUL, so key and value both end at their first blank. "MUSICVOL
  // 500" gives a key of 8 bytes, and the scan below finds the value at index 10.
  for (size_t i = 0; i < kLineBuffer; ++i)
    if (static_cast<unsigned char>(line[i]) <= 0x20) line[i] = '\0';
  size_t key_end = std::strlen(line);
  // The value starts within the 100 bytes from the key's end; the scan stops at the buffer's end.
  size_t v = key_end;
  size_t limit = std::min(kLineBuffer, key_end + kValueReach);
  while (v < limit && line[v] == '\0') ++v;
  // A key with no value in reach makes no record, so lookups fall back to their default.
  if (v >= limit) return false;
  out->key.assign(line, key_end);
  out->value.assign(line + v, strnlen(line + v, kLineBuffer - v));
  // "|" stands for a blank; a trail byte 0x7C of a double-byte character is left alone.
  for (size_t i = 0; i < out->value.size(); ++i) {
    auto c = static_cast<unsigned char>(out->value[i]);
    if (host::sjis_lead(c) && i + 1 < out->value.size()) {
      ++i;
    } else if (c == '|') {
      out->value[i] = ' ';
    }
  }
  return true;
}

// Decimal integer the way the C library reads one: blanks, a sign, digits; clamped to int.
int to_int(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    // Holding v at 2147483648, one above INT_MAX, prevents overflow on long digit strings and
    // still lets "-2147483648" come out exact; "99999999999" ends as 2147483647.
    if (v > 1LL + INT_MAX) v = 1LL + INT_MAX;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

// Cached values, each with its key, default and the sentinel that means "not read yet".
struct IntCache {
  const char* key;
  int def;
  // A file value equal to the sentinel counts as unread and is looked up again on each call, with
  // the same answer while the list is unchanged.
  int sentinel;
  int value;
};
struct StringCache {
  const char* key;
  const char* def;
  char value[2048];
};

// Columns: accessor, key, default, sentinel. Beyond the declaration in the header, a row is enough
// to get the cache, the accessor and the reset.
#define TESSEL_ENV_PUBLIC_INTS(X)                        \
  X(env_client_width, "CLIENT_WIDTH", 640, 0)            \
  X(env_client_height, "CLIENT_HEIGHT", 480, 0)          \
  X(env_space_indent, "SPACEINDENT", 1, -1)              \
  X(env_indent_offset, "INDENTOFFSET", 0, -999)          \
  X(env_name_popup, "NAMEPOPUP", 1, -1)                  \
  X(env_lotus_menu, "LOTUSMENU", 0, -1)                  \
  X(env_kinsoku_type, "KINSOKU_TYPE", 0, -1)             \
  X(env_effect_speed, "EFFECTSPEED", 1000, -1)           \
  X(env_moji_speed, "MOJISPEED", 1000, -1)               \
  X(env_auto_speed, "AUTOSPEED", 1000, -1)               \
  X(env_music_vol, "MUSICVOL", 650, -1)                  \
  X(env_voice_vol, "VOICEVOL", 1000, -1)                 \
  X(env_sound_vol, "SOUNDVOL", 650, -1)                  \
  X(env_is_talk_male, "ISTALKMALE", 1, -1)               \
  X(env_is_talk_female, "ISTALKFEMALE", 1, -1)           \
  X(env_is_play_music, "ISPLAYMUSIC", 1, -1)             \
  X(env_is_play_sound, "ISPLAYSOUND", 1, -1)             \
  X(env_gender_free, "GENDERFREE", 0, -1)                \
  X(env_voice_skip_def, "VOICESKIPDEF", 0, -1)           \
  X(env_no_update_on_wait0, "NOUPDATEONWAIT0", 0, -1)    \
  X(env_is_voice_continue, "ISVOICECONTINUE", 0, -1)     \
  X(env_is_voice_panning, "ISVOICEPANNING", 0, -1)       \
  X(env_ctrl_key_def, "CTRLKEYDEF", 0, -1)               \
  X(env_font_cache_smart, "FONTCACHESMART", 0, -1)       \
  X(env_ignore_screen_mode, "IGNORESCREENMODE", 0, -1)   \
  X(env_hamideout, "HAMIDEOUT", 1, -1)                   \
  X(env_detect_wide_monitor, "DETECTWIDEMONITOR", 1, -1) \
  X(env_caps_mode, "CAPSMODE", 0, -1)
// LOADSAVEDISABLE gets a cache and a reset here but no generated accessor, as
// env_load_save_disable adds the menu work.
#define TESSEL_ENV_INTS(X) TESSEL_ENV_PUBLIC_INTS(X) X(load_save_disable, "LOADSAVEDISABLE", 0, -1)

#define TESSEL_ENV_PUBLIC_STRINGS(X)                              \
  X(reg_global_name, "REG_GLOBAL", "TESSEL_SYSTEM")               \
  X(reg_local_name, "REG_LOCAL", "TESSEL_RUNTIME")                \
  X(env_titlebar, "TITLEBAR", "ＴＥＳＳＥＬ　スクリプトエンジン") \
  X(env_capture_name, "CAPTURE_NAME", "Capture_")
#define TESSEL_ENV_STRINGS(X) TESSEL_ENV_PUBLIC_STRINGS(X) X(alt_gender, "ALTGENDER", "-")

#define DECLARE_INT(fn, key, def, sentinel) IntCache g_##fn{key, def, sentinel, sentinel};
#define DECLARE_STRING(fn, key, def) StringCache g_##fn{key, def, {}};
TESSEL_ENV_INTS(DECLARE_INT)
TESSEL_ENV_STRINGS(DECLARE_STRING)

bool g_save_disable_seen = false;

int cached(IntCache& c) {
  if (c.value == c.sentinel) c.value = env_get_int(c.key, c.def);
  return c.value;
}

const char* cached(StringCache& c) {
  if (c.value[0] == '\0') env_get_string(c.key, c.value, sizeof c.value, c.def);
  return c.value;
}

}  // namespace

#define DEFINE_INT(fn, key, def, sentinel) \
  int fn() { return cached(g_##fn); }
#define DEFINE_STRING(fn, key, def) \
  const char* fn() { return cached(g_##fn); }
TESSEL_ENV_PUBLIC_INTS(DEFINE_INT)
TESSEL_ENV_PUBLIC_STRINGS(DEFINE_STRING)

int env_load(const char* file_name) {
  FILE* f = Ffopen(file_name, "rt");
  char line[kLineBuffer];
  for (int n = 0; n < kMaxLines; ++n) {
    // parse_line looks past the key's terminator, so bytes left from a longer earlier line could
    // be taken for a value.
    std::memset(line, 0, sizeof line);
    if (!std::fgets(line, sizeof line, f)) break;
    if (std::strncmp(line, "[EOF]", 5) == 0) break;
    EnvRecord r;
    if (parse_line(line, &r)) records().push_back(std::move(r));
  }
  std::fclose(f);
  return 0;
}

const char* env_value(const char* key) {
  const EnvRecord* r = find(key);
  return r ? r->value.c_str() : nullptr;
}

// A value that does not start with a number gives 0, not def: def is for a missing key only.
int env_get_int(const char* key, int def) {
  const EnvRecord* r = find(key);
  return r ? to_int(r->value.c_str()) : def;
}

char* env_get_string(const char* key, char* buffer, int length, const char* def) {
  if (length <= 0) return buffer;
  const EnvRecord* r = find(key);
  const char* src = r ? r->value.c_str() : (def ? def : "");
  size_t n = std::min(std::strlen(src), size_t(length - 1));
  std::memcpy(buffer, src, n);
  buffer[n] = '\0';
  return buffer;
}

const char* env_alt_gender() {
  const char* v = cached(g_alt_gender);
  return std::strcmp(v, "-") == 0 ? nullptr : v;
}

int env_load_save_disable() {
  int v = cached(g_load_save_disable);
  // Set whatever the value, so the menu is touched at most once until the next reset.
  if (!g_save_disable_seen) {
    g_save_disable_seen = true;
    if (v == 1) {
      for (int item : {ENV_MENU_SAVE, ENV_MENU_SAVE_NAMED, ENV_MENU_LOAD, ENV_MENU_LOAD_NAMED})
        host::menu_set_enabled(item, false);
    }
  }
  return v;
}

// Values must go back to their sentinels along with the records, or the accessors would keep
// answering from the old file.
void platform_detail::env_reset() {
  records().clear();
#define RESET_INT(fn, key, def, sentinel) g_##fn.value = sentinel;
#define RESET_STRING(fn, key, def) g_##fn.value[0] = '\0';
  TESSEL_ENV_INTS(RESET_INT)
  TESSEL_ENV_STRINGS(RESET_STRING)
  g_save_disable_seen = false;
}

/*
 * Holds the engine's settings and passes some of them through to the registry store. Values in the
 * Settings record change only in memory and reach the store when cfg_save_at_exit runs, whereas
 * the joystick, fit, wide-screen and window-size functions read or write the store on the spot.
 * The desktop is measured once, on first need, and the result is kept until config_reset.
 */
#include "platform/config.h"

#include <algorithm>
#include <cstring>

#include "host/window.h"
#include "platform/env.h"
#include "platform/joystick.h"
#include "platform/registry.h"
#include "platform/reset_parts.h"
#include "platform/upcalls.h"
#include "platform/window.h"

namespace {

// The initialisers are the defaults that config_reset restores; -1 marks a value not worked out
// yet.
struct Settings {
  int fullscreen_refresh = 0;
  int fullscreen_bpp = 0;
  char next_script[260] = {};
  int difficulty = 1;
  int game_speed = 1;
  int log_no_voice = 1;
  int log_no_pic = 1;
  int report_no_voice = 0;
  int report_no_pic = 0;
  int auto_open_error_line = 1;
  int fast_voice_play = 0;
  // The desktop measurement.
  int desktop_width = 0;
  int desktop_height = 0;
  int aspect_class = -1;
  int default_is_wide = -1;  // "DEFAULTISWIDE", read once
};
Settings g;

const char* G() { return reg_global_name(); }
const char* L() { return reg_local_name(); }

void measure_desktop() {
  if (g.aspect_class != -1) return;
  host::desktop_size(&g.desktop_width, &g.desktop_height);
  // The ratio is width over height in percent, computed in 64 bits: 1024x768 gives 133 and class
  // 0, 1920x1200 gives 160 and class 1, 1920x1080 gives 177 and class 2. A height of 0 falls into
  // class 0.
  int r = g.desktop_height > 0 ? int(int64_t(g.desktop_width) * 100 / g.desktop_height) : 0;
  g.aspect_class = r <= 135 ? 0 : r < 175 ? 1 : 2;
}

}  // namespace

int cfg_fullscreen_refresh_get() { return g.fullscreen_refresh; }
void cfg_fullscreen_refresh_set(int hz) { g.fullscreen_refresh = hz; }
int cfg_fullscreen_bpp_get() { return g.fullscreen_bpp; }
void cfg_fullscreen_bpp_set(int bits) { g.fullscreen_bpp = bits; }

void cfg_next_script_set(const char* name) {
  // Scripts name the next script: cut it to the buffer rather than overrun it.
  if (!name) name = "";
  // At most 259 bytes are copied, which leaves room for the terminator.
  size_t n = std::min(std::strlen(name), sizeof g.next_script - 1);
  std::memcpy(g.next_script, name, n);
  g.next_script[n] = '\0';
}
const char* cfg_next_script_get() { return g.next_script; }

int cfg_difficulty_get() { return g.difficulty; }
void cfg_difficulty_set(int level) { g.difficulty = level; }
int cfg_game_speed_get() { return g.game_speed; }
void cfg_game_speed_set(int speed) { g.game_speed = speed; }
int cfg_log_no_voice() { return g.log_no_voice; }
void cfg_log_no_voice_set(int on) { g.log_no_voice = on; }
int cfg_log_no_pic() { return g.log_no_pic; }
void cfg_log_no_pic_set(int on) { g.log_no_pic = on; }
int cfg_report_no_voice() { return g.report_no_voice; }
void cfg_report_no_voice_set(int on) { g.report_no_voice = on; }
int cfg_report_no_pic() { return g.report_no_pic; }
void cfg_report_no_pic_set(int on) { g.report_no_pic = on; }
int cfg_auto_open_error_line() { return g.auto_open_error_line; }
void cfg_auto_open_error_line_set(int on) { g.auto_open_error_line = on; }
// Silent mode masks the setting without changing it, so the chosen value returns afterwards.
int cfg_fast_voice_play() { return platform_upcalls_get().silent() ? 0 : g.fast_voice_play; }
void cfg_fast_voice_play_set(int on) { g.fast_voice_play = on; }

// The value is stored and the menu updated whatever it is, but one outside 0 to 2 leaves the
// current pad selection alone.
void cfg_joyuse_set(int use) {
  reg_write_int(G(), L(), "JoyUse", use);
  host::menu_set_checked(CFG_MENU_JOYSTICK, use != 0);
  switch (use) {
    case 0:
      joy_select(-1);  // none
      break;
    case 1:
      joy_select(0);  // the first pad
      break;
    case 2:
      joy_select(2);  // both
      break;
    default:
      break;
  }
}

int cfg_joyuse_get() { return reg_read_int(G(), L(), "JoyUse", 0); }

int cfg_movie_play_method_get() { return reg_read_int(G(), L(), "MoviePlayMethod", 2); }

// Mode -1 means to apply the stored choice. If there is none, FITTOSCREEN 2 gives mode 1 and other
// values give 0; the outcome is then written back and so becomes the stored choice.
void cfg_fullscreen_fit_set(int mode) {
  if (mode == -1)
    mode = reg_read_int(G(), L(), "FullScreenFit", env_get_int("FITTOSCREEN", 0) == 2 ? 1 : 0);
  reg_write_int(G(), L(), "FullScreenFit", mode);
  platform_upcalls_get().fullscreen_set_fit_mode(mode);
}

// Width and height stay 0 until cfg_desktop_aspect_class or cfg_fullscreen_wide has measured the
// desktop; these getters don't measure.
int cfg_desktop_width() { return g.desktop_width; }
int cfg_desktop_height() { return g.desktop_height; }

int cfg_desktop_aspect_class() {
  measure_desktop();
  return g.aspect_class;
}

int cfg_fullscreen_wide() {
  measure_desktop();
  // On a class 0 desktop the stored choice is not consulted.
  if (g.aspect_class == 0) return 0;
  if (g.default_is_wide == -1) {
    int w = env_client_width(), h = env_client_height();
    // A 640x480 client gives 133 and counts as narrow, 1280x720 gives 177 and does not. This is
    // only the fallback for DEFAULTISWIDE.
    int narrow = h > 0 && int64_t(w) * 100 / h < 136 ? 1 : 0;
    g.default_is_wide = env_get_int("DEFAULTISWIDE", narrow);
  }
  // A non-zero flag makes 0 the default, otherwise the desktop's class is used. Either way a
  // stored choice wins.
  int def = g.default_is_wide != 0 ? 0 : g.aspect_class;
  return reg_read_int(G(), L(), "FullScWide5", def);
}

int cfg_window_shrink() {
  if (env_client_width() < 1280) return 0;
  // The stored level can only be raised: a desktop narrower than 1280 asks for at least 1,
  // narrower than 1024 for at least 2. The desktop must have been measured before, as its width is
  // 0 until then.
  int b = reg_read_int(G(), L(), "RegSyukusyou", 0);
  if (g.desktop_width < 1280) b = std::max(b, 1);
  if (g.desktop_width < 1024) b = std::max(b, 2);
  return b;
}

int cfg_window_width() {
  int w = reg_read_int(G(), L(), "RegWidth3", 0);
  // Zero means no stored width and is passed on unclamped; 500 becomes 640 and 3000 becomes 2560.
  return w == 0 ? 0 : std::clamp(w, 640, 2560);
}

int cfg_window_height() {
  int h = reg_read_int(G(), L(), "RegHeight3", 0);
  return h == 0 ? 0 : std::clamp(h, 480, 2560);
}

void cfg_save_at_exit() {
  const char* gl = G();
  const char* lo = L();
  const bool fullscreen = platform_upcalls_get().fullscreen_active() != 0;
  reg_write_int(gl, lo, "AbnormalTerminateFlg", 0);
  reg_write_int(gl, lo, "WinStat", fullscreen ? 1 : 0);
  reg_write_int(gl, lo, "NANIDO", g.difficulty);
  reg_write_int(gl, lo, "GameSpeed", g.game_speed);
  reg_write_int(gl, lo, "TOPMOST", win_topmost_get());
  reg_write_int(gl, lo, "FullScFreq", g.fullscreen_refresh);
  reg_write_int(gl, lo, "FullScBits", g.fullscreen_bpp);
  // The saved movie-player choices go back to the machine-wide store, which this store does not
  // have: reg_write_string_at refuses it, so nothing outside the user's settings is written.
  for (const char* name : {"mpg", "mpeg"}) {
    char saved[512];
    reg_read_string(gl, lo, name, "", saved, sizeof saved);
    if (saved[0])
      reg_write_string_at(HKEY_LOCAL_MACHINE,
                          "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions", name,
                          saved, 0);
  }
  // Emptied only after the loop above has read both values.
  reg_set_string(gl, lo, "mpg", "");
  reg_set_string(gl, lo, "mpeg", "");
  int left = 0, top = 0;
  // In full screen, or when no position is available, the previously stored position stays.
  if (!fullscreen && platform_upcalls_get().window_position(&left, &top)) {
    reg_write_int(gl, lo, "WinPosX", left);
    reg_write_int(gl, lo, "WinPosY", top);
  }
  // Deletion has to come last, since a write after it would put settings back into the store.
  if (env_get_int("DELETEREGISTORYATEXIST", 0) != 0) {
    reg_delete_settings_user(gl, lo);
    reg_delete_settings_machine(gl, lo);
  }
}

// Also forgets the desktop measurement and the DEFAULTISWIDE answer, so both are worked out again
// on next use.
void platform_detail::config_reset() { g = Settings{}; }

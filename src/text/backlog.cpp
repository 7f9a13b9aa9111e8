/*
 * Logs shown text and executed commands as variable-length records, pushed in at the end of a
 * fixed array so that the oldest bytes fall off the front. A record is its text, a NUL and a
 * two-byte length: forward walks measure the text, backward walks read the length just before a
 * position. The page functions build on these walks, and the shared page mode decides which
 * records start a page.
 */
#include "text/backlog.h"

#include <cstring>

#include "text/state.h"

namespace {

struct backlog_record {
  uint8_t bytes[BACKLOG_SIZE];
  int page_mode;
};

backlog_record g_log;

// Low byte first, as append writes it; 0 outside the buffer ends a backward walk.
int u16_at(int32_t p) {
  if (p < 0 || p + 2 > BACKLOG_SIZE) return 0;
  return g_log.bytes[p] | g_log.bytes[p + 1] << 8;
}

void append(char kind, std::string_view text) {
  if (text.size() > size_t(BACKLOG_RECORD_TEXT_MAX)) text = text.substr(0, BACKLOG_RECORD_TEXT_MAX);
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  int32_t head = kind ? 1 : 0;
  // The 3 is the NUL plus the length itself: text "abc" takes 6 bytes, command "w" takes 5 with
  // its backslash.
  auto len = static_cast<int32_t>(text.size()) + head + 3;
  std::memmove(g_log.bytes, g_log.bytes + len, size_t(BACKLOG_SIZE - len));
  uint8_t* r = g_log.bytes + BACKLOG_SIZE - len;
  if (kind) *r++ = uint8_t(kind);
  std::memcpy(r, text.data(), text.size());
  r += text.size();
  *r++ = 0;
  r[0] = uint8_t(len);
  r[1] = uint8_t(len >> 8);
}

bool is_command(int32_t s, char letter) {
  std::string_view t = backlog_record_text(s);
  return t.size() == 2 && t[0] == '\\' && t[1] == letter;
}
// A text record or the click wait "p": what makes a page worth stepping back to.
bool holds_text(int32_t s) {
  std::string_view t = backlog_record_text(s);
  return (!t.empty() && t[0] != '\\') || is_command(s, 'p');
}

}  // namespace

namespace text_state {
void reset_backlog() { g_log = {}; }
}  // namespace text_state

uint8_t* backlog_bytes() { return g_log.bytes; }
int backlog_page_mode() { return g_log.page_mode; }
void backlog_page_mode_set(int mode) { g_log.page_mode = mode; }

void backlog_append_text(std::string_view text) { append(0, text); }
void backlog_append_command(std::string_view command) { append('\\', command); }

std::string_view backlog_record_text(int32_t s) {
  if (s < 0 || s >= BACKLOG_SIZE) return {};
  const char* p = reinterpret_cast<const char*>(g_log.bytes) + s;
  return {p, strnlen(p, size_t(BACKLOG_SIZE - s))};
}

int32_t backlog_record_after(int32_t s) {
  if (s < 0 || s >= BACKLOG_SIZE) return BACKLOG_SIZE;
  return s + static_cast<int32_t>(backlog_record_text(s).size()) + 3;
}

int backlog_is_page_start(const uint8_t* buffer, int32_t s) {
  if (s < 0 || s >= BACKLOG_SIZE) return 1;
  auto at = [&](int32_t i) -> int { return i >= 0 && i < BACKLOG_SIZE ? buffer[i] : -1; };
  if (at(s) == '\\' && at(s + 1) == 'w' && at(s + 2) == 0) return 1;
  // A bare "p" or "n" command takes 5 bytes, so the record before would start at s - 5.
  if (g_log.page_mode == 0 && s >= 5 && at(s) == '\\' && at(s + 1) == 'n' && at(s + 2) == 0 &&
      at(s - 5) == '\\' && (at(s - 4) == 'p' || at(s - 4) == 'n'))
    return 1;
  return 0;
}

int32_t backlog_page_back(int32_t p) {
  if (p == -2) {
    g_log.page_mode = 0;
    p = BACKLOG_SIZE;
  } else if (p == -1) {
    g_log.page_mode = 1;
    p = BACKLOG_SIZE;
  }
  // Positions no record can start at have nothing before them.
  if (p < 3 || p > BACKLOG_SIZE) return p;
  int32_t s = p;
  bool seen = false;
  for (;;) {
    int len = u16_at(s - 2);
    // Zero means unused space; a length above s belongs to a record whose front has been pushed
    // out.
    if (len == 0 || len > s) break;
    s -= len;
    if (s <= 2) break;
    if (holds_text(s)) seen = true;
    // From the end, even an empty newest page counts. From elsewhere text must have been passed,
    // so a run of bare page starts is one step.
    if (backlog_is_page_start(g_log.bytes, s) && (seen || p == BACKLOG_SIZE)) return s;
  }
  return p;
}

int32_t backlog_page_forward(int32_t p) {
  if (p == -1) p = BACKLOG_SIZE;
  if (p >= BACKLOG_SIZE) return BACKLOG_SIZE;
  if (p < 0) return p;
  int32_t n = backlog_record_after(p);
  while (n < BACKLOG_SIZE && !backlog_is_page_start(g_log.bytes, n)) n = backlog_record_after(n);
  if (n >= BACKLOG_SIZE) return p;
  int32_t f = n;
  // Moves over empty pages to the last page start before the text.
  for (int32_t r = backlog_record_after(n); r < BACKLOG_SIZE; r = backlog_record_after(r)) {
    if (backlog_is_page_start(g_log.bytes, r))
      f = r;
    else if (holds_text(r))
      break;
  }
  return f;
}

int32_t backlog_count_pages(int later_mode) {
  int32_t a = backlog_page_back(-1);
  int32_t count = 1;
  for (;;) {
    g_log.page_mode = later_mode;
    int32_t b = backlog_page_back(a);
    if (b == a) break;
    a = b;
    ++count;
  }
  return count;
}

void backlog_drop_page() {
  int32_t a = backlog_page_back(backlog_page_back(-1));
  if (a < 0 || a + 5 > BACKLOG_SIZE || a == BACKLOG_SIZE) return;
  // The 5 bytes are the "w" record at a, which stays as the newest record.
  size_t keep = size_t(a) + 5;
  std::memmove(g_log.bytes + BACKLOG_SIZE - keep, g_log.bytes, keep);
  // The zeros in front read as length 0 and stop backward walks.
  std::memset(g_log.bytes, 0, BACKLOG_SIZE - keep);
}

void backlog_clear() { std::memset(g_log.bytes, 0, sizeof g_log.bytes); }

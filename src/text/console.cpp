/*
 * Turns script text and one-letter commands into drawn lines, cursor moves and events.
 * message_op_text and the "d" control gather text in a slot, and message_op_proc then shows at
 * most one line per execution, moving the code position back until the slot is empty.
 * message_op_ctrl formats stack operands into a command string, which console_exec_command records
 * in the backlog and carries out. All of them work on g_con, and a replay feeds the same functions
 * with recording turned off.
 */
#include "text/console.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/page.h"
#include "platform/env.h"
#include "platform/window.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"
#include "text/layout.h"
#include "text/render.h"
#include "text/state.h"
#include "text/text_links.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/pending.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm_hooks.h"

namespace {

// mute until a script or a voice command sets it: VOICESKIPDEF, read when it is used.
constexpr int32_t kMuteDefault = INT32_MIN;
// Longest command the console builds; longer texts in "x" and "f" are cut.
constexpr int kCommandMax = 1100;

struct console_record {
  console_state state;
  int32_t offset_saved;  // 1 once "o" has saved a copy for "r"
  console_event_observer observer;
};

console_record g_con;

// Bytes of `s` that fit in `room` without cutting a two-byte character.
size_t fit(std::string_view s, size_t room) {
  // With room 3 and two two-byte characters the loop stops at 2, leaving a byte unused rather than
  // half a character.
  if (s.size() <= room) return s.size();
  size_t at = 0;
  while (at < s.size()) {
    size_t n = size_t(text_char_length(s, at));
    if (at + n > room) break;
    at += n;
  }
  return at;
}

void copy_cut(char* dst, size_t size, std::string_view s) {
  // One byte is held back for the NUL, so size must be at least 1.
  size_t n = fit(s, size - 1);
  // An empty view may have no data at all (an absent voice name), which memcpy may not take.
  if (n) std::memcpy(dst, s.data(), n);
  dst[n] = '\0';
}

void append_cut(char* dst, size_t size, std::string_view s) {
  // The bound keeps `have` at size - 1 or less, so the room computed next cannot wrap below zero.
  size_t have = strnlen(dst, size - 1);
  size_t n = fit(s, size - 1 - have);
  if (n) std::memcpy(dst + have, s.data(), n);
  dst[have + n] = '\0';
}

// Position of `part` in `text` at a character boundary, npos when absent.
size_t sjis_find(std::string_view text, std::string_view part) {
  // Stepping by whole characters keeps a match from starting on the second byte of one.
  for (size_t at = 0; at < text.size(); at += size_t(text_char_length(text, at)))
    if (text.substr(at, part.size()) == part) return at;
  return std::string_view::npos;
}

// A numeric field: "0x" and eight digits read through the digit table; a field cut off by the
// end of the command or holding another character reads as -1.
int32_t field(std::string_view cmd, int k) {
  // Each value owns two neighbouring places, so half the index is the digit: "b" stands at 22 and
  // gives 11.
  static const char kDigits[] = "00112233445566778899aAbBcCdDeEfF";
  // Field 2 starts at 11, with its prefix at 11 and 12 and its digits at 13 to 20. The prefix
  // itself is not checked.
  size_t at = 1 + 10 * size_t(k - 1);
  if (cmd.size() < at + 10) return -1;
  uint32_t v = 0;
  for (size_t i = at + 2; i < at + 10; ++i) {
    const char* d = std::strchr(kDigits, cmd[i]);
    // strchr also finds the table's own terminator, so a NUL byte has to be refused separately.
    if (cmd[i] == '\0' || !d) return -1;
    v = v << 4 | uint32_t((d - kDigits) / 2);
  }
  // "0xffffffff" also gives -1, so callers cannot tell it from a missing field.
  return static_cast<int32_t>(v);
}

// Moves the code position back so that the same instruction runs again on the next turn.
void rewind(int amount) {
  if (vm_frame* f = vm_frame_current()) f->ip -= uint32_t(amount);
}

void raise(uint32_t key, const console_event_arg* args, int n) {
  // The observer is told even when no script thread exists to receive the event.
  if (g_con.observer) g_con.observer(key, args, n);
  if (!vm_thread_current()) return;
  // Pushed from last to first, which leaves the first argument on top of the stack.
  for (int k = n - 1; k >= 0; --k) {
    if (args[k].text)
      vm_push_string_view(args[k].text);
    else
      vm_push_int(args[k].i);
  }
  vm_event_fire(key, n, 0);
}

void raise_text(uint32_t key, const char* text) {
  console_event_arg a{0, text};
  raise(key, &a, 1);
}

void free_current() {
  console_state& c = g_con.state;
  if (c.current) c.current->in_use = 0;
  c.current = nullptr;
}

// Replaces the current slot's text (shorter text, or cut to the slot).
void store_pending(std::string_view text) {
  // The text must not lie in the slot itself, since memcpy may not overlap; callers pass a string
  // of their own.
  if (g_con.state.current) copy_cut(g_con.state.current->text, CONSOLE_SLOT_SIZE, text);
}

void page_break_cursor(font_record& r) {
  r.indent = 0;
  r.x = r.box_left;
  r.y = r.box_top;
}

// Each character's replacement in a shown line: "|" a blank, "‰" a full-width blank.
std::string blanks(std::string_view line) {
  static const std::string_view kPermille = "‰";
  std::string out;
  for (size_t at = 0; at < line.size();) {
    // Whole characters are compared because "|" can also be the second byte of a Shift-JIS
    // character.
    size_t n = size_t(text_char_length(line, at));
    std::string_view ch = line.substr(at, n);
    if (ch == "|")
      out += ' ';
    else if (ch == kPermille)
      out += "　";
    else
      out += ch;
    at += n;
  }
  return out;
}

// Replaces the first occurrence of `from` by `to`; true when there was one.
bool replace_first(std::string* s, std::string_view from, std::string_view to) {
  size_t at = sjis_find(*s, from);
  if (at == std::string::npos) return false;
  s->replace(at, from.size(), to);
  return true;
}

int32_t int_of(const vm_value* v) {
  if (v->type == VM_INT) return v->i;
  if (v->type == VM_FLOAT) {
    float f = v->f;
    // Converting a float outside this range is undefined in C++. NaN fails the test too and gives
    // INT32_MIN.
    if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
  }
  return 0;
}

std::string text_of(const vm_value* v) {
  // The stored size bounds the search for the NUL.
  if (v->type == VM_STRING && v->s)
    return std::string(v->s->text, strnlen(v->s->text, size_t(v->s->size)));
  return {};
}

// The operands of a command: k = 1 is the top value; slots the frame does not hold read as 0.
struct operands {
  int available;
  explicit operands(int want) {
    vm_frame* f = vm_frame_current();
    int have = f ? f->sp : 0;
    // Fixed at construction, so pop removes just the operands that were there and cannot run below
    // the frame's stack.
    available = have < want ? have : want;
  }
  const vm_value* at(int k) const {
    static const vm_value zero{};
    return k <= available ? vm_arg(k) : &zero;
  }
  int32_t i(int k) const { return int_of(at(k)); }
  std::string s(int k) const { return text_of(at(k)); }
  void pop() const {
    for (int k = 0; k < available; ++k) vm_pop();
  }
};

}  // namespace

namespace text_state {
void reset_console() {
  g_con = {};
  // Zero would count as a mute setting of its own, so the "not set" value has to be put back after
  // the clearing.
  g_con.state.mute = kMuteDefault;
}
}  // namespace text_state

console_state& console() { return g_con.state; }

void console_copy_cut(char* dst, size_t size, std::string_view text) { copy_cut(dst, size, text); }

void console_event_observer_set(console_event_observer fn) { g_con.observer = fn; }

void console_raise(uint32_t key, std::initializer_list<int32_t> args) {
  console_event_arg a[6] = {};
  int n = 0;
  for (int32_t v : args) {
    // Values after the sixth are dropped.
    if (n == 6) break;
    a[n++] = {v, nullptr};
  }
  raise(key, a, n);
}

void console_recompute_cache_match() {
  // Has to follow any change to the font fields; "f" and "r" both call it.
  g_con.state.rec.cache_match = font_record_cache_match(g_con.state.rec);
}

void console_exec_commandf(int caller, const char* format, ...) {
  char buf[kCommandMax];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  console_exec_command(std::string_view(buf, strnlen(buf, sizeof buf)), caller);
}

void console_exec_command(std::string_view cmd, int caller) {
  console_state& c = g_con.state;
  font_record& r = c.rec;
  // The guard lasts for one command of any kind. It swallows an "n" that comes next while the
  // cursor is still at the box's top left corner.
  int guard = c.newline_guard;
  c.newline_guard = 0;
  size_t nul = cmd.find('\0');
  if (nul != std::string_view::npos) cmd = cmd.substr(0, nul);
  if (cmd.empty()) return;
  // During a replay the script's own commands are ignored; the replay passes caller 0 to get
  // through.
  if (c.replay && caller) return;
  if (cmd == "n" && guard && r.x == r.box_left && r.y == r.box_top) return;
  // Recorded before it runs and whatever its letter, so a swallowed "n" above leaves no record but
  // an unknown command does.
  if (!c.replay && c.no_history <= 0) backlog_append_command(cmd);

  switch (cmd[0]) {
    case 'n':
      // "N" moves the cursor in the same way but keeps the text gathered in buffer_a.
      c.buffer_a[0] = '\0';
      [[fallthrough]];
    case 'N':
      r.x = text_add32(r.box_left, r.indent);
      r.y = text_add32(r.y, r.line_height);
      c.page_start = 0;
      console_raise(EV_NEWLINE, {});
      break;
    case 'P':
      r.page_skip = 0;
      r.text_speed = -1;
      console_raise(EV_CLICK_WAIT_P, {});
      break;
    case 'p':
      r.page_skip = 0;
      r.text_speed = -1;
      win_caption_script_line();
      console_raise(EV_CLICK_WAIT_LOWER_P, {});
      break;
    case 'c':
      r.colour = field(cmd, 1);
      r.edge = field(cmd, 2);
      break;
    case 'f': {
      // Four fields of ten characters follow the letter, so a face name can only begin at 41.
      if (cmd.size() > 41) font_record_set_face(&r, cmd.substr(41));
      int32_t size = field(cmd, 1), width = field(cmd, 2), line = field(cmd, 3),
              prop = field(cmd, 4);
      if (size != -1) r.size = size;
      // Uses the size just set: size 24 with no width gives 12.
      r.width = width != -1 ? width : r.size / 2;
      if (line != -1) r.line_height = line;
      if (prop != -1) r.proportional = prop;
      console_recompute_cache_match();
      break;
    }
    case 'g': {
      console_event_arg a[6] = {};
      int n = 0;
      for (int k = 1; k <= 6; ++k) {
        int32_t v = field(cmd, k);
        // A field of -99 is left out and later ones move up: 5, -99, 7 reaches the event as two
        // arguments, 5 and 7.
        if (v != -99) a[n++] = {v, nullptr};
      }
      raise(EV_SCRIPT_HOOK, a, n);
      break;
    }
    case 'l':
      r.x = field(cmd, 1);
      r.y = field(cmd, 2);
      break;
    case 'o':
      // The whole record is copied, so "r" brings back font and colours as well as the cursor. A
      // second "o" replaces the copy.
      c.offset_copy = r;
      c.offset_active = 1;
      g_con.offset_saved = 1;
      r.x = text_add32(r.x, field(cmd, 1));
      r.y = text_add32(r.y, field(cmd, 2));
      break;
    case 'r':
      // Without an "o" before there is nothing to go back to.
      if (g_con.offset_saved) r = c.offset_copy;
      c.offset_active = 0;
      console_recompute_cache_match();
      break;
    case 's':
      r.text_speed = field(cmd, 1);
      break;
    case 't':
      if (!r.page_skip) {
        if (vm_frame* f = vm_frame_current()) {
          // Unsigned addition lets the clock value wrap without signed overflow.
          int32_t d = static_cast<int32_t>(uint32_t(vm_time_now()) + uint32_t(field(cmd, 1)));
          // 0 and -1 mean "no wait" and "until the state changes" to the scheduler.
          if (d == 0 || d == -1) d = 1;
          f->wait_deadline = d;
        }
      }
      break;
    case 'v': {
      // The digit is the loop value, 0 when it is not a digit; the name starts at index 2 either
      // way.
      int loop = cmd.size() > 1 && cmd[1] >= '0' && cmd[1] <= '9' ? cmd[1] - '0' : 0;
      std::string name(cmd.size() > 2 ? cmd.substr(2) : std::string_view());
      int mute = c.mute == kMuteDefault ? env_voice_skip_def() : c.mute;
      text_links_get().voice_play(name.c_str(), loop, caller, c.male_once, mute);
      // Both settings serve one voice command and then fall back to their defaults.
      c.male_once = 0;
      c.mute = kMuteDefault;
      break;
    }
    case 'w':
      std::memset(c.voice_lines, 0, sizeof c.voice_lines);
      c.voice_count = 0;
      r.page_skip = 0;
      r.text_speed = -1;
      page_break_cursor(r);
      console_raise(EV_PAGE_BREAK, {});
      c.page_start = 1;
      c.offset_active = 0;
      // The buffers are emptied after the event is raised, so an observer can still read the old
      // page's text.
      c.buffer_a[0] = '\0';
      c.buffer_b[0] = '\0';
      break;
    case 'x': {
      // The view need not end in a NUL, so the event gets a terminated copy.
      std::string text(cmd.substr(1));
      raise_text(EV_SCRIPT_TEXT_HOOK, text.c_str());
      break;
    }
    case 'z':
      r.page_skip = 1;
      break;
    default:
      break;
  }
}

void console_pending_append(std::string_view text) {
  console_state& c = g_con.state;
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  console_slot* fresh = nullptr;
  for (console_slot& s : c.slots)
    if (!s.in_use && &s != c.current) {
      fresh = &s;
      break;
    }
  if (!fresh) return;  // cannot happen: one slot is current at most
  // Joins old and new text in a free slot and only then releases the old one; text beyond the slot
  // size is cut at a character boundary.
  std::string all = c.current ? std::string(c.current->text) : std::string();
  all += text;
  copy_cut(fresh->text, CONSOLE_SLOT_SIZE, all);
  fresh->in_use = 1;
  free_current();
  c.current = fresh;
}

int message_op_text() {
  auto n = static_cast<uint16_t>(vm_fetch_word());
  const uint8_t* bytes = n ? vm_fetch_bytes(n) : nullptr;
  if (!bytes) return 0;
  console_pending_append(std::string_view(reinterpret_cast<const char*>(bytes), n));
  return 0;
}

int message_op_proc(int rewind_by) {
  console_state& c = g_con.state;
  font_record& r = c.rec;
  if (!c.current) return 0;
  // Reached after skipped text has been emptied: the slot is released and the script moves on.
  if (!c.current->text[0]) {
    free_current();
    return 0;
  }
  vm_frame* frame = vm_frame_current();
  uint32_t pos = frame ? frame->ip : 0;
  // The instruction runs again at the same position for each line, so this check records the text
  // once and not once per line.
  if (pos != c.last_recorded) {
    if (!c.replay && c.no_history <= 0) backlog_append_text(c.current->text);
    c.last_recorded = pos;
  }
  // The window event goes out before the first line; the text stays in its slot for the next
  // execution.
  if (!c.window_open && !c.replay) {
    rewind(rewind_by);
    console_raise(EV_WINDOW_OPEN, {0, 0});
    c.window_open = 1;
    return 1;
  }
  std::string pending = c.current->text;
  // Kept across texts, because message_op_ctrl picks "N" or "n" by it.
  if (sjis_contains(pending, "「")) c.in_quote = 1;
  if (sjis_contains(pending, "」")) c.in_quote = 0;

  layout_markers m;
  if (env_name_popup()) {
    size_t q = sjis_find(pending, "「");
    // "Ann「Hi" raises the name "Ann" and stores "「Hi"; the next run finds the quote at 0 and goes
    // on to draw.
    if (q != std::string::npos && q > 0) {
      std::string name = pending.substr(0, q);
      store_pending(std::string_view(pending).substr(q));
      rewind(rewind_by);
      raise_text(EV_SPEAKER_NAME, name.c_str());
      return 1;
    }
    // The outer quote mark goes and the inner bracket stays. The markers tell the layout and the
    // voice-line tests below that a mark was removed.
    if (replace_first(&pending, "「（", "（")) m.opener = m.bracket = 1;
    if (replace_first(&pending, "「『", "『")) m.opener = m.bracket = 1;
    if (replace_first(&pending, "）」", "）")) m.closer = m.bracket = 1;
    if (replace_first(&pending, "』」", "』")) m.closer = m.bracket = 1;
    if (replace_first(&pending, "「「", "")) m.opener = 1;
    if (replace_first(&pending, "」」", "")) m.closer = 1;
  }

  bool skipping = vm_pending_get().choice_skip_active() != 0;
  // A fresh page always takes its first line, so a box lower than the font cannot break pages
  // for ever.
  if (r.y > int64_t{r.box_top} + r.box_height - r.size && r.y != r.box_top) {
    if (!skipping) {
      if (env_get_int("HAMIDEOUT", 0))
        vm_script_error("message : ページからはみ出しました\n%s", pending.c_str());
      else
        vm_script_log("message : ページからはみ出しました\n%s", pending.c_str());
    }
    page_break_cursor(r);
    store_pending(pending);
    rewind(rewind_by);
    if (!skipping) win_caption_script_line();
    console_raise(EV_PAGE_BREAK, {});
    return 1;
  }

  std::string line;
  bool unread = false;
  if (skipping) {
    // The rest of the text is thrown away, so the empty-line branch below moves the cursor down
    // and reports it if unread.
    pending.clear();
    unread = !text_links_get().line_read();
  } else if (!pending.empty()) {
    text_layout_line(&r, &pending, m, &line);
  }
  line = blanks(line);

  // A line that does not fit, with a cursor that cannot move down (no line height): the next
  // page takes it, at the box's left edge where any first character fits.
  if (line.empty() && !pending.empty() && r.line_height <= 0) {
    page_break_cursor(r);
    store_pending(pending);
    rewind(rewind_by);
    console_raise(EV_PAGE_BREAK, {});
    return 1;
  }
  // Nothing fitted in the rest of this row, so the same text is tried again at the start of the
  // next.
  if (line.empty()) {
    store_pending(pending);
    rewind(rewind_by);
    r.x = text_add32(r.box_left, r.indent);
    r.y = text_add32(r.y, r.line_height);
    c.page_start = 0;
    if (unread) console_raise(EV_UNREAD_SKIPPED, {});
    return 1;
  }

  if (c.no_history <= 0 && !c.offset_active) {
    append_cut(c.buffer_a, CONSOLE_BUFFER_A, line);
    // buffer_b takes only lines of the page's first row, since moving to the next row clears
    // page_start.
    if (c.page_start) append_cut(c.buffer_b, CONSOLE_BUFFER_B, line);
  }
  if ((sjis_contains(line, "「") || m.opener) && c.voice_count < CONSOLE_VOICE_LINES) {
    console_voice_line& v = c.voice_lines[c.voice_count];
    v.open = 1;
    // Only a line that already has a voice name is counted; its top is the row where the quote
    // opens.
    if (v.voice[0]) {
      v.y = r.y;
      ++c.voice_count;
    }
  }
  // A page released since console_set draws nothing rather than into freed memory.
  page* out = page_is_invalid(r.page) ? nullptr : page_from_handle(r.page);
  page_rect rect{};
  int32_t w = text_render(&r, out, line, &rect);
  if ((sjis_contains(line, "」") || (m.closer && pending.empty())) && c.voice_count > 0) {
    console_voice_line& v = c.voice_lines[c.voice_count - 1];
    v.open = 0;
    // A quote opened at y 40 and closed on the row at 80 with line height 20 gets height 60.
    if (v.height == 0) v.height = text_add32(text_add32(r.y, r.line_height), -int64_t{v.y});
  }
  if (pending.empty()) {
    free_current();
    // The next text continues on the same row, right after what was drawn.
    r.x = text_add32(r.x, w);
    // Lets the same instruction record its text again when the script comes back to it.
    c.last_recorded = 0;
  } else {
    store_pending(pending);
    r.x = text_add32(r.box_left, r.indent);
    r.y = text_add32(r.y, r.line_height);
    c.page_start = 0;
  }
  // Also done after the last line: the next run finds no slot, returns 0 and lets the script
  // continue.
  rewind(rewind_by);
  console_raise(EV_LINE_SHOWN, {r.page, rect.x, rect.y, rect.width, rect.height, r.page_skip});
  return 1;
}

int message_op_ctrl() {
  console_state& c = g_con.state;
  auto n = static_cast<uint16_t>(vm_fetch_word());
  const uint8_t* bytes = n ? vm_fetch_bytes(n) : nullptr;
  if (!bytes) return 0;
  auto chars = reinterpret_cast<const char*>(bytes);
  std::string letters(chars, strnlen(chars, n));
  if (letters.empty()) return 0;
  char buf[kCommandMax];
  auto run = [&](int want, auto build) {
    operands op(want);
    build(op);
    // The operands leave the stack before the command runs, because its events push arguments of
    // their own.
    op.pop();
    console_exec_command(std::string_view(buf, strnlen(buf, sizeof buf)), 1);
  };
  switch (letters[0]) {
    case 'c':
      run(2, [&](const operands& o) {
        // Operand 1 is the top of the stack, so the value pushed first is printed first: 255 then
        // 0 gives "c0x000000ff0x00000000".
        std::snprintf(buf, sizeof buf, "c0x%08x0x%08x", o.i(2), o.i(1));
      });
      break;
    case 'd': {
      operands o(1);
      const vm_value* v = o.at(1);
      char num[64] = "";
      // A missing operand must add nothing, although it would read as 0.
      if (o.available == 1) {
        if (v->type == VM_INT) std::snprintf(num, sizeof num, "%d", v->i);
        if (v->type == VM_FLOAT) std::snprintf(num, sizeof num, "%f", double(v->f));
      }
      std::string s = v->type == VM_STRING ? text_of(v) : std::string(num);
      o.pop();
      if (!s.empty() || c.current) console_pending_append(s);
      break;
    }
    case 'f':
      run(5, [&](const operands& o) {
        // The face name is the second operand from the top but is printed last, where the command
        // expects it after its fixed-width fields.
        std::snprintf(buf, sizeof buf, "f0x%08x0x%08x0x%08x0x%08x%s", o.i(5), o.i(4), o.i(3),
                      o.i(1), o.s(2).c_str());
      });
      break;
    case 'g':
      run(6, [&](const operands& o) {
        std::snprintf(buf, sizeof buf, "g0x%08x0x%08x0x%08x0x%08x0x%08x0x%08x", o.i(6), o.i(5),
                      o.i(4), o.i(3), o.i(2), o.i(1));
      });
      break;
    case 'l':
    case 'o':
      run(2, [&](const operands& o) {
        std::snprintf(buf, sizeof buf, "%c0x%08x0x%08x", letters[0], o.i(2), o.i(1));
      });
      break;
    case 's':
    case 't':
      run(1, [&](const operands& o) {
        std::snprintf(buf, sizeof buf, "%c0x%08x", letters[0], o.i(1));
      });
      break;
    case 'x':
      run(1, [&](const operands& o) { std::snprintf(buf, sizeof buf, "x%s", o.s(1).c_str()); });
      break;
    case 'n':
      // Inside an open quote a newline keeps buffer_a, so the whole quote gathers there.
      console_exec_command(c.in_quote ? "N" : "n", 1);
      break;
    default:
      // Letters without operands, and voice commands with their names, pass through as they stand.
      console_exec_command(letters, 1);
      break;
  }
  return 0;
}

// Drops pending text and per-run flags; the font record, voice lines and gathered buffers are
// kept.
void message_reset() {
  console_state& c = g_con.state;
  for (console_slot& s : c.slots) s.in_use = 0;
  c.current = nullptr;
  text_line_mask_free();
  c.window_open = 0;
  c.newline_guard = 0;
  c.no_history = 0;
  c.mute = kMuteDefault;
}

int message_window_is_open() { return g_con.state.window_open; }

// Gives -1 after a click wait or page break, until an "s" command sets another value.
int message_get_text_speed() { return g_con.state.rec.text_speed; }

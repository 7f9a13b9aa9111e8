// The message console: the pending story text, one line shown per PROC step, the console
// commands that change its style and cursor, and the script events it raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "text/font_record.h"

constexpr int CONSOLE_SLOT_SIZE = 1024;  // bytes of a pending slot, its NUL included
constexpr int CONSOLE_SLOTS = 4;
constexpr int CONSOLE_BUFFER_A = 1028;
constexpr int CONSOLE_BUFFER_B = 1024;
constexpr int CONSOLE_VOICE_LINES = 20;
constexpr int CONSOLE_VOICE_NAME = 260;

// Event keys.
constexpr uint32_t EV_WINDOW_OPEN = 0xf7a4c8d8;
constexpr uint32_t EV_WINDOW_CLOSE = 0x0d9b7f0e;
constexpr uint32_t EV_LINE_SHOWN = 0x47bb540c;
constexpr uint32_t EV_NEWLINE = 0x04ae36bd;
constexpr uint32_t EV_PAGE_BREAK = 0x93b38a0b;
constexpr uint32_t EV_CLICK_WAIT_P = 0x7ee67053;
constexpr uint32_t EV_CLICK_WAIT_LOWER_P = 0x20ce505d;
constexpr uint32_t EV_SCRIPT_HOOK = 0xd3ca70e5;
constexpr uint32_t EV_SCRIPT_TEXT_HOOK = 0xec771b85;
constexpr uint32_t EV_SPEAKER_NAME = 0x44a4ff72;
constexpr uint32_t EV_UNREAD_SKIPPED = 0x1a95282e;

struct console_voice_line {
  int32_t y, height, open;
  char voice[CONSOLE_VOICE_NAME];
  char voices[CONSOLE_VOICE_NAME];
};

struct console_slot {
  char text[CONSOLE_SLOT_SIZE];
  int32_t in_use;
};

struct console_state {
  font_record rec;  // zero until a script sets it up
  console_slot slots[CONSOLE_SLOTS];
  console_slot* current;   // null: no pending text
  uint32_t last_recorded;  // code address of the PROC last written to the backlog, 0 none
  int32_t window_open;
  int32_t replay;
  int32_t replay_click_seen;  // a replayed page has shown its click wait
  int32_t no_history;
  int32_t newline_guard;
  int32_t in_quote;
  int32_t page_start;
  font_record offset_copy;
  int32_t offset_active;
  int32_t mute;
  int32_t male_once;
  console_voice_line voice_lines[CONSOLE_VOICE_LINES];
  int32_t voice_count;
  char buffer_a[CONSOLE_BUFFER_A];
  char buffer_b[CONSOLE_BUFFER_B];
};

// The one console (main thread only).
console_state& console();

// One argument of a raised event: an int, or a text when `text` is set.
struct console_event_arg {
  int32_t i;
  const char* text;
};
// Every event the console raises also goes to this observer (the debug log, tests); null none.
using console_event_observer = void (*)(uint32_t key, const console_event_arg* args, int n);
void console_event_observer_set(console_event_observer fn);

// Records (unless replaying or no_history) and runs one command; caller 1 for scripts, 0 for the
// voice builtin and the backlog replay.
void console_exec_command(std::string_view command, int caller);
// Formats a command with bounds and runs it.
void console_exec_commandf(int caller, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Appends text to the pending text (a fresh slot takes the old text and the new, cut to fit).
void console_pending_append(std::string_view text);

// The three text instructions (each reads its own operands from the current frame's code).
int message_op_text();
int message_op_proc(int rewind);
int message_op_ctrl();

// Engine reset: pending text dropped, line mask destroyed, window closed, guard and no_history
// cleared, mute back to VOICESKIPDEF.
void message_reset();
int message_window_is_open();
int message_get_text_speed();

// Copies text into a fixed buffer of `size` bytes, cut before a character that does not fit.
void console_copy_cut(char* dst, size_t size, std::string_view text);

// Recomputes the console record's cache_match (commands "f" and "r").
void console_recompute_cache_match();
// Raises one event with int arguments.
void console_raise(uint32_t key, std::initializer_list<int32_t> args);

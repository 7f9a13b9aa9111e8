// The engine's five message boxes: printf-style (a format and up to four arguments), owned by
// the main window and captioned with its title. The text is cut at 1023 bytes.
// Callable from any thread: the before-modal hook and the raise of the window run on the main
// thread, so a box asked for on another thread waits for the main thread's next pump (see
// host/msgbox.h for how the box itself is shown).
#pragma once

#include <cstdarg>

#include "host/msgbox.h"

enum : int { WIN_BOX_TEXT_MAX = 1024 };

// Retry and Cancel, error icon, topmost. Returns IDRETRY; Cancel runs the exit hook and ends
// the process with -1 (on the main thread: a box on another thread hands the exit to it).
int win_error_box_retry(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// OK, error icon, topmost; runs the before-modal hook; text to the clipboard.
void win_error_box(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// OK, warning icon, topmost; text to the clipboard.
void win_warning_box(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// OK, no icon, topmost; the box's result.
int win_message_box(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Yes and No, question icon, not topmost; 1 for Yes, else 0.
int win_question_box(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The style bits of each box.
enum : unsigned {
  WIN_STYLE_ERROR_RETRY = MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST,  // 0x40015
  WIN_STYLE_ERROR = MB_OK | MB_ICONERROR | MB_TOPMOST,                 // 0x40010
  WIN_STYLE_WARNING = MB_OK | MB_ICONWARNING | MB_TOPMOST,             // 0x40030
  WIN_STYLE_MESSAGE = MB_OK | MB_TOPMOST,                              // 0x40000
  WIN_STYLE_QUESTION = MB_YESNO | MB_ICONQUESTION,                     // 0x24
};

// Formats into a 1024-byte buffer: at most 1023 bytes, never ending inside a two-byte
// character. Exposed for the script error reporter, which builds on the same pieces.
void win_box_format(char (&out)[WIN_BOX_TEXT_MAX], const char* fmt, va_list args);

// Tests: a thread that handed a fatal Cancel to the main thread waits for the end of the
// process; this lets such threads return (IDCANCEL) instead.
void win_box_release_waiting_threads();

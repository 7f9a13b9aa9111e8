// Message boxes with the Win32 button sets, icons and result numbers.
// Callable from any thread: a box asked for on another thread is shown by the main thread.
#pragma once

#include "host/window.h"

enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

namespace host {

// Shows a box and returns the button chosen (IDOK..IDNO). Texts are Shift-JIS.
// Any thread: with the SDL backend a box asked for on another thread is shown by the main
// thread inside its next peek_message while the asking thread waits, so the main thread must
// keep pumping and never wait on a thread that may be showing a box.
// Headless: answered from TESSEL_BOX, a comma-separated list of answers used in order, the last
// repeating (ok, cancel, abort, retry, ignore, yes, no or their numbers 1..7); without it, or
// for an answer the box does not offer, the box's first button. "[box] caption: text" is printed
// on stderr in UTF-8 (tests set the answers and read the boxes through
// host/headless/msgbox_testing.h).
int message_box(HWND owner, const char* text, const char* caption, unsigned style);

}  // namespace host

// What the engine asks of the desktop outside its window: the clipboard, and what holds for the
// life of the process only.
#pragma once

#include <string>

namespace host {

// Clipboard text (Shift-JIS). Any thread: with the SDL backend the desktop's clipboard is
// reached from the main thread, which serves the request at its next peek_message while the
// caller waits.
bool clipboard_set_text(const char* text);
bool clipboard_get_text(std::string* text);

// Keeps the screen saver from starting while the game runs; nothing persistent is changed.
void inhibit_screen_saver(bool on);

}  // namespace host

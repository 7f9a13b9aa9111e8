// The input method editor of the main window: on only while a dialog takes typed text.
#pragma once

namespace host {

void set_text_input(bool on);
bool text_input_on();

}  // namespace host

// The SDL backend's boxes (internal to host/sdl/ and its tests).
#pragma once

namespace host::sdl {

// The answer of a box the desktop could not show: its Escape answer (Cancel, No), else its
// first button. Never Retry, so a caller that repeats on Retry cannot loop without a box.
int message_box_unshown_answer(unsigned style);

}  // namespace host::sdl

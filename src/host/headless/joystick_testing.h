// Tests: the headless pads, absent until a test sets them present.
#pragma once

#include <cstdint>

namespace host {

void joystick_fake_set(int pad, bool present, uint32_t x, uint32_t y, uint32_t buttons);
// Number of joystick_read calls for the pad since host::reset_all.
int joystick_fake_reads(int pad);

}  // namespace host

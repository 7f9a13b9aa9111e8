// Game pads read like the multimedia joystick interface: two axes scaled to 0..65535 and four
// buttons per pad. Pads are numbered from 0.
#pragma once

#include <cstdint>

namespace host {

struct JoyReading {
  uint32_t x = 32768, y = 32768;  // 0..65535, centre 32768
  uint32_t buttons = 0;           // bit 0 = button 1 .. bit 3 = button 4
};

// False when the pad is missing or cannot be read.
bool joystick_read(int pad, JoyReading* out);

}  // namespace host

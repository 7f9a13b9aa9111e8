// Game pads turned into key presses of the engine's own window (see host/joystick.h).
#pragma once

#include <cstdint>

#include "host/window.h"

struct joystick_state {
  int32_t current;   // -1 off, 0 first pad, 1 second pad, -2 both
  int32_t layout;    // 1 or 2
  int32_t selected;  // the choice of joy_select, restored by joy_set_mode(1)
  int32_t hooked;
  int32_t inactive;
  int32_t bits;
  int32_t bits2;
  uint32_t last_poll;
};

joystick_state& joystick_state_get();

void joy_poll();
int joy_select(int n);
void joy_set_mode(int layout);
int joy_focus_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
void joy_unhook_at_exit();
// Pad bits of one reading: 1 button 1 or 3, 2 button 2 or 4, 4 left, 8 right, 0x10 up, 0x20 down.
int joy_reading_bits(uint32_t x, uint32_t y, uint32_t buttons);

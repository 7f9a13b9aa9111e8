// Builtins of the input state, the pointer, click areas, mouse gestures and the joystick
// settings, with the dispatcher's input waits and polls. Handlers follow vm/dispatch.h.
#pragma once

#include <cstdint>

// The input state and the pointer.
int bi_mouse_get_x(int argc, int discard);
int bi_mouse_get_y(int argc, int discard);
int bi_input_bits(int argc, int discard);
int bi_key_press_count(int argc, int discard);
int bi_async_key_state(int argc, int discard);
int bi_capslock_get(int argc, int discard);
int bi_capslock_set(int argc, int discard);
int bi_key_lock(int argc, int discard);
int bi_input_reset(int argc, int discard);
int bi_joyuse_set(int argc, int discard);
int bi_joyuse_get(int argc, int discard);
int bi_set_joy(int argc, int discard);

// Click areas.
int bi_area_add(int argc, int discard);
int bi_area_origin(int argc, int discard);
int bi_area_handlers(int argc, int discard);
int bi_area_clear(int argc, int discard);
int bi_area_poll(int argc, int discard);

// Mouse gestures.
int bi_mouse_track_begin(int argc, int discard);
int bi_mouse_track_end(int argc, int discard);
int bi_mouse_left_handlers(int argc, int discard);
int bi_mouse_right_handlers(int argc, int discard);
int bi_mouse_track_poll(int argc, int discard);

// The dispatcher's input waits, polls and pointer control.
int bi_input_wait(int argc, int discard);
int bi_input_poll(int argc, int discard);
int bi_input_release_wait(int argc, int discard);
int bi_mouse_enable(int argc, int discard);
int bi_mouse_disable(int argc, int discard);
int bi_mouse_move(int argc, int discard);
int bi_mouse_pos_set(int argc, int discard);
int bi_mouse_in_window(int argc, int discard);
int bi_cursor_show(int argc, int discard);

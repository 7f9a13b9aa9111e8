// The live input state fed by the main window's input hook, the key-role table, and the
// per-cycle snapshot every reader of the cycle works from.
#pragma once

#include <cstdint>

#include "host/window.h"

// Pseudo key codes.
enum : int {
  KEY_TAB = 128,
  KEY_SHIFT_TAB = 129,
  KEY_DECIDE = 130,
  KEY_CANCEL = 131,
  KEY_UP = 132,
  KEY_DOWN = 133,
  KEY_RIGHT = 134,
  KEY_LEFT = 135,
  KEY_SKIP = 136,
  KEY_EXTRA = 147,
  KEY_PGUP = 33,
  KEY_PGDN = 34,
};

// Message numbers the hook needs beyond the window layer's list.
enum : uint32_t { WM_PARENTNOTIFY = 0x0210 };

struct input_state {
  uint8_t down[256];
  int32_t press_time[256];
  int32_t cursor_x, cursor_y;
  int32_t real_x, real_y;
  int32_t last_x, last_y;
  int32_t moved;
  int32_t tracking;
  int32_t presses;
  int32_t last_key;
  int32_t key_lock;
  int32_t disabled;
  int32_t guard_mask, guard_left, guard_time;
  int32_t auto_pending;
  int32_t hook_installed;
  uint8_t snap_down[256];
  int32_t snap_time[256];
  int32_t snap_x, snap_y;
  int32_t snap_caps;
  // The engine window's own key state (what GetAsyncKeyState and GetKeyState report) and its
  // Caps Lock toggle; fed by every key and button message the hook sees.
  uint8_t key_state[256];
  int32_t caps_on;
};

extern uint16_t key_role_table[256];
input_state& input_state_get();

void input_reset();
int input_hook_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
void input_snapshot();
int32_t input_key_press_take(int key);
int input_key_is_down(int key);
void input_click_guard_set(int mask);
int input_click_guard_take(int bit);
void input_skip_key_press();
int input_last_key_take();
void input_last_key_clear();
int input_mouse_moved_get();
void input_mouse_moved_set(int flag);
int input_mouse_x();
int input_mouse_y();
void input_mouse_pos_set_logical(int x, int y);
void input_mouse_pos_set(int x, int y);
int input_mouse_in_client();
void input_disable();
void input_enable();
int input_is_disabled();
void input_space_role_set(int mode);
void input_capslock_force(int on);
int input_capslock_get();
// A synthetic key message (joystick, Caps Lock) for the engine's own queue, addressed to the
// main window with the LPARAM a keyboard gives; it never reaches the desktop.
void input_post_key(uint32_t message, uint32_t vk);
int input_caps_read_switch();
int input_caps_auto_switch();
// GetAsyncKeyState of the engine window: 0x8000 as a sign-extended 16-bit value while down.
int input_async_key_state(int vk);

// The mouse cursor.
void input_cursor_hide();
void input_cursor_show();
int input_cursor_is_shown();

// The input hook: key and mouse messages of the main window become the live input state,
// the pseudo keys of the key-role table, skip-mode switches and the click guard.
#include "platform/input.h"

#include <cstdlib>
#include <cstring>

#include "host/cursor.h"
#include "platform/env.h"
#include "platform/joystick.h"
#include "platform/reset_parts.h"
#include "platform/upcalls.h"
#include "platform/window.h"

// Role bits per virtual key: 0x001 presses the key itself, 0x002 to 0x100 press the pseudo keys
// listed in kPressOrder. 0x200 alone makes key_down and key_up press nothing.
uint16_t key_role_table[256];

namespace {

input_state g_in;

// Cursor functions: the cursor that was set before hiding, and whether one is remembered.
HCURSOR g_cursor_before = nullptr;
bool g_cursor_hidden = false;

platform_upcalls& up() { return platform_upcalls_get(); }
int32_t now() { return up().vm_time_now(); }

// Order matters: the general ranges come first and later lines overwrite single keys. X (0x58)
// goes from 0x0001 to 0x0003 and Z (0x5A) to 0x0005, so they act as decide and cancel as well as
// themselves.
void role_table_init() {
  std::memset(key_role_table, 0, sizeof key_role_table);
  auto set = [](int k, uint16_t role) { key_role_table[k] = role; };
  for (int k : {0x05, 0x09, 0x0C, 0x17, 0x21, 0x22, 0x24, 0x2F}) set(k, 0x0001);
  for (int k = 0x30; k <= 0x38; ++k) set(k, 0x0001);
  for (int k = 0x40; k <= 0x5A; ++k) set(k, 0x0001);
  for (int k : {0x61, 0x63, 0x65, 0x67, 0x69}) set(k, 0x0001);
  for (int k = 0x6A; k <= 0x6F; ++k) set(k, 0x0001);
  set(0x90, 0x0001);
  set(0x91, 0x0001);
  for (int k : {0x0D, 0x20, 0x58}) set(k, 0x0003);
  for (int k : {0x1B, 0x23, 0x2D, 0x2E, 0x5A, 0x60}) set(k, 0x0005);
  for (int k : {0x26, 0x68}) set(k, 0x0009);
  for (int k : {0x28, 0x62}) set(k, 0x0011);
  for (int k : {0x27, 0x64}) set(k, 0x0021);
  for (int k : {0x25, 0x66}) set(k, 0x0041);
  for (int k : {0x10, 0x11, 0x14}) set(k, 0x0081);
  for (int k = 0x70; k <= 0x87; ++k) set(k, 0x0200);
}

bool valid_key(int k) { return k >= 0 && k < 256; }

// |a - b| of two clock readings, right across the clock's wrap.
int64_t time_distance(int32_t a, int32_t b) {
  // The subtraction wraps in 32 bits, then widens so that abs has room for INT_MIN. 0x80000002
  // against 0x7FFFFFFF gives 3.
  return std::abs(static_cast<int64_t>(
      static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b))));
}

// Records a press of a real or pseudo key. Outside a choice skip, decide and cancel end skip mode
// even when the click guard then swallows the press; a swallowed press leaves down, press_time and
// the count untouched.
void press(int k) {
  if (k == KEY_DECIDE || k == KEY_CANCEL) {
    if (!up().vm_choice_skip_active()) up().vm_skip_mode_set(0);
  }
  int bit = k == KEY_DECIDE ? 1 : k == KEY_CANCEL ? 2 : k == KEY_SKIP ? 4 : 0;
  if (bit != 0 && input_click_guard_take(bit)) return;
  g_in.presses += 1;
  g_in.down[k] = 1;
  g_in.press_time[k] = now();
}

// press_time stays, so a tap that ends before the next snapshot is still seen.
void release(int k) { g_in.down[k] = 0; }

// Pseudo keys of role bits 1..8, in the order the hook presses them.
struct role_key {
  uint16_t bit;
  int key;
};
constexpr role_key kPressOrder[] = {{0x002, KEY_DECIDE}, {0x004, KEY_CANCEL}, {0x080, KEY_SKIP},
                                    {0x008, KEY_UP},     {0x010, KEY_DOWN},   {0x020, KEY_RIGHT},
                                    {0x040, KEY_LEFT},   {0x100, KEY_EXTRA}};

void skip_mode_unless_choice(int mode) {
  if (!up().vm_choice_skip_active()) up().vm_skip_mode_set(mode);
}

// Updates two layers: key_state, the caps state and the skip mode follow the real key even under
// key_lock, while down and press_time, reached through press, do not.
void key_down(int k) {
  // Windows toggles Caps Lock on the press, not on the key repeat.
  if (k == VK_CAPITAL && !g_in.key_state[VK_CAPITAL]) g_in.caps_on = !g_in.caps_on;
  // Must follow the Caps Lock test, which needs the earlier state to tell a press from a repeat.
  g_in.key_state[k] = 1;
  g_in.last_key = k;
  if (k == VK_SHIFT) {
    if (!(g_in.caps_on && !input_is_disabled())) {
      // OR rather than assignment: a key repeat that finds auto mode off must not lose what the
      // first press found. key_up reads the flag to choose mode 3 or 0.
      g_in.auto_pending |= up().vm_auto_active();
      skip_mode_unless_choice(2);
    }
  } else if (k == VK_CAPITAL) {
    g_in.auto_pending |= up().vm_auto_active();
    skip_mode_unless_choice(0);
  } else if (k == VK_CONTROL) {
    g_in.auto_pending |= up().vm_auto_active();
    skip_mode_unless_choice(env_ctrl_key_def() == 0 ? 4 : 1);
  }
  uint16_t role = key_role_table[k];
  // 0x7E covers decide, cancel and the four directions. Using them hands the pointer to the
  // keyboard: position_step leaves the cursor alone until the mouse is used again.
  if (role & 0x7E) {
    g_in.moved = 0;
    up().system_command_clear();
  }
  if (g_in.key_lock) return;
  if (k == VK_TAB && (role & 1)) {
    if (!g_in.key_state[VK_SHIFT]) {
      press(KEY_TAB);
      press(KEY_LEFT);
    } else {
      press(KEY_SHIFT_TAB);
      press(KEY_RIGHT);
    }
  }
  if (role & 1) press(k);
  for (const role_key& r : kPressOrder) {
    if (role & r.bit) press(r.key);
  }
}

void key_up(int k) {
  g_in.key_state[k] = 0;
  if (k == VK_SHIFT || k == VK_CONTROL) {
    skip_mode_unless_choice(g_in.auto_pending ? 3 : 0);
    g_in.auto_pending = 0;
  } else if (k == VK_CAPITAL) {
    g_in.auto_pending |= up().vm_auto_active();
    skip_mode_unless_choice(0);
  }
  if (g_in.key_lock) return;
  uint16_t role = key_role_table[k];
  if (k == VK_TAB && (role & 1)) {
    // All four go, whatever Shift does now: it may have been let go before Tab, and the pair
    // pressed under it would stay down.
    release(KEY_TAB);
    release(KEY_SHIFT_TAB);
    release(KEY_RIGHT);
    release(KEY_LEFT);
  }
  if (role & 1) release(k);
  for (const role_key& r : kPressOrder) {
    if (role & r.bit) release(r.key);
  }
}

void release_buttons() {
  release(KEY_DECIDE);
  release(KEY_SKIP);
  release(KEY_CANCEL);
}

void position_step(LPARAM lp) {
  int x = static_cast<int>(lp & 0xFFFF);
  int y = static_cast<int>((lp >> 16) & 0xFFFF);
  // Leaving the image while holding a button lets it go, and the last known position is kept.
  if (!up().screen_point_in_client(x, y)) {
    release_buttons();
    return;
  }
  if (g_in.moved == 0 && (x != g_in.last_x || y != g_in.last_y)) {
    g_in.moved = 1;
    g_in.tracking = 1;
  }
  // The pointer is over the image: ask for the leave notice that ends this (see
  // input_mouse_in_client), which would otherwise never be requested once the mouse is in use.
  if (!g_in.tracking) {
    g_in.tracking = 1;
    host::cursor_track_leave(win_main_get());
  }
  g_in.last_x = x;
  g_in.last_y = y;
  if (g_in.moved) {
    g_in.cursor_x = g_in.real_x = x;
    g_in.cursor_y = g_in.real_y = y;
  }
}

int button_key(uint32_t msg) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return KEY_DECIDE;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return KEY_CANCEL;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return KEY_SKIP;
    default:
      return 0;
  }
}

int button_vk(int key) {
  return key == KEY_DECIDE ? VK_LBUTTON : key == KEY_CANCEL ? VK_RBUTTON : VK_MBUTTON;
}

}  // namespace

input_state& input_state_get() { return g_in; }

void platform_detail::input_reset_all() {
  std::memset(&g_in, 0, sizeof g_in);
  g_in.moved = 1;
  role_table_init();
  g_cursor_before = nullptr;
  g_cursor_hidden = false;
}

namespace {
struct initialiser {
  initialiser() { platform_detail::input_reset_all(); }
} g_init;
}  // namespace

// Drops presses and snapshots together, or a press from before the reset could still be taken.
// Real key state, Caps Lock and the cursor position survive.
void input_reset() {
  if (!g_in.hook_installed) {
    win_hook_add(input_hook_proc);
    g_in.hook_installed = 1;
  }
  std::memset(g_in.down, 0, sizeof g_in.down);
  std::memset(g_in.press_time, 0, sizeof g_in.press_time);
  std::memset(g_in.snap_down, 0, sizeof g_in.snap_down);
  std::memset(g_in.snap_time, 0, sizeof g_in.snap_time);
  g_in.key_lock = 0;
  joy_set_mode(1);
}

int input_hook_proc(HWND, uint32_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      std::memset(g_in.down, 0, sizeof g_in.down);
      // Keys released while another window had the focus never reach us.
      std::memset(g_in.key_state, 0, sizeof g_in.key_state);
      return 0;
    case WM_KEYDOWN:
      if (wp < 256) key_down(static_cast<int>(wp));
      return 0;
    case WM_KEYUP:
      if (wp < 256) key_up(static_cast<int>(wp));
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wp == VK_MENU && g_in.key_lock) {
        win_hook_result_set(1);
        return 1;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // Only the sign counts, and down is not set: a notch is a press with no hold, whether the
      // delta is 120 or 240.
      int delta = static_cast<int16_t>((wp >> 16) & 0xFFFF);
      if (delta > 0) g_in.press_time[KEY_PGUP] = now();
      if (delta < 0) g_in.press_time[KEY_PGDN] = now();
      return 0;
    }
    case WM_MOUSEMOVE:
      if (g_in.tracking) host::cursor_track_leave(win_main_get());
      g_in.moved = 1;
      position_step(lp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
      int k = button_key(msg);
      g_in.key_state[button_vk(k)] = 1;
      host::cursor_capture(win_main_get());
      // Comes before position_step, which releases the button again when the point lies outside
      // the image.
      press(k);
      up().system_command_clear();
      g_in.moved = 1;
      position_step(lp);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      int k = button_key(msg);
      g_in.key_state[button_vk(k)] = 0;
      host::cursor_release_capture();
      release(k);
      position_step(lp);
      return 0;
    }
    case WM_PARENTNOTIFY: {
      int k = button_key(static_cast<uint32_t>(wp & 0xFFFF));
      if (k == 0 || (wp & 0xFFFF) == WM_LBUTTONUP || (wp & 0xFFFF) == WM_RBUTTONUP ||
          (wp & 0xFFFF) == WM_MBUTTONUP)
        return 0;
      // The parent gets no matching release from a child window, so the key is let go at once and
      // press_time alone carries the click.
      press(k);
      release(k);
      g_in.moved = 1;
      return 0;
    }
    case WM_MOUSELEAVE:
      g_in.tracking = 0;
      return 0;
    default:
      return 0;
  }
}

// Freezes the live state for the readers below, which then agree with each other until the next
// call. Disabled input shows as nothing pressed, with the pointer left where it was.
void input_snapshot() {
  if (input_is_disabled()) {
    std::memset(g_in.snap_down, 0, sizeof g_in.snap_down);
    std::memset(g_in.snap_time, 0, sizeof g_in.snap_time);
    g_in.snap_caps = 0;
    return;
  }
  std::memcpy(g_in.snap_down, g_in.down, sizeof g_in.down);
  std::memcpy(g_in.snap_time, g_in.press_time, sizeof g_in.press_time);
  g_in.snap_x = g_in.cursor_x;
  g_in.snap_y = g_in.cursor_y;
  g_in.snap_caps = g_in.caps_on;
}

// Returns the press time, not 1, if the press is under 60 clock units old: pressed at 1000, it is
// found at 1059 and gone at 1060. Only the live time is cleared, so asking again before the next
// snapshot gives the same press.
int32_t input_key_press_take(int key) {
  if (input_is_disabled() || !valid_key(key)) return 0;
  int32_t t = g_in.snap_time[key];
  g_in.press_time[key] = 0;
  if (t == 0) return 0;
  return time_distance(now(), t) < 60 ? t : 0;
}

int input_key_is_down(int key) {
  if (input_is_disabled() || !valid_key(key)) return 0;
  if (g_in.snap_down[key]) return 1;
  int32_t t = g_in.snap_time[key];
  // A tap already released still counts as down for under 15 units.
  return t != 0 && time_distance(now(), t) < 15 ? 1 : 0;
}

void input_click_guard_set(int mask) {
  g_in.guard_mask = mask;
  g_in.guard_left = 3;
}

// Returns 1 to swallow a press. Each must come under 350 after the one before: with a press at
// 1000 and the guard then set, 1200, 1400 and 1600 are swallowed and 1800 passes. A slower press,
// or one of a button outside the mask, passes and ends the guard.
int input_click_guard_take(int bit) {
  int32_t t = now();
  if ((g_in.guard_mask & bit) && time_distance(t, g_in.guard_time) < 350) {
    g_in.guard_time = t;
    g_in.guard_left -= 1;
    if (g_in.guard_left <= 0) g_in.guard_mask = 0;
    return 1;
  }
  g_in.guard_time = t;
  g_in.guard_mask = 0;
  return 0;
}

void input_skip_key_press() {
  press(KEY_SKIP);
  g_in.down[KEY_SKIP] = 0;
}

int input_last_key_take() {
  int k = g_in.last_key;
  g_in.last_key = 0;
  return k;
}
void input_last_key_clear() { g_in.last_key = 0; }
int input_mouse_moved_get() { return g_in.moved; }
void input_mouse_moved_set(int flag) { g_in.moved = flag; }
int input_mouse_x() { return up().client_to_screen_x(g_in.snap_x); }
int input_mouse_y() { return up().client_to_screen_y(g_in.snap_y); }

void input_mouse_pos_set_logical(int x, int y) {
  // -10000 returns the cursor to the last real mouse position. The snapshot is set too, so a read
  // before the next input_snapshot sees the new place.
  if (x == -10000) {
    g_in.cursor_x = g_in.snap_x = g_in.real_x;
    g_in.cursor_y = g_in.snap_y = g_in.real_y;
    return;
  }
  g_in.cursor_x = g_in.snap_x = up().screen_to_client_x(x);
  g_in.cursor_y = g_in.snap_y = up().screen_to_client_y(y);
}

void input_mouse_pos_set(int x, int y) {
  input_mouse_pos_set_logical(x, y);
  host::cursor_warp_client(win_main_get(), g_in.cursor_x, g_in.cursor_y);
}

int input_mouse_in_client() {
  if (!g_in.tracking) return 0;
  int x = 0, y = 0;
  host::cursor_pos_client(win_main_get(), &x, &y);
  return up().screen_point_in_client(x, y) ? 1 : 0;
}

void input_disable() { g_in.disabled = 1; }
void input_enable() { g_in.disabled = 0; }
// While a system command is current, input can be read even though it was disabled.
int input_is_disabled() { return g_in.disabled && up().system_command_current() == 0 ? 1 : 0; }

void input_space_role_set(int mode) {
  if (mode == 0) key_role_table[VK_SPACE] = 0x0003;
  if (mode == 1) key_role_table[VK_SPACE] = 0x0101;
}

// The state changes only when the posted messages reach key_down, not on return.
void input_capslock_force(int on) {
  if ((g_in.caps_on != 0) == (on != 0)) return;
  input_post_key(WM_KEYDOWN, VK_CAPITAL);
  input_post_key(WM_KEYUP, VK_CAPITAL);
}

void input_post_key(uint32_t message, uint32_t vk) {
  bool ext = false;
  uint32_t scan = host::vk_scan_code(vk, &ext);
  bool down = message == WM_KEYDOWN;
  host::post_message(win_main_get(), message, vk, host::key_lparam(scan, ext, false, !down, down));
}

int input_capslock_get() { return g_in.caps_on ? 1 : 0; }
// At most one of these two returns the switch: mode 0 feeds this one, mode 1 the next, other modes
// neither.
int input_caps_read_switch() { return env_caps_mode() == 0 ? g_in.snap_caps : 0; }
int input_caps_auto_switch() { return env_caps_mode() == 1 ? g_in.snap_caps : 0; }

int input_async_key_state(int vk) {
  if (!valid_key(vk)) return 0;
  return g_in.key_state[vk] ? static_cast<int16_t>(0x8000) : 0;
}

void input_cursor_hide() {
  // A second hide would remember the blank cursor as the one to restore.
  if (g_cursor_hidden) return;
  g_cursor_before = host::cursor_set(host::cursor_blank());
  g_cursor_hidden = true;
}

void input_cursor_show() {
  if (!g_cursor_hidden) return;
  host::cursor_set(g_cursor_before);
  g_cursor_before = nullptr;
  g_cursor_hidden = false;
}

int input_cursor_is_shown() { return g_cursor_hidden ? 0 : 1; }

// Game pads become key presses and releases of the engine window, taking their roles from
// the key-role table like real keys. Only changed bits send keys, at most every 10 ms.
#include "platform/joystick.h"

#include <cstdlib>

#include "host/joystick.h"
#include "host/system.h"
#include "platform/input.h"
#include "platform/reset_parts.h"
#include "platform/window.h"

namespace {

joystick_state g_joy;
bool g_exit_handler_added = false;

constexpr int kBitOrder[6] = {1, 2, 0x10, 0x20, 4, 8};

int layout1_key(int bit) {
  switch (bit) {
    case 1:
      return VK_ESCAPE;
    case 2:
      return VK_RETURN;
    case 0x10:
      return VK_UP;
    case 0x20:
      return VK_DOWN;
    case 4:
      return VK_LEFT;
    default:
      return VK_RIGHT;
  }
}
int layout2_first_key(int bit) {
  switch (bit) {
    case 1:
      return 'Z';
    case 2:
      return 'X';
    case 0x10:
      return 'I';
    case 0x20:
      return 'M';
    case 4:
      return 'J';
    default:
      return 'L';
  }
}
int layout2_second_key(int bit) {
  switch (bit) {
    case 1:
      return VK_RIGHT;
    case 2:
      return VK_LEFT;
    case 0x10:
      return VK_NUMPAD8;
    case 0x20:
      return VK_NUMPAD2;
    case 4:
      return VK_NUMPAD4;
    default:
      return VK_NUMPAD6;
  }
}

void send_key(int vk, bool down) {
  input_post_key(down ? WM_KEYDOWN : WM_KEYUP, static_cast<uint32_t>(vk));
}

// Sends a press or release for every bit that changed, unless the window is inactive.
void send_changes(int before, int after, int (*key_of)(int)) {
  int changed = before ^ after;
  if (changed == 0 || g_joy.inactive) return;
  for (int bit : kBitOrder) {
    if (changed & bit) send_key(key_of(bit), (after & bit) != 0);
  }
}

bool read_bits(int pad, int* bits) {
  host::JoyReading r;
  if (!host::joystick_read(pad, &r)) return false;
  *bits = joy_reading_bits(r.x, r.y, r.buttons);
  return true;
}

void hook_install() {
  if (g_joy.hooked) return;
  win_hook_add(joy_focus_hook);
  g_joy.hooked = 1;
  g_joy.inactive = 0;
  g_joy.bits = 0;
  if (!g_exit_handler_added) {
    host::add_exit_handler(joy_unhook_at_exit);
    g_exit_handler_added = true;
  }
}

void hook_remove() {
  if (!g_joy.hooked) return;
  win_hook_remove(joy_focus_hook);
  g_joy.hooked = 0;
}

void switch_off() {
  g_joy.current = -1;
  g_joy.selected = -1;
  hook_remove();
}

}  // namespace

joystick_state& joystick_state_get() { return g_joy; }

void platform_detail::joystick_reset() {
  hook_remove();
  // The host's exit handlers go with the host's own reset: add the unhook again next time.
  g_exit_handler_added = false;
  g_joy = joystick_state{};
  g_joy.current = -1;
  g_joy.layout = 1;
  // Off until joy_select picks pads: input_reset restores this selection through
  // joy_set_mode(1) at start-up, which must not switch an unselected pad on.
  g_joy.selected = -1;
}

namespace {
struct initialiser {
  initialiser() { platform_detail::joystick_reset(); }
} g_init;
}  // namespace

int joy_reading_bits(uint32_t x, uint32_t y, uint32_t buttons) {
  int bits = 0;
  if (buttons & (1u | 4u)) bits |= 1;
  if (buttons & (2u | 8u)) bits |= 2;
  if (x < 10922) bits |= 4;
  if (x > 54612) bits |= 8;
  if (y < 10922) bits |= 0x10;
  if (y > 54612) bits |= 0x20;
  return bits;
}

void joy_poll() {
  uint32_t t = host::clock_ms();
  if (std::abs(static_cast<int64_t>(static_cast<int32_t>(t - g_joy.last_poll))) < 10) return;
  g_joy.last_poll = t;
  if (g_joy.current == -1) return;

  int bits = 0;
  if (g_joy.current == -2) {
    if (g_joy.layout == 2) {
      int second = 0;
      if (!read_bits(1, &second)) {
        // No second pad: the first one goes on alone.
        g_joy.current = 0;
        hook_install();
        g_joy.selected = 0;
      } else {
        send_changes(g_joy.bits2, second, layout2_second_key);
        g_joy.bits2 = second;
      }
      if (!read_bits(0, &bits)) {
        switch_off();
        return;
      }
    } else {
      if (!read_bits(0, &bits)) {
        switch_off();
        return;
      }
      // A missing second pad counts as one with nothing pressed.
      int second = 0;
      if (read_bits(1, &second)) bits |= second;
    }
  } else {
    if (!read_bits(g_joy.current, &bits)) {
      switch_off();
      return;
    }
  }
  if (bits != g_joy.bits) {
    send_changes(g_joy.bits, bits, g_joy.layout == 2 ? layout2_first_key : layout1_key);
    g_joy.bits = bits;
  }
}

int joy_select(int n) {
  if (n == 0 || n == 1 || n == 2) {
    // Both pads are the value -2 everywhere else in the joystick code.
    g_joy.current = g_joy.selected = n == 2 ? -2 : n;
    hook_install();
  } else {
    switch_off();
  }
  return 0;
}

void joy_set_mode(int layout) {
  g_joy.layout = layout;
  g_joy.current = layout == 2 ? -2 : g_joy.selected;
  static const int kAllKeys[18] = {
      VK_ESCAPE,  VK_RETURN,  VK_UP,      VK_DOWN, VK_LEFT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_NUMPAD8,
      VK_NUMPAD2, VK_NUMPAD4, VK_NUMPAD6, 'Z',     'X',     'I',      'M',      'J',     'L'};
  for (int vk : kAllKeys) {
    if (g_joy.inactive) break;
    send_key(vk, false);
  }
}

int joy_focus_hook(HWND, uint32_t msg, WPARAM wp, LPARAM) {
  if (msg == WM_SETFOCUS) g_joy.inactive = 0;
  if (msg == WM_KILLFOCUS) g_joy.inactive = 1;
  if (msg == WM_MENUSELECT) g_joy.inactive = ((wp >> 16) & 0xFFFF) == 0xFFFF ? 0 : 1;
  return 0;
}

void joy_unhook_at_exit() { hook_remove(); }

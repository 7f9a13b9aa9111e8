/*
 * Fills one table of function pointers with defaults and hands out a reference to it. Some entries
 * are stubs that return zero or do nothing; others forward to the host clock, environment,
 * registry, settings and window code. The point test and the key poster call back through the live
 * table, so replacing a size or main-window entry also changes their behaviour.
 */
#include "platform/input_links.h"

#include "host/system.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/window.h"

namespace {

int32_t default_time_now() { return static_cast<int32_t>(host::clock_ms()); }
void default_skip_mode_set(int) {}
int zero() { return 0; }
void nothing() {}
int identity(int v) { return v; }
// Until the presentation maps are wired, the image covers the whole logical screen.
int point_in_client(int x, int y) {
  // Left and top edges are inside, right and bottom outside: with a width of 800, x = 799 passes
  // and x = 800 fails.
  return x >= 0 && y >= 0 && x < input_links_get().env_client_width() &&
         y < input_links_get().env_client_height();
}
int joyuse_get() { return reg_read_int(reg_global_name(), reg_local_name(), "JoyUse", 0); }
// Synthetic keys go into the engine's own queue, never to the desktop.
void post_key(uint32_t message, uint32_t vk) {
  bool ext = false;
  uint32_t scan = host::vk_scan_code(vk, &ext);
  // A message other than WM_KEYDOWN gets the flags of a release.
  bool down = message == WM_KEYDOWN;
  host::post_message(input_links_get().win_main_get(), message, vk,
                     host::key_lparam(scan, ext, false, !down, down));
}

input_links make_defaults() {
  // Value-initialised, so a new member stays null until it gets a line here.
  input_links l{};
  l.vm_time_now = default_time_now;
  l.vm_skip_mode_set = default_skip_mode_set;
  l.vm_choice_skip_active = zero;
  l.vm_auto_active = zero;
  l.system_command_clear = nothing;
  l.system_command_current = zero;
  l.env_ctrl_key_def = env_ctrl_key_def;
  l.env_caps_mode = env_caps_mode;
  l.env_client_width = env_client_width;
  l.env_client_height = env_client_height;
  l.screen_to_client_x = identity;
  l.screen_to_client_y = identity;
  l.client_to_screen_x = identity;
  l.client_to_screen_y = identity;
  l.screen_point_in_client = point_in_client;
  l.win_hook_add = win_hook_add;
  l.win_hook_remove = win_hook_remove;
  l.win_hook_result_set = win_hook_result_set;
  l.win_main_get = win_main_get;
  l.win_menu_state_update = win_menu_state_update;
  l.cfg_joyuse_set = cfg_joyuse_set;
  l.cfg_joyuse_get = joyuse_get;
  l.post_key = post_key;
  return l;
}

input_links g_links = make_defaults();

}  // namespace

input_links& input_links_get() { return g_links; }

// Assigns in place: references already handed out stay valid and see the defaults again.
void input_links_reset() { g_links = make_defaults(); }

#include "platform/input_links.h"

#include "host/system.h"
#include "platform/input.h"

namespace {

int32_t default_time_now() { return static_cast<int32_t>(host::clock_ms()); }
void default_skip_mode_set(int) {}
int zero() { return 0; }
void nothing() {}
int client_w() { return 640; }
int client_h() { return 480; }
int identity(int v) { return v; }
// Until the presentation maps are wired, the image covers the whole logical screen.
int point_in_client(int x, int y) {
  return x >= 0 && y >= 0 && x < input_links_get().env_client_width() &&
         y < input_links_get().env_client_height();
}
int hook_add(input_msg_hook) { return 0; }
int hook_remove(input_msg_hook) { return 0; }
void hook_result_set(int) {}
HWND main_get() { return host::main_window(); }
int g_joyuse = 0;
void joyuse_set(int n) { g_joyuse = n; }
int joyuse_get() { return g_joyuse; }
// Synthetic keys go into the engine's own queue, never to the desktop.
void post_key(uint32_t message, uint32_t vk) {
  bool ext = false;
  uint32_t scan = host::vk_scan_code(vk, &ext);
  bool down = message == WM_KEYDOWN;
  host::post_message(input_links_get().win_main_get(), message, vk,
                     host::key_lparam(scan, ext, false, !down, down));
}

input_links make_defaults() {
  input_links l{};
  l.vm_time_now = default_time_now;
  l.vm_skip_mode_set = default_skip_mode_set;
  l.vm_choice_skip_active = zero;
  l.vm_auto_active = zero;
  l.system_command_clear = nothing;
  l.system_command_current = zero;
  l.env_ctrl_key_def = zero;
  l.env_caps_mode = zero;
  l.env_client_width = client_w;
  l.env_client_height = client_h;
  l.screen_to_client_x = identity;
  l.screen_to_client_y = identity;
  l.client_to_screen_x = identity;
  l.client_to_screen_y = identity;
  l.screen_point_in_client = point_in_client;
  l.win_hook_add = hook_add;
  l.win_hook_remove = hook_remove;
  l.win_hook_result_set = hook_result_set;
  l.win_main_get = main_get;
  l.win_menu_state_update = nothing;
  l.cfg_joyuse_set = joyuse_set;
  l.cfg_joyuse_get = joyuse_get;
  l.post_key = post_key;
  return l;
}

input_links g_links = make_defaults();

}  // namespace

input_links& input_links_get() { return g_links; }

void input_links_reset() {
  g_links = make_defaults();
  g_joyuse = 0;
}

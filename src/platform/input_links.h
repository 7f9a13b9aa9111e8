// The calls the input code makes into other subsystems (script clock, skip modes, system
// commands, environment, screen maps, the window's hook table, settings, the host queue).
// Each is a replaceable function pointer: the defaults stand alone (identity screen maps,
// the host clock, no skip modes) until the owning subsystem is wired in, and tests replace
// them to observe or steer the input code.
#pragma once

#include <cstdint>

#include "host/window.h"

// Same shape as the window layer's msg_hook.
using input_msg_hook = int (*)(HWND, uint32_t, WPARAM, LPARAM);

struct input_links {
  // Script machine.
  int32_t (*vm_time_now)();
  void (*vm_skip_mode_set)(int mode);
  int (*vm_choice_skip_active)();
  int (*vm_auto_active)();
  // System commands.
  void (*system_command_clear)();
  int (*system_command_current)();
  // Environment.
  int (*env_ctrl_key_def)();
  int (*env_caps_mode)();
  int (*env_client_width)();
  int (*env_client_height)();
  // Presentation: logical screen <-> client pixels, and the image area test.
  int (*screen_to_client_x)(int x);
  int (*screen_to_client_y)(int y);
  int (*client_to_screen_x)(int x);
  int (*client_to_screen_y)(int y);
  int (*screen_point_in_client)(int x, int y);
  // Window layer.
  int (*win_hook_add)(input_msg_hook hook);
  int (*win_hook_remove)(input_msg_hook hook);
  void (*win_hook_result_set)(int result);
  HWND (*win_main_get)();
  void (*win_menu_state_update)();
  // Settings: "JoyUse".
  void (*cfg_joyuse_set)(int n);
  int (*cfg_joyuse_get)();
  // Synthetic key messages (joystick, Caps Lock) go into the engine's own queue.
  void (*post_key)(uint32_t message, uint32_t vk);
};

input_links& input_links_get();
// Restores every default.
void input_links_reset();

// Shared fixture of the input tests: a settable clock (script time and host time are the
// same clock here), recorded skip-mode changes and system-command clears, fresh state.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "host/cursor.h"
#include "host/headless/system_testing.h"
#include "host/joystick.h"
#include "host/reset.h"
#include "host/system.h"
#include "platform/click_area.h"
#include "platform/gesture.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/joystick.h"

namespace input_test {

inline uint32_t g_now = 100000;
inline std::vector<int> g_skip_modes;
inline int g_auto_active = 0;
inline int g_choice_skip = 0;
inline int g_ctrl_key_def = 0;
inline int g_caps_mode = 0;
inline int g_system_command = 0;
inline int g_command_clears = 0;

inline uint32_t clock_fn() { return g_now; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    g_now = 100000;
    g_skip_modes.clear();
    g_auto_active = g_choice_skip = g_ctrl_key_def = g_caps_mode = 0;
    g_system_command = g_command_clears = 0;
    host::set_clock(clock_fn);
    input_links_reset();
    input_links& l = input_links_get();
    l.vm_skip_mode_set = [](int m) { g_skip_modes.push_back(m); };
    l.vm_auto_active = [] { return g_auto_active; };
    l.vm_choice_skip_active = [] { return g_choice_skip; };
    l.env_ctrl_key_def = [] { return g_ctrl_key_def; };
    l.env_caps_mode = [] { return g_caps_mode; };
    l.system_command_current = [] { return g_system_command; };
    l.system_command_clear = [] { ++g_command_clears; };
    input_state_clear();
    joystick_state_clear();
    gesture_state_clear();
    area_state_clear();
  }
  void TearDown() override {
    gesture_state_clear();
    joystick_state_clear();
    input_links_reset();
    host::set_clock(nullptr);
  }

  static void advance(uint32_t ms) { g_now += ms; }
  static void key(uint32_t vk, bool down) { input_hook_proc(nullptr, down ? WM_KEYDOWN : WM_KEYUP, vk, 0); }
  static void tap(uint32_t vk) {
    key(vk, true);
    key(vk, false);
  }
  static void mouse(uint32_t msg, int x, int y) { input_hook_proc(nullptr, msg, 0, MAKELPARAM(x, y)); }
};

}  // namespace input_test

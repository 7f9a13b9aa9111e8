// Shared fixture of the input tests: a fresh engine, a settable clock (script time and host
// time are the same clock here), recorded skip-mode changes and system-command clears.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/cursor.h"
#include "host/headless/system_testing.h"
#include "host/joystick.h"
#include "host/reset.h"
#include "host/system.h"
#include "platform/click_area.h"
#include "platform/env.h"
#include "platform/gesture.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/sources.h"
#include "platform/upcalls.h"
#include "platform/window.h"
#include "support/test_support.h"

namespace input_test {

inline uint32_t g_now = 100000;
inline std::vector<int> g_skip_modes;
inline int g_auto_active = 0;
inline int g_choice_skip = 0;
inline int g_system_command = 0;
inline int g_command_clears = 0;

inline uint32_t clock_fn() { return g_now; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    g_now = 100000;
    g_skip_modes.clear();
    g_auto_active = g_choice_skip = 0;
    g_system_command = g_command_clears = 0;
    fresh();
  }
  void TearDown() override { engine_test_reset(); }

  // A fresh engine on the test's clock, the layers above answering through the test's values.
  static void fresh() {
    engine_test_reset();
    host::set_clock(clock_fn);
    platform_upcalls& u = platform_upcalls_get();
    u.vm_skip_mode_set = [](int m) { g_skip_modes.push_back(m); };
    u.vm_auto_active = [] { return g_auto_active; };
    u.vm_choice_skip_active = [] { return g_choice_skip; };
    u.system_command_current = [] { return g_system_command; };
    u.system_command_clear = [] { ++g_command_clears; };
  }
  // Loads an environment file with the text (the data sources are the test's folder).
  void load_env(const std::string& text) {
    env_dir_.write("tessel.env", text);
    src_base_folder_set(env_dir_.path().c_str());
    env_load("tessel.env");
  }
  // Takes every message posted to the engine's queue; key messages go to the input hook, as the
  // pump would deliver them. Returns (message, virtual key) of each.
  static std::vector<std::pair<uint32_t, uint32_t>> deliver_posted(bool to_hook = true) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    MSG m;
    while (host::peek_message(&m, true)) {
      if (m.message != WM_KEYDOWN && m.message != WM_KEYUP) continue;
      out.push_back({m.message, static_cast<uint32_t>(m.wParam)});
      if (to_hook) input_hook_proc(m.hwnd, m.message, m.wParam, m.lParam);
    }
    return out;
  }

  static void advance(uint32_t ms) { g_now += ms; }
  static void key(uint32_t vk, bool down) {
    input_hook_proc(nullptr, down ? WM_KEYDOWN : WM_KEYUP, vk, 0);
  }
  static void tap(uint32_t vk) {
    key(vk, true);
    key(vk, false);
  }
  static void mouse(uint32_t msg, int x, int y) {
    input_hook_proc(nullptr, msg, 0, MAKELPARAM(x, y));
  }

 private:
  testing_support::TempDir env_dir_;
};

}  // namespace input_test

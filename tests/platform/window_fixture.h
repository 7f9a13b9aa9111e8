// A fresh main window on the headless backend, with the window layer, its state hooks, the
// boxes and process exit reset.
#pragma once

#include <gtest/gtest.h>

#include "host/desktop.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/reset.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/platform_hooks.h"
#include "platform/window.h"
#include "support/test_support.h"

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    testing_support::catch_process_exit();
    host::set_box_answers({});
    win_state_reset();
    platform_hooks_reset();
    w = host::create_main_window("TesselMain", "Game", 640, 480, win_main_proc);
    ASSERT_NE(w, nullptr);
    win_main_set(w);
  }
  void TearDown() override {
    win_state_reset();
    platform_hooks_reset();
    host::reset_all();
  }

  std::string clipboard() {
    std::string t;
    host::clipboard_get_text(&t);
    return t;
  }

  HWND w = nullptr;
};

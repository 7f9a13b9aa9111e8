// A fresh engine with a main window on the headless backend: boxes answer with their first
// button and process exit is caught.
#pragma once

#include <gtest/gtest.h>

#include "host/desktop.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/reset.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/upcalls.h"
#include "platform/window.h"
#include "support/test_support.h"

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    testing_support::catch_process_exit();
    host::set_box_answers({});
    w = host::create_main_window("TesselMain", "Game", 640, 480, win_main_proc);
    ASSERT_NE(w, nullptr);
    win_main_set(w);
  }
  void TearDown() override { engine_test_reset(); }

  std::string clipboard() {
    std::string t;
    host::clipboard_get_text(&t);
    return t;
  }

  HWND w = nullptr;
};

// The main window record while another thread reads it. Each test runs both threads at once,
// so ThreadSanitizer sees every access of the two sides.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/headless/window_testing.h"
#include "host/reset.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class WindowThreads : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
};

TEST_F(WindowThreads, AWorkerPostsToTheMainWindowWhileItIsMadeAndDestroyed) {
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::thread worker([&] {
    while (!stop.load()) {
      if (HWND w = host::main_window()) {
        host::post_message(w, WM_USER, 0, 0);
        ++posted;
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    HWND w = host::create_main_window("TesselMain", "t", 64, 48, plain_proc);
    ASSERT_NE(w, nullptr);
    // Give the worker a chance at the live window before it goes.
    for (int spin = 0; spin < 1000 && posted.load() == 0; ++spin) std::this_thread::yield();
    host::destroy_window(w);
    EXPECT_EQ(host::main_window(), nullptr);
    host::clear_message_queue();
  }
  stop = true;
  worker.join();
  EXPECT_GT(posted.load(), 0);
}

TEST_F(WindowThreads, OnlyTheMainThreadRaisesTheWindow) {
  HWND w = host::create_main_window("TesselMain", "t", 64, 48, plain_proc);
  ASSERT_NE(w, nullptr);
  std::atomic<HWND> current{w};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) host::raise_window(current.load());
  });
  // The main thread replaces its window meanwhile, as a reset between runs does.
  for (int i = 0; i < 300; ++i) {
    host::destroy_window(w);
    w = host::create_main_window("TesselMain", "t", 64, 48, plain_proc);
    ASSERT_NE(w, nullptr);
    current = w;
  }
  stop = true;
  worker.join();
  EXPECT_EQ(host::headless_window_state().raises, 0);
  host::raise_window(w);
  EXPECT_EQ(host::headless_window_state().raises, 1);
}

}  // namespace

/*
 * Checks the headless window backend from creation to quit: the size and class a new main window
 * gets, the order in which peeking returns queued messages, and posting from several threads at
 * once. The fixture resets the engine and makes a fresh window before each test, then resets again
 * afterwards. Messages sent straight to the window end up in g_seen through record_proc, while
 * queued ones are collected by drain.
 */
#include <gtest/gtest.h>

#include <thread>

#include "host/headless/window_testing.h"
#include "host/msgbox.h"
#include "host/reset.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

std::vector<MSG> g_seen;

LRESULT record_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back(MSG{w, msg, wp, lp, 0});
  return host::default_window_proc(w, msg, wp, lp);
}

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    // Emptied before the window is made, so the WM_CREATE sent during creation is the only entry a
    // test finds.
    g_seen.clear();
    w = host::create_main_window("TesselMain", "title", 640, 480, record_proc);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override { engine_test_reset(); }

  // Takes messages without dispatching them, so record_proc is not called for what comes back
  // here.
  std::vector<MSG> drain() {
    std::vector<MSG> out;
    MSG m;
    while (host::peek_message(&m, true)) {
      host::translate_message(&m);
      out.push_back(m);
    }
    return out;
  }

  HWND w = nullptr;
};

TEST_F(HeadlessWindow, BackendIsHeadlessAndWindowGetsCreate) {
  EXPECT_STREQ(host::backend_name(), "headless");
  EXPECT_TRUE(host::is_main_thread());
  EXPECT_EQ(host::main_window(), w);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WM_CREATE);
  int cw = 0, ch = 0;
  host::client_size(w, &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480);
  EXPECT_EQ(host::headless_window_state().class_name, "TesselMain");
}

TEST_F(HeadlessWindow, PeekWithoutRemoveKeepsTheMessageAndQueueIsFifo) {
  host::post_message(w, WM_USER + 1, 1, 2);
  host::post_message(w, WM_USER + 2, 3, 4);
  MSG m;
  ASSERT_TRUE(host::peek_message(&m, false));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(host::peek_message(&m, true));
  EXPECT_EQ(m.message, WM_USER + 1u);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  ASSERT_TRUE(host::peek_message(&m, true));
  EXPECT_EQ(m.message, WM_USER + 2u);
  EXPECT_FALSE(host::peek_message(&m, true));
}

TEST_F(HeadlessWindow, QuitComesAfterQueuedMessagesWithItsCode) {
  // Posted first yet expected last: the quit is held back until the posted messages have been
  // taken.
  host::post_quit_message(7);
  host::post_message(w, WM_USER, 0, 0);
  auto got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_USER);
  EXPECT_EQ(got[1].message, WM_QUIT);
  EXPECT_EQ(got[1].wParam, 7u);
  EXPECT_EQ(got[1].hwnd, nullptr);
}

TEST_F(HeadlessWindow, PostFromManyThreadsLosesNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i) host::post_message(w, WM_USER, static_cast<WPARAM>(t), i);
    });
  }
  // Joining before the drain means all 4 x 500 posts are finished when the 2000 are counted.
  for (auto& th : threads) th.join();
  EXPECT_EQ(drain().size(), 2000u);
}

}  // namespace

// Desktop events that come before the main window exists are kept for it, and the input script's
// times count from the program's start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/headless/input_script.h"
#include "host/headless/system_testing.h"
#include "host/headless/window_testing.h"
#include "host/reset.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

uint32_t g_ms = 0;
uint32_t fake_clock() { return g_ms; }

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class EarlyEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TESSEL_INPUT");
    engine_test_reset();
    g_ms = 1000;
    host::set_clock(fake_clock);
  }
  void TearDown() override {
    unsetenv("TESSEL_INPUT");
    engine_test_reset();
  }
  static std::vector<MSG> drain() {
    std::vector<MSG> out;
    MSG m;
    while (host::peek_message(&m, true)) out.push_back(m);
    return out;
  }
  testing_support::TempDir dir;
};

TEST_F(EarlyEvents, EventsBeforeTheWindowWaitForIt) {
  ASSERT_EQ(host::main_window(), nullptr);
  host::headless_key(VK_RETURN, true);
  host::headless_mouse(WM_LBUTTONDOWN, 5, 6, MK_LBUTTON);
  host::headless_inject(MSG{nullptr, WM_CLOSE, 0, 0, 1000});
  host::headless_drop_file("a.txt");
  EXPECT_TRUE(drain().empty());  // nothing to deliver them to yet
  HWND w = host::create_main_window("TesselMain", "title", 640, 480, plain_proc);
  std::vector<MSG> got = drain();
  ASSERT_EQ(got.size(), 4u);
  const uint32_t order[] = {WM_KEYDOWN, WM_LBUTTONDOWN, WM_CLOSE, WM_DROPFILES};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, order[i]) << i;
    EXPECT_EQ(got[i].hwnd, w) << i;
  }
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 5);
  std::string dropped;
  EXPECT_TRUE(host::dropped_file_take(&dropped));
  EXPECT_EQ(dropped, "a.txt");
  // Messages the engine posts to no window stay messages of no window.
  host::post_message(nullptr, WM_USER, 1, 2);
  got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, nullptr);
}

TEST_F(EarlyEvents, TheInputScriptCountsFromTheProgramsStart) {
  setenv("TESSEL_INPUT", dir.write("input.txt", "0 close\n100 keydown A\n150 keyup A\n").c_str(),
         1);
  host::reset_all();  // a fresh program: the script is read again
  host::set_clock(fake_clock);
  host::headless::input_feed_start();  // the backend is made: the program starts at 1000 ms
  g_ms = 1120;
  // The first look at the queue comes late, before the window exists: the close and the key
  // due by then are kept, the key release is not due yet.
  EXPECT_TRUE(drain().empty());
  HWND w = host::create_main_window("TesselMain", "title", 640, 480, plain_proc);
  std::vector<MSG> got = drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_CLOSE);
  EXPECT_EQ(got[0].hwnd, w);
  EXPECT_EQ(got[1].message, WM_KEYDOWN);
  g_ms = 1150;
  got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_KEYUP);
}

}  // namespace

// WM_PAINT from the update region and WM_TIMER from timers, made when the queue is empty.
#include <gtest/gtest.h>

#include "host/headless/system_testing.h"
#include "host/reset.h"
#include "host/system.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

// The tests move time by changing this value, so timers come due without any sleeping.
uint32_t g_now = 1000000;
uint32_t fake_clock() { return g_now; }

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class PaintTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    host::set_clock(fake_clock);
    g_now = 1000000;
    w = host::create_main_window("TesselMain", "t", 640, 480, plain_proc);
  }
  void TearDown() override { engine_test_reset(); }
  std::vector<uint32_t> take() {
    std::vector<uint32_t> out;
    MSG m;
    // The cap of 20 ends the loop if a paint or timer message keeps being made anew. Timers are
    // recorded as 0x10000 plus their id, which keeps id 7 (0x10007) apart from message numbers.
    while (out.size() < 20 && host::peek_message(&m, true)) {
      out.push_back(m.message == WM_TIMER ? 0x10000u + static_cast<uint32_t>(m.wParam) : m.message);
      host::dispatch_message(&m);
    }
    return out;
  }
  HWND w = nullptr;
};

TEST_F(PaintTimer, PaintComesOnceAfterPostedMessagesWithTheUnionOfRects) {
  // The empty rectangle has no width (left and right are both 3) and must not widen the union,
  // which is left 5, top 10, right 20, bottom 40.
  RECT a{10, 10, 20, 20}, b{5, 30, 8, 40}, empty{3, 3, 3, 9};
  host::invalidate_rect(w, &a);
  host::invalidate_rect(w, &b);
  host::invalidate_rect(w, &empty);
  host::post_message(w, WM_USER, 0, 0);
  RECT u{};
  ASSERT_TRUE(host::update_rect(w, &u));
  EXPECT_EQ(take(), (std::vector<uint32_t>{WM_USER, WM_PAINT}));
  // The painted area can still be read after the paint was dispatched, though the update region is
  // empty by then.
  RECT p = host::paint_rect(w);
  EXPECT_EQ(p.left, 5);
  EXPECT_EQ(p.top, 10);
  EXPECT_EQ(p.right, 20);
  EXPECT_EQ(p.bottom, 40);
  EXPECT_FALSE(host::update_rect(w, &u));
  // A null rectangle marks the whole 640x480 client area.
  host::invalidate_rect(w, nullptr);
  EXPECT_EQ(take(), (std::vector<uint32_t>{WM_PAINT}));
  p = host::paint_rect(w);
  EXPECT_EQ(p.right, 640);
  EXPECT_EQ(p.bottom, 480);
  host::invalidate_rect(w, nullptr);
  host::validate_window(w);
  EXPECT_TRUE(take().empty());
}

TEST_F(PaintTimer, TimersFireWhenDueOncePerPeriod) {
  host::set_timer(w, 0x10002, 100);
  host::set_timer(w, 7, 250);
  EXPECT_TRUE(take().empty());
  g_now += 100;
  EXPECT_EQ(take(), (std::vector<uint32_t>{0x10000u + 0x10002}));
  // Now 250 ms after the start: the 100 ms timer last fired at 100 and is due again, and the 250
  // ms one is due for the first time.
  g_now += 150;
  EXPECT_EQ(take(), (std::vector<uint32_t>{0x10000u + 0x10002, 0x10000u + 7}));
  // Late by several periods: one message, not a burst.
  g_now += 1000;
  EXPECT_EQ(take(), (std::vector<uint32_t>{0x10000u + 0x10002, 0x10000u + 7}));
  EXPECT_TRUE(host::kill_timer(w, 7));
  EXPECT_FALSE(host::kill_timer(w, 7));
  host::set_timer(w, 0x10002, 500);  // restart with a new period
  // With the old 100 ms period the timer would have fired by now, so silence shows that the new
  // period replaced it.
  g_now += 499;
  EXPECT_TRUE(take().empty());
  g_now += 1;
  EXPECT_EQ(take(), (std::vector<uint32_t>{0x10000u + 0x10002}));
  host::destroy_window(w);
  g_now += 10000;
  EXPECT_TRUE(take().empty());  // a destroyed window's timers are gone
}

}  // namespace

// The script clock over an injected host clock.
#include <gtest/gtest.h>

#include "host/headless/system_testing.h"
#include "host/system.h"
#include "support/test_support.h"
#include "vm/clock.h"
#include "vm/scheduler.h"

namespace {

// Host time in milliseconds, moved by hand so that no real time enters a result.
uint32_t g_ms = 0;
uint32_t fake_clock() { return g_ms; }

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    g_ms = 1000000;
    host::set_clock(fake_clock);
    vm_run_state_reset();  // the script clock starts from the fake clock
    vm_clock_tick();
  }
  void TearDown() override { engine_test_reset(); }
  // Takes an absolute host time, ticks once and returns that cycle's now. Repeating the previous
  // time after a scale change shows that the change alone does not move the clock.
  int32_t at(uint32_t ms) {
    g_ms = ms;
    vm_clock_tick();
    return vm_time_now();
  }
};

TEST_F(ClockTest, NowIsFixedPerCycle) {
  EXPECT_EQ(vm_time_now(), 1000000);
  g_ms += 40;
  EXPECT_EQ(vm_time_now(), 1000000);
  EXPECT_EQ(vm_time_live(), 1000040);
  vm_clock_tick();
  EXPECT_EQ(vm_time_now(), 1000040);
}

TEST_F(ClockTest, ScaleRunsFasterAndOneContinuesWithoutAJump) {
  vm_clock_scale_set(2.0f);
  EXPECT_EQ(at(1000100), 1000200);
  EXPECT_EQ(at(1000300), 1000600);
  vm_clock_scale_set(1.0f);
  EXPECT_EQ(at(1000300), 1000600);
  EXPECT_EQ(at(1000310), 1000610);
}

TEST_F(ClockTest, ScaleToScaleKeepsTheClockContinuous) {
  vm_clock_scale_set(2.0f);
  EXPECT_EQ(at(1000100), 1000200);
  vm_clock_scale_set(0.5f);
  EXPECT_EQ(at(1000100), 1000200);
  // 200 host ms at half speed add 100.
  EXPECT_EQ(at(1000300), 1000300);
}

TEST_F(ClockTest, HugeScaleWrapsInsteadOfOverflowing) {
  vm_clock_scale_set(1e30f);
  int32_t before = at(1000100);  // must not trap under the undefined-behaviour checker
  vm_clock_scale_set(-3.0f);
  EXPECT_EQ(at(1000200), before - 300);
}

TEST_F(ClockTest, FreezeHoldsNowForAtMostHalfASecond) {
  vm_clock_freeze();
  EXPECT_EQ(at(1000400), 1000000);
  EXPECT_TRUE(vm_clock_frozen());
  EXPECT_EQ(at(1000501), 1000000);  // the freeze ends, now stays for this cycle
  EXPECT_FALSE(vm_clock_frozen());
  // The frozen time is not taken off: now jumps straight to host time.
  EXPECT_EQ(at(1000502), 1000502);
}

TEST_F(ClockTest, FreezeIsTimedInRealTimeEvenWithAnOffset) {
  g_ms = 1000900;
  vm_clock_lag_drop();  // offset -900
  EXPECT_EQ(at(1001000), 1000100);
  vm_clock_freeze();
  // Host time is 100 ms past the freeze. Measured from the script's now of 1000100 it would be
  // 1000 ms, and the freeze would already be over.
  EXPECT_EQ(at(1001100), 1000100);
  EXPECT_TRUE(vm_clock_frozen());
  vm_clock_thaw();
  EXPECT_EQ(at(1001100), 1000200);
}

TEST_F(ClockTest, LagDropTakesBackAtMostOneSecond) {
  g_ms = 1000300;
  vm_clock_lag_drop();
  EXPECT_EQ(at(1000300), 1000000);
  g_ms = 1005000;
  vm_clock_lag_drop();
  // 1005000 less the 300 from the first drop and the 1000 from this one.
  EXPECT_EQ(at(1005000), 1003700);  // 4700 ms passed, 1000 of them taken back
}

TEST_F(ClockTest, DeadlinesSurviveTheWrapAndStaleOnesEnd) {
  EXPECT_FALSE(vm_time_reached(1000001));
  EXPECT_TRUE(vm_time_reached(1000000));
  EXPECT_TRUE(vm_time_reached(999000));
  // 43200000 ms are 12 hours: a deadline further ahead than that counts as long past, one exactly
  // that far is still to come.
  EXPECT_TRUE(vm_time_reached(1000000 + 43200001));
  EXPECT_FALSE(vm_time_reached(1000000 + 43200000));
  // 0 and -1 never come back as deadlines; each moves by one, and 77 passes unchanged.
  EXPECT_EQ(vm_deadline_at(0), 1);
  EXPECT_EQ(vm_deadline_at(-1), -2);
  EXPECT_EQ(vm_deadline_at(77), 77);
}

}  // namespace

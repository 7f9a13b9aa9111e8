// The scheduler's command step and the clock builtins' less travelled paths: a load request and
// the return to the title end the run, the sprite lock holds commands back, a late timer_sync,
// draw_wait under the lock and with its flag, the frozen wait of -2, and the skip key.
#include "vmrun/run_fixture.h"

#include "vm/clock.h"
#include "vm/interpreter.h"
#include "vm/scheduler.h"
#include "vm/vm_hooks.h"

namespace runtest {
namespace {

using SchedulerSteps = RunTest;

const char* kIdle = R"(.entry main
main:
loop:
push.i -1
bcall.d wait 1
jmp loop
)";

std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}
int g_lock = 0;
int g_command_result = 0;
int g_title_on_call = 0;
int g_commands = 0;

void install_command_hooks() {
  calls().clear();
  g_lock = g_command_result = g_title_on_call = g_commands = 0;
  vm_hooks& h = vm_hooks_get();
  h.sprite_lock_count = [] { return g_lock; };
  h.system_menu_leave_pending = [] { calls().push_back("leave"); };
  h.system_command_run = [] {
    calls().push_back("command");
    if (g_title_on_call && ++g_commands >= g_title_on_call) vm_return_to_title_set();
    return g_command_result;
  };
}

TEST_F(SchedulerSteps, ALoadRequestEndsTheRunWithTwoAndTheLockHoldsCommandsBack) {
  install_command_hooks();
  start(kIdle);
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"leave", "command"}));
  calls().clear();
  g_lock = 1;
  g_command_result = 1;
  EXPECT_EQ(cycles(3), 0);
  EXPECT_TRUE(calls().empty());  // nothing runs while sprites are locked
  g_lock = 0;
  EXPECT_EQ(cycle(), 2);
  EXPECT_EQ(vm_status, 2);
  EXPECT_EQ(calls(), (std::vector<std::string>{"leave", "command"}));
}

TEST_F(SchedulerSteps, TheReturnToTitleFlagEndsTheRunWithFiveAndIsClearedOnEntry) {
  install_command_hooks();
  start(kIdle);
  vm_return_to_title_set();  // left over from an earlier run: vm_run must not act on it
  g_title_on_call = 3;
  EXPECT_EQ(vm_run(), 5);
  EXPECT_EQ(calls().size(), 6u);  // three cycles, each a leave and a command
}

TEST_F(SchedulerSteps, TimerSyncKeepsASteadyPeriodAndALateOneGivesNowMinusTen) {
  // The clock reads 5000010 in the first cycle and goes on in steps of 10 ms; each result is
  // passed as the next base, as scripts do.
  ASSERT_EQ(g_ms, 5000000u);
  start(R"(.entry main
main:
push.i 100
push.i 5000010
bcall timer_sync 2
bcall.d probe 1
push.i 100
push.i 5000110
bcall timer_sync 2
bcall.d probe 1
push.i 100
push.i 5000210
bcall timer_sync 2
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycles(10);
  EXPECT_EQ(joined(), "");
  cycle();  // 5000110: the first deadline itself
  EXPECT_EQ(joined(), "5000110");
  cycles(9);
  cycle();  // 5000210: one interval later
  EXPECT_EQ(joined(), "5000110 5000210");
  cycle(250);  // 5000460, far past 5000310: the result is now - 10
  EXPECT_EQ(joined(), "5000110 5000210 5000450");
}

TEST_F(SchedulerSteps, DrawWaitEndsAtOnceUnderTheSpriteLockAndItsFlagLeavesTheRequestAlone) {
  static int lock = 0;
  lock = 0;
  vm_hooks_get().sprite_lock_count = [] { return lock; };
  start(R"(.entry main
main:
push.i 1
bcall.d draw_wait 1
push.s "flagged"
bcall.d probe 1
bcall.d draw_wait 0
push.s "locked"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycle();
  EXPECT_EQ(vm_draw_request_get(), 0);  // a flag of 1 does not ask for a frame
  cycles(3);
  EXPECT_EQ(joined(), "");  // no frame was drawn: the wait goes on
  g_gate_open = 1;
  cycle();  // a frame is drawn
  g_gate_open = 0;
  cycle();  // the first wait ends; the second asks for a frame that the closed gate withholds
  EXPECT_EQ(joined(), "flagged");
  EXPECT_EQ(vm_draw_request_get(), 1);
  cycles(2);
  EXPECT_EQ(joined(), "flagged");
  lock = 1;
  cycle();  // with sprites locked it ends without a frame
  EXPECT_EQ(joined(), "flagged locked");
}

TEST_F(SchedulerSteps, WaitMinusTwoFreezesTheClockForOneCycleWithoutAFrame) {
  g_gate_open = 1;
  start(R"(.entry main
main:
push.i -2
bcall.d wait 1
bcall now 0
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycle();
  EXPECT_TRUE(vm_clock_frozen());
  int32_t frozen_at = vm_time_now();
  EXPECT_EQ(g_composed, 0);  // no frame while frozen
  cycle(30);
  EXPECT_EQ(joined(), std::to_string(frozen_at));  // the retry still reads the frozen time
  EXPECT_FALSE(vm_clock_frozen());
  EXPECT_EQ(g_composed, 1);  // thawed within the slice: this cycle draws again
}

TEST_F(SchedulerSteps, TheSkipKeyJumpsToTheSkipTarget) {
  vm_thread* t = start(R"(.entry main
main:
on.skip skipped
on.cancel cancelled
push.i -1
bcall.d wait 1
skipped:
push.s "skipped"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
cancelled:
push.s "cancelled"
bcall.d probe 1
jmp loop
)");
  cycle();
  press(VK_CONTROL);
  cycle();
  EXPECT_EQ(t->frames[0].skip, 0u);
  EXPECT_EQ(t->frames[0].cancel, 0u);  // a jump clears every handler target of the frame
  EXPECT_EQ(t->pending_skip, 0u);
  cycle();
  EXPECT_EQ(joined(), "skipped");
}

}  // namespace
}  // namespace runtest

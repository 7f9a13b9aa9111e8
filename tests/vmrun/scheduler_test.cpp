// The scheduler on assembled scripts: slices newest first, ending threads, presses, frames,
// and the clock builtins.
#include "vmrun/run_fixture.h"

#include "vm/scheduler.h"
#include "vm/vm_hooks.h"

namespace runtest {
namespace {

using Scheduler = RunTest;

// Scripts are assembled, started as thread 0 and run cycle by cycle, or to the end with vm_run;
// the text their probes leave is then compared with the expected order. Function keys go into the
// source as decimal numbers, since push.i takes a number and thread_begin a key. Whatever a cycle
// is to see (the frame gate, skipping, a press) must be set before that cycle runs, and the clock
// moves on by 10 ms ahead of the slices unless a test passes another step.
std::string k(const char* name) { return std::to_string(fkey(name)); }

TEST_F(Scheduler, ThreadsRunNewestFirstInEachCycle) {
  start(R"(.entry main
main:
push.i )" +
        k("a") + R"(
bcall.d thread_begin 1
push.i )" +
        k("b") + R"(
bcall.d thread_begin 1
mloop:
push.s "main"
bcall.d probe 1
push.i 0
bcall.d wait 1
jmp mloop
.function a
aloop:
push.s "a"
bcall.d probe 1
push.i 0
bcall.d wait 1
jmp aloop
.function b
bloop:
push.s "b"
bcall.d probe 1
push.i 0
bcall.d wait 1
jmp bloop
)");
  // Both threads are begun within main's slice but get their own first slice in the next cycle, so
  // this one records main alone.
  cycle();
  EXPECT_EQ(joined(), "main");
  probes().clear();
  cycle();
  // b was begun last and runs first; main, the oldest, runs last.
  EXPECT_EQ(joined(), "b a main");
  probes().clear();
  cycle();
  EXPECT_EQ(joined(), "b a main");
}

TEST_F(Scheduler, MainThreadEndAsksTheOthersToEndAndTheRunReturnsFive) {
  start(R"(.entry main
main:
push.i )" +
        k("w") + R"(
bcall.d thread_begin 1
push.i 0
bcall.d wait 1
ret
.function w
on.exit bye
wloop:
push.i 0
bcall.d wait 1
jmp wloop
bye:
push.s "bye"
bcall.d probe 1
ret
)");
  // Main waits one cycle and returns. w loops without end, so the run can finish only because w is
  // sent to its exit target, which records "bye" and returns.
  EXPECT_EQ(vm_run(), 5);
  EXPECT_EQ(joined(), "bye");
  EXPECT_EQ(vm_thread_count(), 0);
}

TEST_F(Scheduler, ThreadEndWithoutArgumentEndsTheCallerAfterItsExitTarget) {
  start(R"(.entry main
main:
push.i )" +
        k("w") + R"(
bcall.d thread_begin 1
mloop:
push.i -1
bcall.d wait 1
jmp mloop
.function w
on.exit bye
push.s "before"
bcall.d probe 1
bcall.d thread_end 0
push.s "after"
bcall.d probe 1
ret
bye:
push.s "bye"
bcall.d probe 1
ret
)");
  // w is begun in the first cycle and reaches thread_end in the second. The call stops its slice
  // at once, so "after" is never recorded, and the exit target runs one cycle later.
  cycle();
  cycle();
  EXPECT_EQ(joined(), "before");
  cycle();
  EXPECT_EQ(joined(), "before bye");
  EXPECT_EQ(vm_thread_count(), 1);
}

TEST_F(Scheduler, AnEndedThreadRunsEveryFramesExitTargetInnermostFirstThenRestarts) {
  start(R"(.entry main
main:
push.i )" +
        k("w") + R"(
bcall thread_begin 1
set.i.p @w
push.i 30
bcall.d wait 1
push @w
bcall.d thread_end 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function w
push.i )" +
        k("again") + R"(
bcall.d thread_restart_at 1
on.exit out_exit
call.d middle 0
push.s "after middle"
bcall.d probe 1
ret
out_exit:
push.i 50
bcall.d wait 1
push.s "out-exit"
bcall.d probe 1
ret
.function middle
call.d inner 0
push.s "after inner"
bcall.d probe 1
push.i 0
ret
.function inner
on.exit in_exit
push.i 100000
bcall.d wait 1
push.s "not reached"
bcall.d probe 1
push.i 0
ret
in_exit:
push.s "in-exit"
bcall.d probe 1
push.i 0
ret
.function again
push.s "again"
bcall.d probe 1
ret
)");
  // With T the time of the first slice, main's wait of 30 ends at T + 30, in the fourth cycle. w
  // is newer and has had its slice by then, so its exit code has not run yet when the state is
  // checked below.
  cycles(4);  // the main thread ends the worker while it waits three calls deep
  // The newest thread comes first in the list, so this is w; main has id 0.
  vm_thread* w = vm_thread_first();
  ASSERT_NE(w->id, 0);
  EXPECT_EQ(w->state, VM_THREAD_EXITING);
  // Frame 2 is inner's: w itself is frame 0 and middle frame 1.
  EXPECT_EQ(w->frames[2].wait_deadline, 0);  // the exit target ends the wait
  cycles(2);
  // The inner exit target runs, the middle frame is unwound, and the outer exit target runs; a
  // thread that is not running any more does not wait.
  EXPECT_EQ(joined(), "in-exit out-exit");
  // The function named by thread_restart_at starts after the last exit target has returned; it
  // records "again" and ends, which leaves main alone.
  cycles(2);
  EXPECT_EQ(joined(), "in-exit out-exit again");
  EXPECT_EQ(vm_thread_count(), 1);
}

TEST_F(Scheduler, DecidePressJumpsToTheTargetAheadAndClearsThePendingPresses) {
  vm_thread* t = start(R"(.entry main
main:
on.decide decided
push.i -1
bcall.d wait 1
push.s "not reached"
bcall.d probe 1
decided:
push.s "decided"
bcall.d probe 1
dloop:
push.i -1
bcall.d wait 1
jmp dloop
)");
  cycle();
  // A second cycle without a press shows that the wait of -1 does not run on to the probe by
  // itself.
  cycle();
  EXPECT_EQ(joined(), "");
  press(VK_RETURN);
  cycle();  // the press redirects the frame at the end of this cycle
  EXPECT_EQ(t->pending_decide, 0u);
  EXPECT_EQ(t->frames[0].decide, 0u);
  cycle();
  EXPECT_EQ(joined(), "decided");
}

TEST_F(Scheduler, PressWithoutATargetStaysPendingForTheThread) {
  vm_thread* t = start(R"(.entry main
main:
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycle();
  // Read before cycle() moves the clock: the pending value is the time of the press, not of the
  // cycle that takes it.
  uint32_t pressed_at = g_ms;
  press(VK_ESCAPE);
  cycle();
  EXPECT_EQ(t->pending_cancel, pressed_at);
}

TEST_F(Scheduler, PressRedirectsAnOuterFrameAndKeepsThePressPending) {
  vm_thread* t = start(R"(.entry main
main:
on.cancel cancelled
call.d inner 0
push.s "returned normally"
bcall.d probe 1
cancelled:
push.s "cancelled"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function inner
push.i 20
bcall.d wait 1
push.s "inner done"
bcall.d probe 1
push.i 0
ret
)");
  cycle();
  uint32_t pressed_at = g_ms;
  press(VK_ESCAPE);
  // inner's wait of 20 is half over here. The press changes where main goes on, while inner runs
  // to its own ret; that return then lands at cancelled, so "returned normally" is passed over.
  cycle();
  EXPECT_EQ(t->pending_cancel, pressed_at);  // the current frame (inner) did not take it
  EXPECT_EQ(t->frames[0].cancel, 0u);
  cycles(3);
  EXPECT_EQ(joined(), "inner done cancelled");
}

TEST_F(Scheduler, SkippingActsAsDecide) {
  vm_thread* t = start(R"(.entry main
main:
on.decide decided
loop:
push.i 100000
bcall.d wait 1
jmp loop
decided:
push.s "decided"
bcall.d probe 1
dloop:
push.i 100000
bcall.d wait 1
jmp dloop
)");
  cycle();
  EXPECT_NE(t->frames[0].decide, 0u);
  g_skip_now = 1;
  // The wait of 100000 ms cannot end within these cycles, so only the jump can lead to decided;
  // the target drops to 0 when it is taken.
  cycle();
  EXPECT_EQ(t->frames[0].decide, 0u);
  g_skip_now = 0;
  cycle();
  EXPECT_EQ(joined(), "decided");
}

TEST_F(Scheduler, AggskipTwoUnderSkippingComposesEveryThirdFrame) {
  environment("AGGSKIP 2\n");
  g_gate_open = 1;
  g_skip_now = 1;
  start(R"(.entry main
main:
loop:
push.i 1
bcall.d wait 1
jmp loop
)");
  cycles(9);
  EXPECT_EQ(vm_frame_counter(), 9);
  // All nine cycles count as frames, but under skipping two are left out for each one composed: 9
  // / 3 = 3.
  EXPECT_EQ(g_composed, 3);
  g_skip_now = 0;
  cycles(3);
  EXPECT_EQ(g_composed, 6);
}

TEST_F(Scheduler, DrawWaitFinishesOnceAFrameWasDrawn) {
  start(R"(.entry main
main:
bcall.d draw_wait 0
push.s "drawn"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycle();
  EXPECT_EQ(vm_draw_request_get(), 1);
  cycles(3);
  EXPECT_EQ(joined(), "");  // the gate stays closed: no frame, no end
  g_gate_open = 1;
  cycle();
  EXPECT_EQ(vm_draw_request_get(), 0);
  // The builtin looks again in the thread's next slice, so the frame drawn in the cycle before
  // lets it finish here.
  cycle();
  EXPECT_EQ(joined(), "drawn");
}

TEST_F(Scheduler, TimerSyncRebasesAStaleBase) {
  start(R"(.entry main
main:
push.i 100
bcall now 0
push.i 5000
sub.i
bcall timer_sync 2
bcall.d probe 1
bcall now 0
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  // The first slice sees the clock one step later. With the base first - 5000 the deadline would
  // be first - 4900, long past; the base is taken as now instead, which gives first + 100, reached
  // in the 11th of the 12 cycles.
  int32_t first = static_cast<int32_t>(g_ms + 10);
  cycles(12);
  EXPECT_EQ(joined(), std::to_string(first + 100) + " " + std::to_string(first + 100));
}

TEST_F(Scheduler, ScaledClockShortensWaitsAndOneContinues) {
  start(R"(.entry main
main:
push.f 2.0
bcall.d clock_scale_set 1
push.i 100
bcall.d wait 1
push.s "half"
bcall.d probe 1
push.f 1.0
bcall.d clock_scale_set 1
bcall now 0
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  int32_t start_now = static_cast<int32_t>(g_ms + 10);
  // Four steps after the first slice are 40 ms of real time and 80 ms of script time, still short
  // of 100.
  cycles(5);
  EXPECT_EQ(joined(), "");
  cycle();
  // 50 ms of real time are 100 ms of script time; at 1.0 the clock goes on from there.
  EXPECT_EQ(joined(), "half " + std::to_string(start_now + 100));
  cycle();
  // One step at scale 1.0 adds 10. A clock that fell back to real time would read start_now + 60
  // here.
  EXPECT_EQ(vm_time_now(), start_now + 110);
}

TEST_F(Scheduler, WaitZeroWithNoUpdateFreezesTheClockForOtherThreads) {
  environment("NOUPDATEONWAIT0 1\n");
  g_gate_open = 1;
  start(R"(.entry main
main:
push.i )" +
        k("b") + R"(
bcall.d thread_begin 1
push.i 10
bcall.d wait 1
push.i 0
bcall.d wait 1
bcall now 0
bcall.d tag 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function b
bloop:
bcall now 0
bcall.d tag 1
bcall.d yield 0
jmp bloop
)");
  cycle();  // starts b, waits 10; a frame is drawn
  EXPECT_EQ(g_composed, 1);
  cycle();  // b runs; main begins the frozen wait: no frame in this cycle
  EXPECT_EQ(g_composed, 1);
  int32_t frozen_at = vm_time_now();
  int32_t b_id = vm_thread_first()->id;
  probes().clear();
  cycle(100);  // 100 ms later every thread still sees the frozen time; main's wait ends
  EXPECT_EQ(joined(), std::to_string(b_id) + ":" + std::to_string(frozen_at) +
                          " 0:" + std::to_string(frozen_at));
  EXPECT_FALSE(vm_clock_frozen());
  probes().clear();
  // The time held back is not lost: the 100 ms of the frozen cycle and this step of 10 show up
  // together.
  cycle(10);
  EXPECT_EQ(joined(), std::to_string(b_id) + ":" + std::to_string(frozen_at + 110));
}

// With no thread started the run ends with the same code as after the end of main.
TEST_F(Scheduler, NoThreadReturnsFive) { EXPECT_EQ(vm_run(), 5); }

}  // namespace
}  // namespace runtest

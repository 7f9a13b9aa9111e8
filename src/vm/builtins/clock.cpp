// Waits and the script clock: wait, timer_sync, draw_wait, clock_scale_set and clock_lag_drop.
// A wait keeps its deadline in the current frame and is retried each cycle until it finishes.
#include <cstdlib>

#include "platform/env.h"
#include "vm/builtins/libraries.h"
#include "vm/clock.h"
#include "vm/pending.h"
#include "vm/scheduler.h"
#include "vm/vm_hooks.h"

namespace {

// Each waiting builtin here works in two phases, told apart by wait_deadline in the current frame.
// At 0 the call is a first attempt: it stores a deadline and returns 1, which has it called again.
// Later attempts return 1 until the wait is over, then end through this function, which zeroes the
// deadline so that the frame's next wait starts afresh, and pushes the one result. Script times
// are 32-bit and wrap, so sums are made on unsigned values. The two clock builtins change the
// clock and finish in a single call.
int finish_wait(int32_t result) {
  vm_frame_current()->wait_deadline = 0;
  vm_push_int(result);
  return 0;
}

int bi_wait(const vm_call& c) {
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  if (f->wait_deadline == 0) {
    int32_t ms = c.int_arg(1);
    if (ms >= 0) {
      f->wait_deadline = vm_deadline_at(
          static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(ms)));
      if (ms == 0 && env_get_int("NOUPDATEONWAIT0", 0)) vm_clock_freeze();
    } else if (ms == -2) {
      // The deadline already lies 10 ms back, so the next attempt finishes; the clock stays frozen
      // until that attempt thaws it.
      f->wait_deadline = vm_deadline_at(static_cast<int32_t>(static_cast<uint32_t>(now) - 10u));
      vm_clock_freeze();
    } else {
      // Any other negative time has no deadline: only a thread that leaves the running state, or a
      // text skip in thread 0, ends this wait.
      f->wait_deadline = -1;
    }
    return 1;
  }
  vm_thread* t = vm_thread_current();
  bool done;
  if (t->state != VM_THREAD_RUNNING)
    done = true;
  else if (t->id == 0 && vm_pending_get().text_skip_now())
    done = true;
  else if (f->wait_deadline == -1)
    done = false;
  else
    done = vm_time_reached(f->wait_deadline);
  if (!done) return 1;
  vm_clock_thaw();
  return finish_wait(0);
}

int bi_timer_sync(const vm_call& c) {
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  if (f->wait_deadline == 0) {
    int32_t base = c.int_arg(1);
    int32_t interval = c.int_arg(2);
    int64_t apart = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(base));
    // A base too far from now, on either side, is dropped. With interval 16 and now 1200, base
    // 1000 is 200 away, over the limit of 160, so the deadline becomes 1216, not 1016.
    if (std::llabs(apart) >= 10LL * interval) base = now;
    f->wait_deadline = vm_deadline_at(
        static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(interval)));
    return 1;
  }
  int32_t deadline = f->wait_deadline;
  if (!vm_time_reached(deadline)) return 1;
  // The result serves as the next base and trails now by at most 10 ms: deadline 1016 gives 1016
  // at 1020, but 1090 at 1100.
  int32_t late = static_cast<int32_t>(static_cast<uint32_t>(now) - 10u);
  int32_t result =
      static_cast<int32_t>(static_cast<uint32_t>(late) - static_cast<uint32_t>(deadline)) > 0
          ? late
          : deadline;
  return finish_wait(result);
}

// Without its flag (or with 0) the wait also asks the frame gate for a frame.
int bi_draw_wait(const vm_call& c) {
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  if (f->wait_deadline == 0) {
    f->wait_deadline = vm_deadline_at(static_cast<int32_t>(static_cast<uint32_t>(now) + 1u));
    f->wait_stamp = vm_frame_counter();
    if (c.int_arg(1) == 0) vm_draw_request_set(1);
    return 1;
  }
  // While sprites are locked, neither the deadline nor the frame counter is looked at and the wait
  // ends on its second attempt.
  if (!vm_hooks_get().sprite_lock_count()) {
    if (!vm_time_reached(f->wait_deadline)) return 1;
    // No frame was drawn since the wait began: give the gate another millisecond.
    if (vm_frame_counter() == f->wait_stamp) {
      f->wait_deadline = vm_deadline_at(static_cast<int32_t>(static_cast<uint32_t>(now) + 1u));
      return 1;
    }
  }
  f->wait_stamp = 0;
  return finish_wait(0);
}

int bi_clock_scale_set(const vm_call& c) {
  vm_clock_scale_set(c.float_arg(1));
  vm_push_int(0);
  return 0;
}

int bi_clock_lag_drop(const vm_call&) {
  vm_clock_lag_drop();
  vm_push_int(0);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"wait", 0xCF35F0E3, VM_BUILTIN_RETRYABLE, "i", bi_wait},
    {"timer_sync", 0xFF75CD29, VM_BUILTIN_RETRYABLE, "ii", bi_timer_sync},
    {"draw_wait", 0x4662E95D, VM_BUILTIN_RETRYABLE, "|i", bi_draw_wait},
    {"clock_scale_set", 0x806261CE, VM_BUILTIN_REGULAR, "f", bi_clock_scale_set},
    {"clock_lag_drop", 0x42F6FDDF, VM_BUILTIN_REGULAR, "", bi_clock_lag_drop},
};

}  // namespace

std::span<const vm_builtin> vm_lib_clock() { return kTable; }

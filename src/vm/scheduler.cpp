/*
 * Drives the script threads through a fixed order of steps, where a nonzero result from a step
 * ends the cycle at once and passes through vm_run_cycle to the caller. The steps walk a snapshot
 * of thread references and resolve each one before use, because a slice or a destroy can take
 * threads off the list. A thread's state carries an end request from one step to a later one,
 * while g_run holds the frame counter and the requests that outlast a cycle.
 */
#include "vm/scheduler.h"
#include "vm/pending.h"
#include "vm/reset_parts.h"

#include "host/system.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "vm/interpreter.h"
#include "vm/thread.h"
#include "vm/vm_hooks.h"

namespace {

struct run_state {
  int32_t frame_counter = 0;
  int draw_request = 0;
  int return_to_title = 0;
  int divisor = -1;  // from "AGGSKIP", computed once
};

run_state g_run;

int composition_divisor() {
  if (g_run.divisor < 0) {
    int v = env_get_int("AGGSKIP", 0);
    // A setting of 1 gives 2, 2 gives 3 and anything higher gives 4; zero or less gives 0, which
    // leaves every frame eligible for composition.
    g_run.divisor = v <= 0 ? 0 : v == 1 ? 2 : v == 2 ? 3 : 4;
  }
  return g_run.divisor;
}

// The thread list forgets a destroyed parent; its running children are asked to end first, as
// for a parent that leaves state 0.
void destroy_thread(vm_thread* t) {
  // This must come before the destroy: once the list has forgotten the parent, its children can no
  // longer be matched to it.
  for (const vm_thread_ref& r : vm_thread_snapshot())
    if (vm_thread* o = vm_thread_resolve(r); o && o->parent == t && o->state == VM_THREAD_RUNNING)
      o->state = VM_THREAD_END_REQUESTED;
  vm_thread_destroy(t);
}

// Every thread still running is asked to end.
void end_running_threads() {
  for (const vm_thread_ref& r : vm_thread_snapshot())
    if (vm_thread* t = vm_thread_resolve(r); t && t->state == VM_THREAD_RUNNING)
      t->state = VM_THREAD_END_REQUESTED;
}

// The thread starts once more at its restart address with an empty stack.
void restart_thread(vm_thread* t) {
  int32_t top = t->frames[t->depth].sp;
  // The clamp keeps the release loop inside the stack when sp lies beyond its size.
  if (top > static_cast<int32_t>(t->stack.size())) top = static_cast<int32_t>(t->stack.size());
  for (int32_t i = 1; i < top; ++i) vm_value_release(&t->stack[static_cast<size_t>(i)]);
  t->stack[0] = vm_value{};
  t->stack[0].type = VM_INT;
  t->stack[0].scope = VM_LOCAL;
  for (vm_frame& f : t->frames) f = vm_frame{};
  t->depth = 0;
  // Slot 0 holds the fresh integer set above, so the first frame's values begin at slot 1.
  t->frames[0].base = 1;
  t->frames[0].sp = 1;
  t->frames[0].ip = t->restart;
  // Cleared so that the next end destroys the thread, unless a new restart address has been set by
  // then.
  t->restart = 0;
  t->state = VM_THREAD_RESTARTED;
}

// Step 2: one slice for every thread, newest first.
int run_slices() {
  std::vector<vm_thread_ref> snapshot = vm_thread_snapshot();
  if (snapshot.empty()) return 5;
  for (const vm_thread_ref& r : snapshot) {
    vm_thread* t = vm_thread_resolve(r);
    if (!t) continue;
    vm_thread_switch(t);
    vm_status_set(0);
    // An ip of 0 marks a frame with nothing left to run, as settle_ending_threads leaves frames
    // without an exit target, so the frame returns before the slice executes.
    if (vm_frame_current()->ip == 0) vm_execute_return();
    vm_execute();
    int status = vm_status;
    // The reference is resolved again because the slice may have removed the thread, and t must
    // not be read then. The status was copied beforehand and is written back after the destroy, as
    // 5 if the main thread (id 0) went.
    if (vm_thread_resolve(r) && t->state < 0) {
      bool main = t->id == 0;
      destroy_thread(t);
      if (main) status = 5;
      vm_status_set(status);
    }
    // Leaving here means the older threads get no slice in this cycle.
    if (status == 2 || status == 5) return status;
  }
  return 0;
}

// Step 3: threads asked to end run their exit targets; finished ones restart or go.
int settle_ending_threads() {
  if (!vm_thread_end_orphans()) return 0;
  std::vector<vm_thread_ref> snapshot = vm_thread_snapshot();
  if (snapshot.empty()) return 5;
  bool main_ended = false;
  for (const vm_thread_ref& r : snapshot) {
    vm_thread* t = vm_thread_resolve(r);
    if (!t) continue;
    switch (t->state) {
      case VM_THREAD_DESTROY:
        if (t->id == 0) main_ended = true;
        destroy_thread(t);
        break;
      case VM_THREAD_END_REQUESTED: {
        if (t->id == 0) main_ended = true;
        bool any_exit = false;
        // With depth 2 and an exit target only in frame 1, frames 0 and 2 get ip 0, frame 1 gets
        // its target with its waits cleared, and the thread goes on as EXITING instead of being
        // settled now.
        for (int i = 0; i <= t->depth; ++i) {
          vm_frame& f = t->frames[i];
          if (f.exit) {
            f.ip = f.exit;
            f.exit = 0;
            f.wait_deadline = 0;
            f.wait_stamp = 0;
            any_exit = true;
          } else {
            f.ip = 0;
          }
        }
        if (any_exit) {
          t->state = VM_THREAD_EXITING;
          break;
        }
        // With no exit code to run, the thread is settled in this same pass as one that has
        // already exited.
        [[fallthrough]];
      }
      case VM_THREAD_EXITED:
        if (t->restart)
          restart_thread(t);
        else
          destroy_thread(t);
        break;
      default:
        break;
    }
  }
  // The main thread takes the others with it: they are asked to end here and settle in later
  // cycles, and 5 follows once no thread is left. A main thread restarted above is in state
  // RESTARTED, so the request passes it by.
  if (main_ended) {
    if (vm_thread_count() == 0) return 5;
    end_running_threads();
  }
  return 0;
}

// Step 4: frame, messages, system command.
int frame_messages_commands() {
  vm_hooks& h = vm_hooks_get();
  if (h.frame_gate(g_run.draw_request)) {
    int divisor = composition_divisor();
    bool compose = !vm_pending_get().choice_skip_active();
    // The skip question may change state, so it is asked only when its answer matters. With a
    // divisor of 3, skipped text is composed on frames 0, 3, 6 and so on.
    if (compose && divisor != 0 && vm_pending_get().text_skip_now())
      compose = static_cast<uint32_t>(g_run.frame_counter) % static_cast<uint32_t>(divisor) == 0;
    if (compose) h.sprite_render_frame();
    // Adding as unsigned lets the counter wrap without signed overflow. Frames left uncomposed are
    // counted too, or the remainder test above would never move on.
    g_run.frame_counter = static_cast<int32_t>(static_cast<uint32_t>(g_run.frame_counter) + 1);
    g_run.draw_request = 0;
    if (h.fullscreen_is_active()) h.fsmenu_track_mouse();
  }
  joy_poll();
  win_pump_messages();
  // While a sprite lock is held, a return-to-title request stays set and waits for a later cycle.
  if (h.sprite_lock_count() == 0) {
    h.system_menu_leave_pending();
    if (h.system_command_run()) {
      vm_status_set(2);
      return 2;
    }
    if (g_run.return_to_title) return 5;
  }
  return 0;
}

// Step 5: presses go to every thread; frames whose handler target lies ahead jump there.
int hand_out_presses() {
  std::vector<vm_thread_ref> snapshot = vm_thread_snapshot();
  if (snapshot.empty()) return 5;
  input_snapshot();
  // Presses are taken once, before the loop, so every thread in the snapshot sees the same ones.
  auto decide = static_cast<uint32_t>(input_key_press_take(KEY_DECIDE));
  auto cancel = static_cast<uint32_t>(input_key_press_take(KEY_CANCEL));
  auto skip = static_cast<uint32_t>(input_key_press_take(KEY_SKIP));
  for (const vm_thread_ref& r : snapshot) {
    vm_thread* t = vm_thread_resolve(r);
    if (!t) continue;
    if (decide) t->pending_decide = decide;
    if (cancel) t->pending_cancel = cancel;
    if (skip) t->pending_skip = skip;
    // Skipping text acts as decide.
    bool decide_now = decide != 0 || vm_pending_get().text_skip_now();
    if (!decide_now && !cancel && !skip) continue;
    for (int i = 0; i <= t->depth; ++i) {
      vm_frame& f = t->frames[i];
      auto jump = [&](uint32_t target) {
        f.ip = target;
        f.decide = f.cancel = f.skip = 0;
        f.wait_deadline = 0;
        if (i == t->depth) t->pending_decide = t->pending_cancel = t->pending_skip = 0;
      };
      // The order gives decide precedence over cancel, and cancel over skip, because a jump zeroes
      // all three targets. At ip 40 with decide 100 and cancel 120, pressing both goes to 100, and
      // the cancel target is then 0 and fails its test.
      if (decide_now && f.decide > f.ip) jump(f.decide);
      if (cancel && f.cancel > f.ip) jump(f.cancel);
      if (skip && f.skip > f.ip) jump(f.skip);
    }
  }
  return 0;
}

}  // namespace

int vm_run_cycle() {
  vm_clock_tick();
  if (int r = run_slices()) return r;
  if (int r = settle_ending_threads()) return r;
  if (!vm_clock_frozen()) {
    if (int r = frame_messages_commands()) return r;
  }
  if (int r = hand_out_presses()) return r;
  // While frozen the next cycle starts at once.
  if (vm_clock_frozen()) return 0;
  vm_pending_get().watch_refresh();
  int ms = vm_sleep_time();
  if (ms > 0) host::sleep_ms(static_cast<uint32_t>(ms));
  return 0;
}

int vm_run() {
  g_run.return_to_title = 0;
  for (;;) {
    if (int r = vm_run_cycle()) return r;
  }
}

int vm_run_until_idle(int max_cycles) {
  int cycles = 0;
  while (cycles < max_cycles && vm_thread_count() > 0) {
    // Counted before it runs, so a cycle that asks to leave is included in the result.
    ++cycles;
    if (vm_run_cycle()) break;
  }
  return cycles;
}

int32_t vm_frame_counter() { return g_run.frame_counter; }
int vm_draw_request_get() { return g_run.draw_request; }
void vm_draw_request_set(int flag) { g_run.draw_request = flag; }
void vm_return_to_title_set() { g_run.return_to_title = 1; }

// Leaves g_run alone: the frame counter and the stored divisor survive this reset, unlike
// scheduler_reset.
void vm_run_state_reset() {
  vm_detail::clock_reset();  // the engine step restarts the script clock too
  input_enable();
  input_cursor_show();
  vm_hooks_get().run_state_reset();
}

void vm_detail::scheduler_reset() {
  vm_detail::clock_reset();
  g_run = run_state{};
}

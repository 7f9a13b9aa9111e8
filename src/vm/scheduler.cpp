#include "vm/scheduler.h"

#include "host/system.h"
#include "vm/interpreter.h"
#include "vm/thread.h"

namespace {

int32_t g_now = 0;

void restart_or_destroy(vm_thread* t, bool* main_ended) {
  if (t->restart) {
    // The slot above the top becomes the new dummy; frame 0 starts the restart above it.
    int32_t top = t->frames[t->depth].sp;
    if (static_cast<size_t>(top) + 9 >= t->stack.size()) t->stack.resize(t->stack.size() + 256);
    vm_value& d = t->stack[static_cast<size_t>(top)];
    d = vm_value{};
    d.type = VM_INT;
    d.scope = VM_LOCAL;
    for (auto& f : t->frames) f = vm_frame{};
    t->frames[0].base = t->frames[0].sp = top + 1;
    t->frames[0].ip = t->restart;
    t->depth = 0;
    t->restart = 0;
    t->state = VM_THREAD_RESTARTED;
    return;
  }
  if (t->id == 0) *main_ended = true;
  vm_thread_destroy(t);
}

// The end-of-cycle step for threads that are no longer plainly running.
int settle_threads() {
  if (!vm_thread_end_orphans()) return 0;
  bool main_ended = false;
  auto snap = vm_thread_snapshot();
  if (snap.empty()) return 5;
  for (const auto& ref : snap) {
    vm_thread* t = vm_thread_resolve(ref);
    if (!t) continue;
    switch (t->state) {
      case VM_THREAD_DESTROY:
        if (t->id == 0) main_ended = true;
        vm_thread_destroy(t);
        break;
      case VM_THREAD_END_REQUESTED: {
        if (t->id == 0) main_ended = true;
        bool any = false;
        for (int32_t d = 0; d <= t->depth; ++d) {
          vm_frame& f = t->frames[d];
          if (f.exit) {
            f.ip = f.exit;
            f.exit = 0;
            f.wait_deadline = 0;
            f.wait_stamp = 0;
            any = true;
          } else {
            f.ip = 0;
          }
        }
        if (any) t->state = VM_THREAD_EXITING;
        else restart_or_destroy(t, &main_ended);
        break;
      }
      case VM_THREAD_EXITED:
        restart_or_destroy(t, &main_ended);
        break;
      default:
        break;
    }
  }
  if (main_ended) {
    auto again = vm_thread_snapshot();
    if (again.empty()) return 5;
    for (const auto& ref : again)
      if (vm_thread* t = vm_thread_resolve(ref); t && t->state == VM_THREAD_RUNNING) t->state = VM_THREAD_END_REQUESTED;
  }
  return 0;
}

}  // namespace

int32_t vm_time_now() { return g_now; }
int32_t vm_time_live() { return static_cast<int32_t>(host::clock_ms()); }

int vm_run_cycle() {
  g_now = vm_time_live();
  auto snap = vm_thread_snapshot();
  if (snap.empty()) return 5;
  for (const auto& ref : snap) {
    vm_thread* t = vm_thread_resolve(ref);
    if (!t) continue;
    vm_thread_switch(t);
    vm_status = 0;
    vm_execute();
    if (vm_thread_resolve(ref) && t->state < 0) {
      bool main = t->id == 0;
      vm_thread_destroy(t);
      if (main) vm_status = 5;
    }
    if (vm_status == 2 || vm_status == 5) return vm_status;
  }
  return settle_threads();
}

int vm_run_until_idle(int max_cycles) {
  int n = 0;
  while (n < max_cycles && vm_thread_count() > 0) {
    ++n;
    if (vm_run_cycle() != 0) break;
  }
  return n;
}

void vm_scheduler_reset() { g_now = 0; }

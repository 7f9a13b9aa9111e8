/*
 * Lets scripts end threads, start children, set a restart point and leave the script or the
 * program. Ending a thread here only changes its state, and leaving the script also passes 4 to
 * vm_status_set; the handler itself still returns normally. Results go through one helper that
 * pushes an int and returns 0, which the dispatcher takes as a finished call. Only the program end
 * tears things down at once.
 */
#include "vm/builtins_thread.h"

#include <string>

#include "host/system.h"
#include "vm/builtin_args.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/object_builtins.h"
#include "vm/vm_hooks.h"

namespace {

// Each snapshot reference is resolved again, so a thread that has gone is skipped. The caller is
// included if it is running; other states are left alone.
void end_running_threads() {
  for (const vm_thread_ref& r : vm_thread_snapshot())
    if (vm_thread* t = vm_thread_resolve(r); t && t->state == VM_THREAD_RUNNING) t->state = VM_THREAD_END_REQUESTED;
}

int result(int32_t value) {
  vm_push_int(value);
  return 0;
}

}  // namespace

int bi_thread_end(int argc, int) {
  vm_thread* current = vm_thread_current();
  int32_t id = argc >= 1 ? bi_int(argc, 1) : current->id;
  if (id == 0) {
    vm_script_error("thread(0)の終了には$system_end()を使用してください");
    return result(0);
  }
  vm_thread* target = vm_thread_by_id(id);
  if (target == current) vm_status_set(4);
  // A running target is asked to end. If the thread names itself again when no longer running, it
  // goes on to DESTROY; another thread in that position keeps its state, and an unknown id changes
  // nothing.
  if (target) {
    if (target->state == VM_THREAD_RUNNING) target->state = VM_THREAD_END_REQUESTED;
    else if (target == current) target->state = VM_THREAD_DESTROY;
  }
  return result(0);
}

int bi_thread_is_alive(int argc, int) { return result(vm_thread_by_id(bi_int(argc, 1)) ? 1 : 0); }

// As thread_begin, with the caller as the new thread's parent: it is asked to end when the
// caller ends or disappears.
int bi_thread_begin_child(int argc, int) {
  if (argc < 1) {
    vm_script_error("thread_begin_child : 引数が足りません");
    return result(0);
  }
  vm_thread* caller = vm_thread_current();
  vm_thread* child = vm_thread_start(static_cast<uint32_t>(bi_int(argc, 1)), argc);
  child->parent = caller;
  // A child that is not running after its start is reported as 0.
  return result(child->state == VM_THREAD_RUNNING ? child->id : 0);
}

int bi_thread_restart_at(int argc, int) {
  uint32_t target = vm_function_find(static_cast<uint32_t>(bi_int(argc, 1)));
  vm_thread_current()->restart = target;
  return result(0);
}

// With -1 only the sound hook is called and the script goes on; 0 ends the threads without the
// hook; 1 does both.
int bi_exit(int argc, int) {
  int32_t n = argc >= 1 ? bi_int(argc, 1) : 0;
  if (n != 0) vm_hooks_get().sound_reset_skip_once();
  if (n < 0) return result(0);
  end_running_threads();
  vm_status_set(4);
  return result(0);
}

int bi_script_next(int argc, int) {
  std::string name = bi_text(argc, 1);
  vm_hooks& h = vm_hooks_get();
  h.next_script_set(name.c_str());
  h.load_object_check(name.c_str());
  end_running_threads();
  vm_status_set(4);
  return result(0);
}

// Nothing of the script machine is used after this: the process ends here.
int bi_system_end(int, int) {
  // Pushed before the teardown, while the stack can still be used.
  vm_push_int(0);
  vm_hooks& h = vm_hooks_get();
  h.exec_out();
  vm_object_free_all();
  h.settings_save_at_exit();
  h.cleanup_screen();
  h.post_quit(0);
  host::exit_process(0);
}

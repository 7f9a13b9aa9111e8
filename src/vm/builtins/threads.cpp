// Builtins that end and inspect script threads, start child threads, give a thread a restart
// point, restart the game and end the program. They act through the thread states; the
// scheduler carries out the ends and restarts at the end of the cycle.
#include <string>

#include "host/system.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/window.h"
#include "vm/builtins/libraries.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/pending.h"
#include "vm/vm_hooks.h"

namespace {

void end_running_threads() {
  for (const vm_thread_ref& r : vm_thread_snapshot())
    if (vm_thread* t = vm_thread_resolve(r); t && t->state == VM_THREAD_RUNNING)
      t->state = VM_THREAD_END_REQUESTED;
}

int result(int32_t value) {
  vm_push_int(value);
  return 0;
}

// Without an id the current thread ends.
int bi_thread_end(const vm_call& c) {
  vm_thread* current = vm_thread_current();
  int32_t id = c.passed(1) ? c.int_arg(1) : current->id;
  if (id == 0) {
    vm_script_error("thread(0)の終了には$system_end()を使用してください");
    return result(0);
  }
  vm_thread* target = vm_thread_by_id(id);
  if (target == current) vm_status_set(4);
  if (target) {
    if (target->state == VM_THREAD_RUNNING)
      target->state = VM_THREAD_END_REQUESTED;
    else if (target == current)
      target->state = VM_THREAD_DESTROY;
  }
  return result(0);
}

int bi_thread_is_alive(const vm_call& c) { return result(vm_thread_by_id(c.int_arg(1)) ? 1 : 0); }

// As thread_begin, with the caller as the new thread's parent: it is asked to end when the
// caller ends or disappears.
int bi_thread_begin_child(const vm_call& c) {
  if (c.argc < 1) {
    vm_script_error("thread_begin_child : 引数が足りません");
    return result(0);
  }
  vm_thread* caller = vm_thread_current();
  vm_thread* child = vm_thread_start(static_cast<uint32_t>(c.int_arg(1)), c.argc);
  child->parent = caller;
  return result(child->state == VM_THREAD_RUNNING ? child->id : 0);
}

int bi_thread_restart_at(const vm_call& c) {
  uint32_t target = vm_function_find(static_cast<uint32_t>(c.int_arg(1)));
  vm_thread_current()->restart = target;
  return result(0);
}

int bi_exit(const vm_call& c) {
  int32_t n = c.int_arg(1);
  if (n != 0) vm_hooks_get().sound_reset_skip_once();
  if (n < 0) return result(0);
  end_running_threads();
  vm_status_set(4);
  return result(0);
}

int bi_script_next(const vm_call& c) {
  std::string name(c.text_arg(1));
  cfg_next_script_set(name.c_str());
  vm_pending_get().load_object_check(name.c_str());
  end_running_threads();
  vm_status_set(4);
  return result(0);
}

// Nothing of the script machine is used after this: the process ends here.
int bi_system_end(const vm_call&) {
  vm_push_int(0);
  vm_hooks_get().exec_out();
  vm_object_free_all();
  cfg_save_at_exit();
  win_cleanup_screen();
  host::post_quit_message(0);
  host::exit_process(0);
}

constexpr vm_builtin kTable[] = {
    {"thread_end", 0x4EF903F3, VM_BUILTIN_RETRYABLE, "|i", bi_thread_end},
    {"thread_is_alive", 0x9FB53FBE, VM_BUILTIN_REGULAR, "i", bi_thread_is_alive},
    {"thread_begin_child", 0xAE497F1A, VM_BUILTIN_RETRYABLE, "i|v*", bi_thread_begin_child},
    {"thread_restart_at", 0x461EA516, VM_BUILTIN_REGULAR, "i", bi_thread_restart_at},
    {"exit", 0x3704C919, VM_BUILTIN_REGULAR, "|i", bi_exit},
    {"script_next", 0x32530606, VM_BUILTIN_REGULAR, "s", bi_script_next},
    {"system_end", 0x8D8FB32E, VM_BUILTIN_REGULAR, "", bi_system_end},
};

}  // namespace

std::span<const vm_builtin> vm_lib_threads() { return kTable; }

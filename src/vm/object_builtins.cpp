/*
 * Implements the builtins that enter another object, restart the current thread in different code
 * or start a new thread. The call family shares enter_object, which hands the remaining arguments
 * to a new frame and then chooses its ip. The exec family lifts the arguments off the stack,
 * resets the thread and pushes them back for frame 0. On the stack argument 1 is on top and the
 * last argument is lowest, and the code that a builtin enters finds an argument count above its
 * arguments.
 */
#include "vm/object_builtins.h"

#include <string>
#include <vector>

#include "platform/hash.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/value.h"

namespace {

std::string text_arg(int k) {
  vm_value* v = vm_arg(k);
  return v->type == VM_STRING && v->s ? std::string(vm_string_view(v->s)) : std::string();
}

// By text, the key is the CRC-32 of the string; otherwise it is the raw 32 bits of an int or
// float, without conversion.
uint32_t key_arg(int k, bool by_text) {
  if (by_text) return crc32_string(text_arg(k).c_str());
  vm_value* v = vm_arg(k);
  return v->type == VM_INT || v->type == VM_FLOAT ? v->bits : 0;
}

// Too few arguments: the call yields an int 0 in place of its arguments.
int finish_short(const char* name, int argc, int discard) {
  vm_script_error("%s : 引数が足りません", name);
  vm_frame* f = vm_frame_current();
  vm_push_int(0);
  // sp is read after the push, so the range covers the argc arguments and the new 0.
  vm_stack_discard(f->sp - 1 - argc, f->sp, discard);
  return 0;
}

// call, load_library, call_sub, call_sub_str: the callee's result replaces all the arguments.
int enter_object(const char* what, int argc, int discard, bool sub, bool by_text, bool report_no_entry) {
  int consumed = sub ? 2 : 1;
  if (argc < consumed) return finish_short(what, argc, discard);
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  int32_t base = f->sp - argc;
  // Name and key are copied out first, because the pops below give up the arguments they come
  // from.
  std::string name = text_arg(1);
  uint32_t key = sub ? key_arg(2, by_text) : 0;
  for (int i = 0; i < consumed; ++i) vm_pop();
  f->discard = discard;
  vm_push_int(argc - consumed);
  vm_frame_push(t);
  // The caller's sp drops below all arguments, while the callee keeps those left. For call_sub
  // with argc = 4 and sp = 12, base is 8: two pops give 10, the count makes 11, and the caller
  // resumes at 8.
  t->frames[t->depth - 1].sp = base;
  vm_object_run_load_hook(name.c_str());
  vm_object* obj = vm_object_load(name.c_str());
  vm_frame* callee = vm_frame_current();
  uint32_t ip = obj->entry >= 0 ? vm_object_position(obj, static_cast<uint32_t>(obj->entry)) : 0;
  if (sub) {
    // A key found nowhere is already reported by the lookup, so only the branch without a key has
    // its own report.
    ip = vm_function_find_in(obj, key);
  } else if (!ip && report_no_entry) {
    vm_script_error("[%s]実行関数が設定されていません。", name.c_str());
  }
  if (!ip) vm_push_int(0);  // nothing to run: the callee returns an int 0 at once
  callee->ip = ip;
  return 0;
}

// exec and exec_func: the arguments after the first, taken off the stack in their order.
std::vector<vm_value> take_rest(int argc) {
  vm_frame* f = vm_frame_current();
  vm_thread* t = vm_thread_current();
  std::vector<vm_value> rest;
  int32_t base = f->sp - argc;
  for (int32_t i = base; i < f->sp - 1; ++i) rest.push_back(t->stack[static_cast<size_t>(i)]);
  vm_pop();           // the first argument
  f->sp = base;       // the rest moved out without a release
  return rest;
}

// Frame 0's base is set above the count, so the arguments lie just below it. Status 1 then stops
// vm_execute until the next cycle.
void push_rest(std::vector<vm_value>& rest) {
  vm_thread* t = vm_thread_current();
  for (auto& v : rest) vm_push(v);
  vm_push_int(static_cast<int32_t>(rest.size()));
  t->frames[0].base = t->frames[0].sp;
  vm_status = 1;
}

}  // namespace

// The flags are sub, by_text and report_no_entry: load_library stays silent when the object has no
// entry, while call reports it.
int bi_call(int argc, int discard) { return enter_object("call", argc, discard, false, false, true); }
int bi_load_library(int argc, int discard) { return enter_object("load_library", argc, discard, false, false, false); }
int bi_call_sub(int argc, int discard) { return enter_object("call_sub", argc, discard, true, false, false); }
int bi_call_sub_str(int argc, int discard) { return enter_object("call_sub_str", argc, discard, true, true, false); }

int bi_exec(int argc, int discard) {
  if (argc < 1) return finish_short("exec", argc, discard);
  std::string name = text_arg(1);
  // The arguments must leave the stack before vm_object_exec resets the thread.
  std::vector<vm_value> rest = take_rest(argc);
  vm_object_run_load_hook(name.c_str());
  vm_object_exec(name.c_str());
  push_rest(rest);
  return 0;
}

int bi_exec_func(int argc, int discard) {
  if (argc < 1) return finish_short("exec_func", argc, discard);
  // Resolved before the reset, because the lookup starts from the object of the frame still
  // running.
  uint32_t pos = vm_function_find(key_arg(1, false));
  std::vector<vm_value> rest = take_rest(argc);
  vm_thread* t = vm_thread_current();
  vm_thread_reset(t);
  t->frames[0].ip = pos;
  push_rest(rest);
  return 0;
}

vm_thread* vm_thread_start(uint32_t key, int argc) {
  uint32_t pos = vm_function_find(key);
  std::vector<vm_value> args;
  vm_thread* caller = vm_thread_current();
  vm_frame* f = vm_frame_current();
  for (int32_t i = f->sp - argc; i < f->sp - 1; ++i) {
    vm_value v;
    vm_value_copy(&v, &caller->stack[static_cast<size_t>(i)]);
    args.push_back(v);
  }
  vm_thread* nt = vm_thread_create(-1);
  nt->frames[0].ip = pos;
  vm_thread_switch(nt);
  for (auto& v : args) vm_push(v);
  vm_push_int(static_cast<int32_t>(args.size()));
  nt->frames[0].base = nt->frames[0].sp;
  vm_thread_switch(caller);
  return nt;
}

int bi_thread_begin(int argc, int discard) {
  if (argc < 1) {
    vm_script_error("thread_begin : 引数が足りません");
    vm_push_int(0);
    return 0;
  }
  vm_thread* nt = vm_thread_start(key_arg(1, false), argc);
  // vm_thread_start has switched back to the caller, so the result lands on the caller's stack:
  // the thread's id, or 0 if it is not running.
  vm_push_int(nt->state == VM_THREAD_RUNNING ? nt->id : 0);
  return 0;
}

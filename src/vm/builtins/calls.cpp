// Builtins that call into objects, restart the thread in an object or function, and start
// threads. All but thread_begin manage the stack themselves.
#include <string>
#include <vector>

#include "platform/hash.h"
#include "vm/builtins/libraries.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/pending.h"
#include "vm/vm_hooks.h"

namespace {

uint32_t key_arg(const vm_call& c, int k, bool by_text) {
  if (by_text) return crc32_string(std::string(c.text_arg(k)).c_str());
  return static_cast<uint32_t>(c.int_arg(k));
}

// Too few arguments: the call yields an int 0 in place of its arguments.
int finish_short(const char* name, const vm_call& c) {
  vm_script_error("%s : 引数が足りません", name);
  vm_frame* f = vm_frame_current();
  vm_push_int(0);
  vm_stack_discard(f->sp - 1 - c.argc, f->sp, c.discard);
  return 0;
}

// call, load_library, call_sub, call_sub_str: the callee's result replaces all the arguments.
int enter_object(const char* what, const vm_call& c, bool sub, bool by_text, bool report_no_entry) {
  int consumed = sub ? 2 : 1;
  if (c.argc < consumed) return finish_short(what, c);
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  int32_t base = f->sp - c.argc;
  std::string name(c.text_arg(1));
  uint32_t key = sub ? key_arg(c, 2, by_text) : 0;
  for (int i = 0; i < consumed; ++i) vm_pop();
  f->discard = c.discard;
  vm_push_int(c.argc - consumed);
  vm_frame_push(t);
  t->frames[t->depth - 1].sp = base;
  vm_pending_get().load_object_check(name.c_str());
  vm_object* obj = vm_object_load(name.c_str());
  vm_frame* callee = vm_frame_current();
  uint32_t ip = obj->entry >= 0 ? vm_object_position(obj, static_cast<uint32_t>(obj->entry)) : 0;
  if (sub) {
    ip = vm_function_find_in(obj, key);
  } else if (!ip && report_no_entry) {
    vm_script_error("[%s]実行関数が設定されていません。", name.c_str());
  }
  if (!ip) vm_push_int(0);  // nothing to run: the callee returns an int 0 at once
  callee->ip = ip;
  return 0;
}

// exec and exec_func: the arguments after the first, taken off the stack in their order.
std::vector<vm_value> take_rest(const vm_call& c) {
  vm_frame* f = vm_frame_current();
  vm_thread* t = vm_thread_current();
  std::vector<vm_value> rest;
  int32_t base = f->sp - c.argc;
  for (int32_t i = base; i < f->sp - 1; ++i) rest.push_back(t->stack[static_cast<size_t>(i)]);
  vm_pop();      // the first argument
  f->sp = base;  // the rest moved out without a release
  return rest;
}

void push_rest(std::vector<vm_value>& rest) {
  vm_thread* t = vm_thread_current();
  for (auto& v : rest) vm_push(v);
  vm_push_int(static_cast<int32_t>(rest.size()));
  t->frames[0].base = t->frames[0].sp;
  vm_status = 1;
}

int bi_call(const vm_call& c) { return enter_object("call", c, false, false, true); }
int bi_load_library(const vm_call& c) {
  return enter_object("load_library", c, false, false, false);
}
int bi_call_sub(const vm_call& c) { return enter_object("call_sub", c, true, false, false); }
int bi_call_sub_str(const vm_call& c) { return enter_object("call_sub_str", c, true, true, false); }

int bi_exec(const vm_call& c) {
  if (c.argc < 1) return finish_short("exec", c);
  std::string name(c.text_arg(1));
  std::vector<vm_value> rest = take_rest(c);
  vm_pending_get().load_object_check(name.c_str());
  vm_object_exec(name.c_str());
  push_rest(rest);
  return 0;
}

int bi_exec_func(const vm_call& c) {
  if (c.argc < 1) return finish_short("exec_func", c);
  uint32_t pos = vm_function_find(key_arg(c, 1, false));
  std::vector<vm_value> rest = take_rest(c);
  vm_thread* t = vm_thread_current();
  vm_thread_reset(t);
  t->frames[0].ip = pos;
  push_rest(rest);
  return 0;
}

int bi_thread_begin(const vm_call& c) {
  if (c.argc < 1) {
    vm_script_error("thread_begin : 引数が足りません");
    vm_push_int(0);
    return 0;
  }
  vm_thread* nt = vm_thread_start(key_arg(c, 1, false), c.argc);
  vm_push_int(nt->state == VM_THREAD_RUNNING ? nt->id : 0);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"call", 0xCD00D280, VM_BUILTIN_STACK, "s|v*", bi_call},
    {"load_library", 0x10DB0A43, VM_BUILTIN_STACK, "s|v*", bi_load_library},
    {"call_sub", 0x9627DDC3, VM_BUILTIN_STACK, "si|v*", bi_call_sub},
    {"call_sub_str", 0xEDEFB0B0, VM_BUILTIN_STACK, "ss|v*", bi_call_sub_str},
    {"exec", 0x718EF651, VM_BUILTIN_STACK, "s|v*", bi_exec},
    {"exec_func", 0x1E24E1B6, VM_BUILTIN_STACK, "i|v*", bi_exec_func},
    {"thread_begin", 0xF2F9DAA8, VM_BUILTIN_RETRYABLE, "i|v*", bi_thread_begin},
};

}  // namespace

std::span<const vm_builtin> vm_lib_calls() { return kTable; }

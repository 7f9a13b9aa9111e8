// Script threads, their call frames and value stacks, and the process-wide thread list.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/value.h"

constexpr int vm_max_frames = 256;

// One call frame: twenty 32-bit words. Code positions are 32-bit numbers (see vm/code.h).
struct vm_frame {
  uint32_t ip;      // next instruction; 0: return as soon as this frame runs
  int32_t base;     // stack index of the first local
  int32_t sp;       // stack index one past the top value
  int32_t discard;  // 1 while the call made by this frame drops its result
  int32_t line;     // source line of the last line instruction
  uint32_t decide;  // handler targets (0 none)
  uint32_t cancel;
  uint32_t skip;
  uint32_t forward;
  uint32_t exit;
  int32_t click[7];       // click-area state, owned by the click-area builtins
  int32_t readmark;       // read-mark cache: 0 not looked up, -1 none, else the record's index + 1
  int32_t wait_deadline;  // 0 none, -1 until the thread's state changes
  int32_t wait_stamp;
};
static_assert(sizeof(vm_frame) == 20 * 4);

enum : int32_t {
  VM_THREAD_RUNNING = 0,
  VM_THREAD_END_REQUESTED = 1,
  VM_THREAD_EXITING = 2,
  VM_THREAD_EXITED = 3,
  VM_THREAD_RESTARTED = 4,
  VM_THREAD_DESTROY = -1,
};

struct vm_thread {
  int32_t depth;
  int32_t id;
  vm_var_table vars;
  vm_thread* parent;
  vm_thread* prev;
  vm_thread* next;
  std::vector<vm_value> stack;  // size() is the stack capacity
  vm_frame frames[vm_max_frames];
  void* font_stack;   // owned by the text styles
  void* click_areas;  // owned by the click areas
  uint32_t restart;   // code position of the one restart after the end (0 none)
  int32_t state;
  uint32_t pending_decide, pending_cancel, pending_skip;
  int32_t click_origin_x, click_origin_y;
  uint64_t serial;  // never reused: tells a thread from a later one at the same address
};

namespace vm_detail {
extern vm_thread* current;
void stack_grow(vm_thread* t);
}  // namespace vm_detail

// The current thread and frame.
inline vm_thread* vm_thread_current() { return vm_detail::current; }
inline vm_frame* vm_frame_current() {
  vm_thread* t = vm_detail::current;
  return t ? &t->frames[t->depth] : nullptr;
}

// Stack of the current thread and frame.
// Stores the record at the top (the caller's reference moves onto the stack).
inline void vm_push(const vm_value& v) {
  vm_thread* t = vm_detail::current;
  vm_frame* f = &t->frames[t->depth];
  vm_value_move(&t->stack[static_cast<size_t>(f->sp)], &v);
  // The stack keeps 8 free slots above its top.
  if (static_cast<size_t>(++f->sp) + 8 >= t->stack.size()) vm_detail::stack_grow(t);
}
inline void vm_push_int(int32_t v) {
  vm_thread* t = vm_detail::current;
  vm_frame* f = &t->frames[t->depth];
  // The key word of the slot is left as it was.
  vm_value_put_number(&t->stack[static_cast<size_t>(f->sp)], VM_INT, static_cast<uint32_t>(v));
  if (static_cast<size_t>(++f->sp) + 8 >= t->stack.size()) vm_detail::stack_grow(t);
}
void vm_push_float(float v);
void vm_push_float_bits(uint32_t bits);
void vm_push_string(const char* text);
void vm_push_string_view(std::string_view text);
void vm_pop();
// The record k - 1 places below the top of the current frame's stack, not checked against any
// count: for instructions that take operands off the stack (the console's control text).
vm_value* vm_arg(int k);
// Releases slots from..to-1 (discard 1) or from..to-2 and moves to-1 to from (discard 0).
void vm_stack_discard(int32_t from, int32_t to, int32_t discard);
// Grows the current thread's stack when the top comes within 8 slots of its end.
void vm_stack_reserve();

// Threads.
vm_thread* vm_thread_create(int32_t id);
void vm_thread_reset(vm_thread* t);
void vm_thread_destroy(vm_thread* t);
vm_thread* vm_thread_switch(vm_thread* t);
vm_thread* vm_thread_exists(vm_thread* t);
vm_thread* vm_thread_by_id(int32_t id);
vm_thread* vm_thread_first();
int vm_thread_count();
void vm_frame_push(vm_thread* t);
int vm_thread_end_orphans();
int vm_sleep_time();

// A snapshot entry: the thread and its serial, so a later thread at the same address is told
// apart. vm_thread_resolve gives the thread while it is still in the list, else nullptr.
struct vm_thread_ref {
  vm_thread* thread;
  uint64_t serial;
};
std::vector<vm_thread_ref> vm_thread_snapshot();
vm_thread* vm_thread_resolve(const vm_thread_ref& r);

// Called by vm_thread_reset for the thread's font stack, click areas and event handlers. The
// owners add theirs whenever they give a thread something to free.
using vm_thread_hook = void (*)(vm_thread*);
void vm_thread_add_reset_hook(vm_thread_hook fn);

// Destroys every thread (the engine reset and shutdown). The id counter, its seed and its
// wrapped flag are the process's and stay, so ids never repeat across runs of the scripts.
void vm_threads_destroy_all();
// A fresh process (vm_reset_all): every thread destroyed, the id counter and the reset hooks
// forgotten.
void vm_threads_reset();
// Tests: sets the id counter and its wrapped flag.
void vm_thread_id_counter_set(uint32_t next, bool wrapped);

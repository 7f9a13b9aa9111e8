/*
 * Keeps the script threads in one doubly linked list and works on the value stack of whichever
 * thread vm_thread_switch made current. The nested calls of a thread share its single stack:
 * vm_frame_push starts a callee where its caller's values end, and pushes and pops move only the
 * top frame's sp. Apart from vm_stack_reserve, the stack functions need a current thread.
 * Destroying a thread goes through vm_thread_reset, which releases its values and runs the hooks,
 * before the thread is unlinked and freed.
 */
#include "vm/thread.h"
#include "vm/pending.h"
#include "vm/thread_testing.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/system.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "vm/clock.h"
#include "vm/vm_hooks.h"

namespace {

// The thread list, newest first, and what its resets call.
struct thread_list {
  vm_thread* head = nullptr;
  vm_thread* tail = nullptr;
  int count = 0;
  std::vector<vm_thread_hook> reset_hooks;
};

// The next-id counter: seeded at the first drawn id, then counting up and wrapping.
struct id_counter {
  uint32_t next = 0;
  bool seeded = false;
  bool wrapped = false;
};

thread_list g_list;
id_counter g_ids;
// Never reset: a serial tells a thread from a later one at the same address.
uint64_t g_serial = 0;

// Slot 0 of every stack: a dummy int 0 that no pop ever reaches.
vm_value dummy_value() {
  vm_value v{};
  v.type = VM_INT;
  v.scope = VM_LOCAL;
  return v;
}

// Pushes write to slot sp before they check for room, so free slots must already exist. A stack of
// 1024 slots grows to 1280 once sp reaches 1016. Growing can move the storage, so a vm_value
// pointer taken earlier must not be used after a push.
void grow_if_needed(vm_thread* t, int32_t sp) {
  if (static_cast<int64_t>(sp) >= static_cast<int64_t>(t->stack.size()) - 8)
    t->stack.resize(t->stack.size() + 256);
}

void zero_frames(vm_thread* t) {
  std::memset(t->frames, 0, sizeof t->frames);
  t->frames[0].base = 1;
  t->frames[0].sp = 1;
}

uint32_t draw_id() {
  if (!g_ids.seeded) {
    g_ids.seeded = true;
    // A remainder of 3 starts the ids at 196608; a remainder of 0 would start them at 0, so 1 is
    // used instead.
    g_ids.next = static_cast<uint32_t>(rand_next() % 16386) * 65536u;  // the one shared generator
    if (g_ids.next == 0) g_ids.next = 1;
  }
  // -2, -1 and 0 are never drawn; after the wrap, ids still in use are passed over.
  for (uint64_t tries = 0; tries < 0x100000000ull; ++tries) {
    uint32_t id = g_ids.next++;
    // The last id before the wrap is 0xFFFFFFFD (-3). Drawing it puts the counter back to 1, and
    // from then on candidates are looked up in the thread list.
    if (g_ids.next == 0xFFFFFFFEu) {
      g_ids.next = 1;
      g_ids.wrapped = true;
    }
    if (!g_ids.wrapped || !vm_thread_by_id(static_cast<int32_t>(id))) return id;
  }
  return 1;
}

}  // namespace

namespace vm_detail {
vm_thread* current = nullptr;
void stack_grow(vm_thread* t) { t->stack.resize(t->stack.size() + 256); }
}  // namespace vm_detail

vm_value* vm_top() {
  vm_frame* f = vm_frame_current();
  return &vm_detail::current->stack[static_cast<size_t>(f->sp - 1)];
}

// With sp at 5, k = 1 gives slot 4 (the top) and k = 3 gives slot 2; a k beyond the bottom gives
// slot 0.
vm_value* vm_arg(int k) {
  vm_frame* f = vm_frame_current();
  int32_t i = f->sp - k;
  if (i < 0) i = 0;
  return &vm_detail::current->stack[static_cast<size_t>(i)];
}

void vm_push_float_bits(uint32_t bits) {
  vm_frame* f = vm_frame_current();
  vm_value_put_number(&vm_detail::current->stack[static_cast<size_t>(f->sp)], VM_FLOAT, bits);
  ++f->sp;
  grow_if_needed(vm_detail::current, f->sp);
}

void vm_push_float(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  vm_push_float_bits(bits);
}

// The new string's reference passes to the stack through vm_push, so it is not released here.
void vm_push_string_view(std::string_view text) {
  vm_value v{};
  v.type = VM_STRING;
  v.scope = VM_LOCAL;
  v.s = vm_string_new(text);
  vm_push(v);
}

void vm_push_string(const char* text) {
  vm_push_string_view(text ? std::string_view(text) : std::string_view());
}

void vm_pop() {
  vm_frame* f = vm_frame_current();
  if (f->sp <= 1) return;  // slot 0 is never popped
  --f->sp;
  vm_value_release(&vm_detail::current->stack[static_cast<size_t>(f->sp)]);
}

// With from 10 and to 14, discard 1 releases 10 to 13 and leaves sp at 10; discard 0 releases 10
// to 12, moves 13 into 10 and leaves sp at 11.
void vm_stack_discard(int32_t from, int32_t to, int32_t discard) {
  vm_frame* f = vm_frame_current();
  auto& st = vm_detail::current->stack;
  if (from < 1) from = 1;
  if (to > static_cast<int32_t>(st.size())) to = static_cast<int32_t>(st.size());
  if (discard || to <= from) {
    for (int32_t i = from; i < to; ++i) vm_value_release(&st[static_cast<size_t>(i)]);
    f->sp = from;
    if (!discard) {
      // Nothing to move: the result is an int 0 so the stack stays consistent.
      vm_push_int(0);
    }
    return;
  }
  for (int32_t i = from; i < to - 1; ++i) vm_value_release(&st[static_cast<size_t>(i)]);
  vm_value_move(&st[static_cast<size_t>(from)], &st[static_cast<size_t>(to - 1)]);
  f->sp = from + 1;
}

void vm_stack_reserve() {
  if (vm_detail::current) grow_if_needed(vm_detail::current, vm_frame_current()->sp);
}

vm_thread* vm_thread_create(int32_t id) {
  auto* t = new vm_thread{};
  t->id = id == -1 ? static_cast<int32_t>(draw_id()) : id;
  t->serial = ++g_serial;
  t->stack.resize(1024);
  t->stack[0] = dummy_value();
  zero_frames(t);
  t->next = g_list.head;
  if (g_list.head) g_list.head->prev = t;
  g_list.head = t;
  if (!g_list.tail) g_list.tail = t;
  ++g_list.count;
  return t;
}

void vm_thread_reset(vm_thread* t) {
  // The deepest frame's sp also covers the values of its callers, which lie below it on the same
  // stack.
  int32_t sp = t->frames[t->depth].sp;
  if (sp > static_cast<int32_t>(t->stack.size())) sp = static_cast<int32_t>(t->stack.size());
  for (int32_t i = 0; i < sp; ++i) vm_value_release(&t->stack[static_cast<size_t>(i)]);
  // Hooks still see the old depth and frames, but the stack values are already released.
  for (auto fn : g_list.reset_hooks) fn(t);
  t->depth = 0;
  t->state = VM_THREAD_RUNNING;
  zero_frames(t);
  t->stack[0] = dummy_value();
}

void vm_thread_destroy(vm_thread* t) {
  // Only addresses are compared, so a null or already freed pointer is ignored, unless a newer
  // thread now occupies that address.
  if (!vm_thread_exists(t)) return;
  vm_thread_reset(t);
  vm_var_table_clear(&t->vars);
  if (t->prev)
    t->prev->next = t->next;
  else
    g_list.head = t->next;
  if (t->next)
    t->next->prev = t->prev;
  else
    g_list.tail = t->prev;
  --g_list.count;
  // Clearing the link keeps children from holding a freed parent; vm_thread_end_orphans then
  // passes them over.
  for (vm_thread* o = g_list.head; o; o = o->next)
    if (o->parent == t) o->parent = nullptr;
  if (vm_detail::current == t) vm_detail::current = nullptr;
  delete t;
}

vm_thread* vm_thread_switch(vm_thread* t) {
  vm_thread* prev = vm_detail::current;
  vm_detail::current = t;
  return prev;
}

vm_thread* vm_thread_exists(vm_thread* t) {
  for (vm_thread* o = g_list.head; o; o = o->next)
    if (o == t) return t;
  return nullptr;
}

vm_thread* vm_thread_by_id(int32_t id) {
  for (vm_thread* o = g_list.head; o; o = o->next)
    if (o->id == id) return o;
  return nullptr;
}

vm_thread* vm_thread_first() { return g_list.head; }
int vm_thread_count() { return g_list.count; }

void vm_frame_push(vm_thread* t) {
  // The deepest usable frame index is 255; a push from there ends the process instead of writing
  // past the array.
  if (t->depth + 1 >= vm_max_frames) {
    win_error_box("%s", "スタックオーバーフロー : ネストが深すぎます");
    host::exit_process(-1);
  }
  vm_frame& caller = t->frames[t->depth];
  vm_frame& f = t->frames[t->depth + 1];
  std::memset(&f, 0, sizeof f);
  f.sp = caller.sp;
  f.base = caller.sp;
  f.ip = caller.ip;
  f.line = caller.line;
  ++t->depth;
}

// The walk is newest first, so a chain can take several calls: if A has ended, its newer child B
// is marked now, and B's newer child C on the next call.
int vm_thread_end_orphans() {
  int any = 0;
  for (vm_thread* t = g_list.head; t; t = t->next) {
    if (t->state == VM_THREAD_RUNNING && t->parent &&
        (!vm_thread_exists(t->parent) || t->parent->state != VM_THREAD_RUNNING)) {
      t->parent = nullptr;
      t->state = VM_THREAD_END_REQUESTED;
    }
    if (t->state != VM_THREAD_RUNNING) any = 1;
  }
  return any;
}

int vm_sleep_time() {
  if (vm_pending_get().text_skip_now()) return 0;
  int32_t best = 1;
  int32_t live = vm_time_live();
  for (vm_thread* t = g_list.head; t; t = t->next) {
    int32_t d = t->frames[t->depth].wait_deadline;
    if (d == 0) return 0;
    if (d == -1) continue;
    // Unsigned subtraction keeps the difference right when the clock wraps: deadline 5 at time
    // 0xFFFFFFFB leaves 10. As best starts at 1, the result is 0 or 1.
    int32_t left = static_cast<int32_t>(static_cast<uint32_t>(d) - static_cast<uint32_t>(live));
    if (left < best) best = left;
  }
  return best < 0 ? 0 : best;
}

std::vector<vm_thread_ref> vm_thread_snapshot() {
  std::vector<vm_thread_ref> out;
  out.reserve(static_cast<size_t>(g_list.count));
  for (vm_thread* t = g_list.head; t; t = t->next) out.push_back({t, t->serial});
  return out;
}

// r.thread is compared but never read through, since it may already be freed.
vm_thread* vm_thread_resolve(const vm_thread_ref& r) {
  for (vm_thread* o = g_list.head; o; o = o->next)
    if (o == r.thread && o->serial == r.serial) return o;
  return nullptr;
}

void vm_thread_add_reset_hook(vm_thread_hook fn) {
  for (auto h : g_list.reset_hooks)
    if (h == fn) return;
  g_list.reset_hooks.push_back(fn);
}

void vm_threads_destroy_all() {
  while (g_list.head) vm_thread_destroy(g_list.head);
  vm_detail::current = nullptr;
  g_list.head = g_list.tail = nullptr;
  g_list.count = 0;
}

void vm_threads_reset() {
  // Destruction must come first, because it still calls the hooks that the next line forgets.
  vm_threads_destroy_all();
  g_list = thread_list{};
  g_ids = id_counter{};
}

void vm_thread_id_counter_set(uint32_t next, bool wrapped) {
  // Marked as seeded so that the next draw does not replace the given value.
  g_ids.seeded = true;
  g_ids.next = next;
  g_ids.wrapped = wrapped;
}

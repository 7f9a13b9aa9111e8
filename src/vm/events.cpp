#include "vm/events.h"
#include "vm/reset_parts.h"

#include <algorithm>

#include "vm/thread.h"

namespace {

struct event_list {
  std::vector<vm_event_handler> handlers;  // head first
  int locked = 0;
};

event_list g_events;

template <class Pred>
void erase_if_unlocked(Pred pred) {
  if (g_events.locked) return;
  std::erase_if(g_events.handlers, pred);
}

}  // namespace

void vm_event_lock(int flag) { g_events.locked = flag; }

int vm_event_locked() { return g_events.locked; }

void vm_event_protect_all() {
  for (vm_event_handler& h : g_events.handlers) h.is_protected = 1;
}

void vm_event_sweep() {
  erase_if_unlocked([](const vm_event_handler& h) { return !h.is_protected; });
}

void vm_event_clear_all() {
  for (vm_event_handler& h : g_events.handlers) h.is_protected = 0;
  erase_if_unlocked([](const vm_event_handler&) { return true; });
}

void vm_event_remove_thread(int32_t thread_id) {
  erase_if_unlocked(
      [&](const vm_event_handler& h) { return !h.is_protected && h.owner == thread_id; });
}

void vm_event_add(int32_t owner, uint32_t key, uint32_t target, bool at_head) {
  // A thread's reset (and its destruction) takes its unprotected handlers with it.
  vm_thread_add_reset_hook([](vm_thread* t) { vm_event_remove_thread(t->id); });
  vm_event_handler h{owner, 0, key, target};
  if (at_head)
    g_events.handlers.insert(g_events.handlers.begin(), h);
  else
    g_events.handlers.push_back(h);
}

void vm_event_release(int32_t owner, uint32_t key, uint32_t target) {
  erase_if_unlocked([&](const vm_event_handler& h) {
    return !h.is_protected && h.owner == owner && h.key == key && h.target == target;
  });
}

namespace {

// Opens the handler's frame on a thread with copies of the values (lowest first, argument 1 on
// top) and their count, so that it runs like a call the thread made where it stands.
void start_handler(vm_thread* on, uint32_t target, const std::vector<vm_value>& values) {
  vm_thread* previous = vm_thread_switch(on);
  vm_frame_current()->discard = 1;
  vm_frame_push(on);
  for (const vm_value& v : values) {
    vm_value copy;
    vm_value_copy(&copy, &v);
    vm_push(copy);
  }
  vm_push_int(static_cast<int32_t>(values.size()));
  vm_frame* f = vm_frame_current();
  f->base = f->sp;
  f->ip = target;
  vm_thread_switch(previous);
}

// Takes the n values off the current stack without touching their references.
std::vector<vm_value> take_values(int n) {
  std::vector<vm_value> values;
  vm_thread* t = vm_thread_current();
  if (!t || n <= 0) return values;
  vm_frame* f = vm_frame_current();
  int32_t from = f->sp - n;
  if (from < 1) from = 1;  // slot 0 is the stack's dummy and never leaves it
  values.assign(t->stack.begin() + from, t->stack.begin() + f->sp);
  f->sp = from;
  return values;
}

void release_values(std::vector<vm_value>* values) {
  for (vm_value& v : *values) vm_value_release(&v);
  values->clear();
}

}  // namespace

void vm_event_fire(uint32_t key, int n, int push_result) {
  std::vector<vm_value> values = take_values(n);
  if (push_result && vm_thread_current()) vm_push_int(0);
  for (size_t i = 0; i < g_events.handlers.size();) {
    vm_event_handler h = g_events.handlers[i];
    if (h.key != key) {
      ++i;
      continue;
    }
    if (vm_thread* owner = vm_thread_by_id(h.owner)) {
      start_handler(owner, h.target, values);
      ++i;
    } else if (!g_events.locked && !h.is_protected) {
      g_events.handlers.erase(g_events.handlers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  release_values(&values);
}

void vm_event_fire_on(uint32_t key, int32_t thread_id, int n, int push_result) {
  std::vector<vm_value> values = take_values(n);
  if (push_result && vm_thread_current()) vm_push_int(0);
  if (vm_thread* on = vm_thread_by_id(thread_id)) {
    // Tail to head: each frame lies above the one before, so they run in registration order.
    for (size_t i = g_events.handlers.size(); i-- > 0;)
      if (g_events.handlers[i].key == key) start_handler(on, g_events.handlers[i].target, values);
  }
  release_values(&values);
}

const std::vector<vm_event_handler>& vm_event_handlers() { return g_events.handlers; }

void vm_detail::event_reset() { g_events = event_list{}; }

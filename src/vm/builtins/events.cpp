// Event builtins: handlers hooked and released by name, events raised by name.
#include <string>

#include "platform/hash.h"
#include "vm/builtins/libraries.h"
#include "vm/events.h"
#include "vm/object.h"

namespace {

uint32_t name_key(const vm_call& c, int k) {
  return crc32_string(std::string(c.text_arg(k)).c_str());
}

void hook(const vm_call& c, bool at_head) {
  uint32_t key = name_key(c, 1);
  uint32_t target = vm_function_find(static_cast<uint32_t>(c.int_arg(2)));
  vm_event_add(vm_thread_current()->id, key, target, at_head);
  vm_push_int(0);
}

int bi_event_hook(const vm_call& c) {
  hook(c, false);
  return 0;
}

int bi_event_hook_first(const vm_call& c) {
  hook(c, true);
  return 0;
}

int bi_event_release(const vm_call& c) {
  uint32_t key = name_key(c, 1);
  uint32_t target = vm_function_find(static_cast<uint32_t>(c.int_arg(2)));
  vm_event_release(vm_thread_current()->id, key, target);
  vm_push_int(0);
  return 0;
}

// Stack-managing: the leading arguments are popped, the rest become the event's values, and
// the keep form leaves an int 0 where the arguments were.
int bi_event_raise(const vm_call& c) {
  if (c.argc < 1) {
    if (!c.discard) vm_push_int(0);
    return 0;
  }
  uint32_t key = name_key(c, 1);
  vm_pop();
  vm_event_fire(key, c.argc - 1, !c.discard);
  return 0;
}

int bi_event_raise_thread(const vm_call& c) {
  if (c.argc < 2) {
    // Too short to name an event: the arguments go and the form's result is left.
    for (int i = 0; i < c.argc; ++i) vm_pop();
    if (!c.discard) vm_push_int(0);
    return 0;
  }
  int32_t id = c.int_arg(1);
  uint32_t key = name_key(c, 2);
  vm_pop();
  vm_pop();
  if (id == -1) id = vm_thread_current()->id;
  vm_event_fire_on(key, id, c.argc - 2, !c.discard);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"event_hook", 0x078A756E, VM_BUILTIN_REGULAR, "si", bi_event_hook},
    {"event_hook_first", 0x1295BBDA, VM_BUILTIN_REGULAR, "si", bi_event_hook_first},
    {"event_release", 0xA93C9856, VM_BUILTIN_REGULAR, "si", bi_event_release},
    {"event_raise", 0x76EE6C90, VM_BUILTIN_STACK, "s|v*", bi_event_raise},
    {"event_raise_thread", 0x29F1AC40, VM_BUILTIN_STACK, "is|v*", bi_event_raise_thread},
};

}  // namespace

std::span<const vm_builtin> vm_lib_events() { return kTable; }

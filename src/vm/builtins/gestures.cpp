// Mouse-gesture builtins: tracking on and off, the two buttons' callbacks, and the poll that
// turns what happened since the last one into callbacks (platform/gesture.h).
#include "platform/gesture.h"
#include "vm/builtins/libraries.h"
#include "vm/object.h"

namespace {

int bi_mouse_track_begin(const vm_call& c) {
  mouse_track_begin(c.int_arg(1), c.int_arg(2), c.int_arg(3));
  vm_push_int(0);
  return 0;
}
int bi_mouse_track_end(const vm_call&) {
  mouse_track_end();
  vm_push_int(0);
  return 0;
}
// Missing callbacks are 0.
void set_handlers(bool left, const vm_call& c) {
  int32_t keys[GESTURE_SLOTS];
  for (int i = 0; i < GESTURE_SLOTS; ++i) keys[i] = c.int_arg(i + 1);
  mouse_track_handlers(left, keys, GESTURE_SLOTS);
}
int bi_mouse_left_handlers(const vm_call& c) {
  set_handlers(true, c);
  vm_push_int(0);
  return 0;
}
int bi_mouse_right_handlers(const vm_call& c) {
  set_handlers(false, c);
  vm_push_int(0);
  return 0;
}
// Stack-managing: the poll first completes its own call, then enters its callbacks.
int bi_mouse_track_poll(const vm_call& c) {
  vm_stack_complete(c, 0);
  vm_callbacks_clear();
  mouse_track_poll(vm_callback_defer);
  vm_callbacks_enter();
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"bi_mouse_track_begin", 0xa909a32a, VM_BUILTIN_REGULAR, "|iii", bi_mouse_track_begin},
    {"bi_mouse_track_end", 0xaf6571ab, VM_BUILTIN_REGULAR, "", bi_mouse_track_end},
    {"bi_mouse_left_handlers", 0x163c0878, VM_BUILTIN_REGULAR, "|iiiiiii", bi_mouse_left_handlers},
    {"bi_mouse_right_handlers", 0xd215e29a, VM_BUILTIN_REGULAR, "|iiiiiii",
     bi_mouse_right_handlers},
    {"bi_mouse_track_poll", 0xad0f8767, VM_BUILTIN_STACK, "", bi_mouse_track_poll},
};

}  // namespace

std::span<const vm_builtin> vm_lib_gestures() { return kTable; }

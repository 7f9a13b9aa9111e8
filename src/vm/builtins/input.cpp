// Builtins of the input state, the pointer and the joystick settings, and the dispatcher's
// input waits and polls.
#include "platform/input.h"
#include "platform/config.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "vm/builtins/libraries.h"
#include "vm/clock.h"

namespace {

// A wait's retry is due when its deadline is reached, by the script clock's one wrapping
// comparison (a deadline more than 12 hours ahead counts as passed).
bool wait_due(const vm_frame* f) {
  // A deadline of 0 means that no wait has begun, so a first attempt is due at once.
  return f->wait_deadline == 0 || vm_time_reached(f->wait_deadline);
}

// Retried next cycle: the deadline is now + 1, wrapping like every script time.
void wait_next_cycle(vm_frame* f, int32_t now) {
  // The sum is unsigned because a signed one would overflow at 2147483647; here it wraps to the
  // lowest negative time.
  f->wait_deadline = vm_deadline_at(static_cast<int32_t>(static_cast<uint32_t>(now) + 1u));
}

// Each press is taken as it is read, so a second call reports only newer ones. All three are asked
// for on every call, so none is left behind for a later one.
int page_and_extra_bits() {
  int bits = 0;
  if (input_key_press_take(KEY_PGUP)) bits |= 8;
  if (input_key_press_take(KEY_PGDN)) bits |= 16;
  if (input_key_press_take(KEY_EXTRA)) bits |= 32;
  return bits;
}

// Uses bits 1, 2 and 4, which page_and_extra_bits leaves free, so the two can be joined with OR.
// Reading does not clear the flags; pending_clear does that.
int pending_bits(const vm_thread* t) {
  return (t->pending_decide ? 1 : 0) | (t->pending_cancel ? 2 : 0) | (t->pending_skip ? 4 : 0);
}

void pending_clear(vm_thread* t) { t->pending_decide = t->pending_cancel = t->pending_skip = 0; }

int result(int32_t value) {
  vm_push_int(value);
  return 0;
}

int bi_mouse_get_x(const vm_call&) { return result(input_mouse_x()); }
int bi_mouse_get_y(const vm_call&) { return result(input_mouse_y()); }
// Reports keys held at this moment and takes no press away. Decide and page down held together
// give 1 + 16 = 17; the extra key has no bit here, unlike in input_wait and input_poll.
int bi_input_bits(const vm_call&) {
  int bits = (input_key_is_down(KEY_DECIDE) ? 1 : 0) | (input_key_is_down(KEY_CANCEL) ? 2 : 0) |
             (input_key_is_down(KEY_SKIP) ? 4 : 0) | (input_key_is_down(KEY_PGUP) ? 8 : 0) |
             (input_key_is_down(KEY_PGDN) ? 16 : 0);
  return result(bits);
}
int bi_key_press_count(const vm_call&) { return result(input_state_get().presses); }
int bi_async_key_state(const vm_call& c) {
  int vk = c.int_arg(1);
  // The key code is clamped to 0..127 before the lookup, so 200 is asked as 127 and -5 as 0.
  if (vk < 0) vk = 0;
  if (vk > 127) vk = 127;
  return result(input_async_key_state(vk));
}
int bi_capslock_get(const vm_call&) { return result(input_capslock_get()); }
int bi_capslock_set(const vm_call& c) {
  input_capslock_force(c.int_arg(1) != 0);
  return result(0);
}
// Gives 1 to the caller that takes the lock and 0 while it is already held. Only input_reset in
// this table releases it.
int bi_key_lock(const vm_call&) {
  input_state& s = input_state_get();
  int was = s.key_lock;
  s.key_lock = 1;
  return result(was ? 0 : 1);
}
int bi_input_reset(const vm_call&) {
  input_state_get().key_lock = 0;
  input_reset();
  return result(0);
}
// The result is the argument as given, not the setting read back.
int bi_joyuse_set(const vm_call& c) {
  int n = c.int_arg(1);
  cfg_joyuse_set(n);
  return result(n);
}
int bi_joyuse_get(const vm_call&) { return result(cfg_joyuse_get()); }
int bi_set_joy(const vm_call& c) {
  int layout = c.int_arg(1);
  joy_set_mode(layout);
  return result(layout);
}

// Ends with the bits of whatever was pressed, so the result is never 0. Without a press it sets a
// deadline one millisecond ahead and returns 1 to be retried.
int bi_input_wait(const vm_call&) {
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  int bits;
  if (f->wait_deadline == 0) {
    // Page and extra presses made before the call do not count; the first attempt sees only
    // the presses the scheduler has handed to the thread.
    page_and_extra_bits();
    bits = pending_bits(t);
  } else {
    // Too early a retry leaves before any press is taken, so nothing is lost between attempts.
    if (!wait_due(f)) return 1;
    bits = page_and_extra_bits() | pending_bits(t);
  }
  if (bits == 0) {
    wait_next_cycle(f, now);
    return 1;
  }
  // The reported flags are cleared so that the next wait does not answer to the same press again.
  pending_clear(t);
  f->wait_deadline = 0;
  return result(bits);
}

// Never waits, and gives 0 when nothing was pressed. Page and extra presses are used up by the
// call, while the thread's decide, cancel and skip flags stay set for a later input_wait.
int bi_input_poll(const vm_call&) {
  return result(page_and_extra_bits() | pending_bits(vm_thread_current()));
}

// Waits until decide, cancel, skip and extra are all up; the page keys do not hold it. With none
// of them down it finishes on the first attempt.
int bi_input_release_wait(const vm_call&) {
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  if (!wait_due(f)) return 1;
  if (input_key_is_down(KEY_DECIDE) || input_key_is_down(KEY_CANCEL) ||
      input_key_is_down(KEY_SKIP) || input_key_is_down(KEY_EXTRA)) {
    wait_next_cycle(f, now);
    return 1;
  }
  // Presses handed to the thread before the release are dropped, so an input_wait that follows
  // does not end on them.
  pending_clear(t);
  f->wait_deadline = 0;
  return result(0);
}

int bi_mouse_enable(const vm_call&) {
  input_enable();
  win_menu_state_update();
  return result(0);
}
int bi_mouse_disable(const vm_call&) {
  // Read before the change, since the result tells whether the call made a difference: 0 if input
  // was already disabled, -1 if it was enabled until now.
  int was = input_state_get().disabled;
  input_disable();
  win_menu_state_update();
  return result(was ? 0 : -1);
}
int bi_mouse_move(const vm_call& c) {
  input_mouse_pos_set(c.int_arg(1), c.int_arg(2));
  return result(0);
}
int bi_mouse_pos_set(const vm_call& c) {
  input_mouse_pos_set_logical(c.int_arg(1), c.int_arg(2));
  return result(0);
}
int bi_mouse_in_window(const vm_call&) { return result(input_mouse_in_client()); }
int bi_cursor_show(const vm_call& c) {
  // The earlier state is the result, so it must be read before showing or hiding; a script can
  // pass it back later to restore the cursor.
  int before = input_cursor_is_shown();
  if (c.int_arg(1) != 0) {
    input_cursor_show();
  } else {
    input_cursor_hide();
  }
  return result(before);
}

// Only the two waits are retryable, as they alone return 1 and keep their progress in the frame's
// wait_deadline.
constexpr vm_builtin kTable[] = {
    // The input state, the pointer and the joystick settings.
    {"bi_mouse_get_x", 0xefd49bc9, VM_BUILTIN_REGULAR, "", bi_mouse_get_x},
    {"bi_mouse_get_y", 0x72db7abf, VM_BUILTIN_REGULAR, "", bi_mouse_get_y},
    {"bi_input_bits", 0x2075c300, VM_BUILTIN_REGULAR, "", bi_input_bits},
    {"bi_key_press_count", 0xf65aa4c0, VM_BUILTIN_REGULAR, "", bi_key_press_count},
    {"bi_async_key_state", 0xd34e9b28, VM_BUILTIN_REGULAR, "i", bi_async_key_state},
    {"bi_capslock_get", 0x929a367d, VM_BUILTIN_REGULAR, "", bi_capslock_get},
    {"bi_capslock_set", 0x125cfbdb, VM_BUILTIN_REGULAR, "i", bi_capslock_set},
    {"bi_key_lock", 0xd5999d46, VM_BUILTIN_REGULAR, "", bi_key_lock},
    {"bi_input_reset", 0x05b1a6e8, VM_BUILTIN_REGULAR, "", bi_input_reset},
    {"bi_joyuse_set", 0xf9d94e91, VM_BUILTIN_REGULAR, "i", bi_joyuse_set},
    {"bi_joyuse_get", 0xb1681699, VM_BUILTIN_REGULAR, "", bi_joyuse_get},
    {"set_joy", 0xca30043a, VM_BUILTIN_REGULAR, "i", bi_set_joy},
    // The dispatcher's input waits, polls and pointer control.
    {"input_wait", 0x008ACBC0, VM_BUILTIN_RETRYABLE, "", bi_input_wait},
    {"input_poll", 0x892E9B20, VM_BUILTIN_REGULAR, "", bi_input_poll},
    {"input_release_wait", 0x1204D7E8, VM_BUILTIN_RETRYABLE, "", bi_input_release_wait},
    {"mouse_enable", 0x44BC7555, VM_BUILTIN_REGULAR, "", bi_mouse_enable},
    {"mouse_disable", 0x60085FA4, VM_BUILTIN_REGULAR, "", bi_mouse_disable},
    {"mouse_move", 0xD4590BD3, VM_BUILTIN_REGULAR, "ii", bi_mouse_move},
    {"mouse_pos_set", 0xB84C9953, VM_BUILTIN_REGULAR, "ii", bi_mouse_pos_set},
    {"mouse_in_window", 0x3670B283, VM_BUILTIN_REGULAR, "", bi_mouse_in_window},
    {"cursor_show", 0xAB13BE44, VM_BUILTIN_REGULAR, "i", bi_cursor_show},
};

}  // namespace

std::span<const vm_builtin> vm_lib_input() { return kTable; }

// Builtins of the input state, the pointer, click areas, mouse gestures and the joystick
// settings, and the dispatcher's input waits and polls.
#include "vm/input_builtins.h"

#include <cstring>
#include <vector>

#include "platform/click_area.h"
#include "platform/config.h"
#include "platform/gesture.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/window.h"
#include "vm/builtin_args.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"

namespace {


// Enters a script callback: its values pushed so that the first listed is argument 1.
void enter_callback(int32_t key, const int32_t* args, int n) {
  // Pushed from last to first: for args {a, b}, b goes down first and a ends on top, where
  // argument 1 is read.
  for (int i = n - 1; i >= 0; --i) vm_push_int(args[i]);
  vm_call_function(static_cast<uint32_t>(key), n);
}

// Callbacks a poll asks for, entered once the poll has finished with the thread's records.
struct recorded_call {
  int32_t key;
  int32_t args[5];
  int n;
};
// The list is shared because record_call gets no context argument. A poll clears it before
// recording, and enter_recorded empties it.
std::vector<recorded_call>& recorded_calls() {
  static std::vector<recorded_call> calls;
  return calls;
}
// Copies the values, so the caller's array need not outlive the call. At most five are kept: an n
// of 7 is stored as 5, and the callback is entered with that count.
void record_call(int32_t key, const int32_t* args, int n) {
  recorded_call c{key, {}, n > 5 ? 5 : n};
  for (int i = 0; i < c.n; ++i) c.args[i] = args[i];
  recorded_calls().push_back(c);
}
void enter_recorded() {
  std::vector<recorded_call> calls;
  // The swap empties the shared list before a callback is entered, so the loop runs over a list
  // nothing else can change.
  calls.swap(recorded_calls());
  for (const recorded_call& c : calls) enter_callback(c.key, c.args, c.n);
}

// A builtin that enters callbacks first completes its own call.
void complete_call(int argc, int discard) {
  // With sp 7 and argc 2, base is 5; after the push, the range handed over is 5 to 8: both
  // arguments and the int 0 result.
  vm_frame* f = vm_frame_current();
  int32_t base = f->sp - argc;
  vm_push_int(0);
  vm_stack_discard(base, vm_frame_current()->sp, discard);
}

// The thread owns its list through an untyped pointer, hence the cast before delete. Clearing the
// pointer lets areas_of make a new list after a reset.
void free_areas(vm_thread* t) {
  delete static_cast<click_area_list*>(t->click_areas);
  t->click_areas = nullptr;
}

click_area_list* areas_of(vm_thread* t) {
  if (t->click_areas == nullptr) {
    // The thread's reset frees its areas (the table keeps one entry per hook).
    vm_thread_add_reset_hook(free_areas);
    t->click_areas = new click_area_list();
  }
  return static_cast<click_area_list*>(t->click_areas);
}

// words is a copy of the frame's click state and is lost unless area_end writes it back. view
// mostly points into the thread, so changes made through those pointers land there directly.
struct area_context {
  vm_thread* t;
  click_area_frame words;
  click_area_thread view;
};

area_context area_begin() {
  area_context c{};
  c.t = vm_thread_current();
  // The words are copied as raw bytes both ways, so the two layouts must be of the same size.
  static_assert(sizeof(c.words) == sizeof(vm_frame{}.click));
  std::memcpy(&c.words, vm_frame_current()->click, sizeof c.words);
  c.view = {areas_of(c.t), &c.t->click_origin_x, &c.t->click_origin_y, c.t->depth,
            &c.t->pending_decide, &c.t->pending_cancel, &c.t->pending_skip};
  return c;
}

void area_end(area_context& c, vm_frame* f) { std::memcpy(f->click, &c.words, sizeof c.words); }

// A wait's retry is due when its deadline has passed; one more than 12 hours ahead counts as
// passed (a clock that went back).
bool wait_due(const vm_frame* f, int32_t now) {
  int32_t d = f->wait_deadline;
  if (d == 0) return true;
  // Widened to 64 bits because the difference of two 32-bit times can overflow. A deadline of 1001
  // is not due at 1000 (ahead 1) and is due at 1001 (ahead 0).
  int64_t ahead = int64_t(d) - now;
  return ahead <= 0 || ahead > 43200000;
}

// Tests each key separately, so one call collects all three presses: page up with the extra key
// gives 8 + 32 = 40. The values start above the 1, 2 and 4 of pending_bits, so both sets can be
// combined.
int page_and_extra_bits() {
  int bits = 0;
  if (input_key_press_take(KEY_PGUP)) bits |= 8;
  if (input_key_press_take(KEY_PGDN)) bits |= 16;
  if (input_key_press_take(KEY_EXTRA)) bits |= 32;
  return bits;
}

int pending_bits(const vm_thread* t) {
  return (t->pending_decide ? 1 : 0) | (t->pending_cancel ? 2 : 0) | (t->pending_skip ? 4 : 0);
}

void pending_clear(vm_thread* t) { t->pending_decide = t->pending_cancel = t->pending_skip = 0; }

}  // namespace

// Unless it is a wait that has to be tried again, a handler here leaves one int result and returns
// 0. An unfinished wait returns 1 and pushes nothing.
int bi_mouse_get_x(int, int) {
  vm_push_int(input_mouse_x());
  return 0;
}
int bi_mouse_get_y(int, int) {
  vm_push_int(input_mouse_y());
  return 0;
}
// Reports keys held down now, not presses, so reading it uses nothing up. Decide with page down
// gives 1 + 16 = 17; the extra key has no bit here.
int bi_input_bits(int, int) {
  int bits = (input_key_is_down(KEY_DECIDE) ? 1 : 0) | (input_key_is_down(KEY_CANCEL) ? 2 : 0) |
             (input_key_is_down(KEY_SKIP) ? 4 : 0) | (input_key_is_down(KEY_PGUP) ? 8 : 0) |
             (input_key_is_down(KEY_PGDN) ? 16 : 0);
  vm_push_int(bits);
  return 0;
}
int bi_key_press_count(int, int) {
  vm_push_int(input_state_get().presses);
  return 0;
}
int bi_async_key_state(int argc, int) {
  int vk = bi_int(argc, 1);
  // Keeps the key code in 0 to 127: -5 becomes 0 and 200 becomes 127.
  if (vk < 0) vk = 0;
  if (vk > 127) vk = 127;
  vm_push_int(input_async_key_state(vk));
  return 0;
}
int bi_capslock_get(int, int) {
  vm_push_int(input_capslock_get());
  return 0;
}
int bi_capslock_set(int argc, int) {
  input_capslock_force(bi_int(argc, 1) != 0);
  vm_push_int(0);
  return 0;
}
// Gives 1 when this call set the lock and 0 when it was already set. bi_input_reset releases it.
int bi_key_lock(int, int) {
  input_state& s = input_state_get();
  int was = s.key_lock;
  s.key_lock = 1;
  vm_push_int(was ? 0 : 1);
  return 0;
}
int bi_input_reset(int, int) {
  input_state_get().key_lock = 0;
  input_reset();
  vm_push_int(0);
  return 0;
}
int bi_joyuse_set(int argc, int) {
  int n = bi_int(argc, 1);
  cfg_joyuse_set(n);
  vm_push_int(n);
  return 0;
}
int bi_joyuse_get(int, int) {
  vm_push_int(cfg_joyuse_get());
  return 0;
}
int bi_set_joy(int argc, int) {
  int layout = bi_int(argc, 1);
  joy_set_mode(layout);
  vm_push_int(layout);
  return 0;
}

int bi_area_add(int argc, int) {
  area_context c = area_begin();
  area_add(c.view, c.words, bi_int(argc, 1), bi_int(argc, 2), bi_int(argc, 3), bi_int(argc, 4),
           bi_int(argc, 5), bi_int(argc, 6), bi_int(argc, 7), bi_int(argc, 8), bi_int(argc, 9));
  area_end(c, vm_frame_current());
  vm_push_int(0);
  return 0;
}
// The origin belongs to the thread, not the frame; area_begin passes its address on to later area
// calls.
int bi_area_origin(int argc, int) {
  vm_thread* t = vm_thread_current();
  t->click_origin_x = bi_int(argc, 1);
  t->click_origin_y = bi_int(argc, 2);
  vm_push_int(0);
  return 0;
}
int bi_area_handlers(int argc, int) {
  area_context c = area_begin();
  area_handlers(c.words, bi_int(argc, 1), bi_int(argc, 2), bi_int(argc, 3), bi_int(argc, 4));
  area_end(c, vm_frame_current());
  vm_push_int(0);
  return 0;
}
int bi_area_clear(int, int) {
  area_context c = area_begin();
  area_clear(c.view, c.words);
  area_end(c, vm_frame_current());
  vm_push_int(0);
  return 0;
}
int bi_area_poll(int argc, int discard) {
  // The call's own arguments and result must be settled first, since callbacks push their values
  // on top of this stack.
  complete_call(argc, discard);
  vm_frame* f = vm_frame_current();
  area_context c = area_begin();
  recorded_calls().clear();
  area_poll(c.view, c.words, record_call);
  // The frame's words are stored before the callback opens its frame above this one.
  area_end(c, f);
  enter_recorded();
  return 0;
}

int bi_mouse_track_begin(int argc, int) {
  mouse_track_begin(bi_int(argc, 1), bi_int(argc, 2), bi_int(argc, 3));
  vm_push_int(0);
  return 0;
}
int bi_mouse_track_end(int, int) {
  mouse_track_end();
  vm_push_int(0);
  return 0;
}
namespace {
void set_handlers(bool left, int argc) {
  // Slots without an argument stay 0, and arguments beyond GESTURE_SLOTS are ignored. Argument 1
  // fills slot 0.
  int32_t keys[GESTURE_SLOTS] = {};
  int n = argc < GESTURE_SLOTS ? argc : GESTURE_SLOTS;
  for (int i = 0; i < n; ++i) keys[i] = bi_int(argc, i + 1);
  mouse_track_handlers(left, keys, n);
}
}  // namespace
int bi_mouse_left_handlers(int argc, int) {
  set_handlers(true, argc);
  vm_push_int(0);
  return 0;
}
int bi_mouse_right_handlers(int argc, int) {
  set_handlers(false, argc);
  vm_push_int(0);
  return 0;
}
int bi_mouse_track_poll(int argc, int discard) {
  complete_call(argc, discard);
  recorded_calls().clear();
  mouse_track_poll(record_call);
  enter_recorded();
  return 0;
}

// The frame's wait_deadline carries the state between attempts: 0 marks the first one, anything
// else a retry. A retry before the deadline leaves at once without taking any press.
int bi_input_wait(int, int) {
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
    if (!wait_due(f, now)) return 1;
    bits = page_and_extra_bits() | pending_bits(t);
  }
  if (bits == 0) {
    f->wait_deadline = now + 1;
    // A clock value of -1 would give a deadline of 0, and the retry would then pass for a first
    // attempt and throw away page and extra presses.
    if (f->wait_deadline == 0) f->wait_deadline = 1;
    return 1;
  }
  pending_clear(t);
  // Back to 0, so that the next wait in this frame starts with a first attempt.
  f->wait_deadline = 0;
  vm_push_int(bits);
  return 0;
}

// Page and extra presses are taken by this read, but the thread's pending presses are only looked
// at, so they show up again until something clears them.
int bi_input_poll(int, int) {
  vm_push_int(page_and_extra_bits() | pending_bits(vm_thread_current()));
  return 0;
}

// Holds the script until decide, cancel, skip and extra are all up; the page keys do not count.
int bi_input_release_wait(int, int) {
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  int32_t now = vm_time_now();
  if (!wait_due(f, now)) return 1;
  if (input_key_is_down(KEY_DECIDE) || input_key_is_down(KEY_CANCEL) || input_key_is_down(KEY_SKIP) ||
      input_key_is_down(KEY_EXTRA)) {
    f->wait_deadline = now + 1;
    if (f->wait_deadline == 0) f->wait_deadline = 1;
    return 1;
  }
  // Presses gathered while the keys were held are dropped, so they cannot answer a following
  // bi_input_wait.
  pending_clear(t);
  f->wait_deadline = 0;
  vm_push_int(0);
  return 0;
}

int bi_mouse_enable(int, int) {
  input_enable();
  win_menu_state_update();
  vm_push_int(0);
  return 0;
}
int bi_mouse_disable(int, int) {
  // Read before the change: the result is -1 when this call disabled the input and 0 when it was
  // disabled already.
  int was = input_state_get().disabled;
  input_disable();
  win_menu_state_update();
  vm_push_int(was ? 0 : -1);
  return 0;
}
int bi_mouse_move(int argc, int) {
  input_mouse_pos_set(bi_int(argc, 1), bi_int(argc, 2));
  vm_push_int(0);
  return 0;
}
int bi_mouse_pos_set(int argc, int) {
  input_mouse_pos_set_logical(bi_int(argc, 1), bi_int(argc, 2));
  vm_push_int(0);
  return 0;
}
int bi_mouse_in_window(int, int) {
  vm_push_int(input_mouse_in_client());
  return 0;
}
int bi_cursor_show(int argc, int) {
  // Taken before the change, so the script gets the earlier visibility and can restore it later.
  int before = input_cursor_is_shown();
  if (bi_int(argc, 1) != 0) {
    input_cursor_show();
  } else {
    input_cursor_hide();
  }
  vm_push_int(before);
  return 0;
}

/*
 * The window hook records presses, double clicks and releases in the current record, and
 * mouse_track_poll later compares that with the previous record and calls the script handlers. A
 * plain press stays undecided until time or distance makes it a click or a drag, so a click is
 * reported some time after the button went down. mouse_track_begin has to run first, and each poll
 * ends by copying the current record over the previous one. Pointer capture and confinement follow
 * the button messages, not the polls.
 */
#include "platform/gesture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/cursor.h"
#include "host/system.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/reset_parts.h"
#include "platform/upcalls.h"
#include "platform/window.h"

namespace {

gesture_state g_g;
bool g_exit_handler_added = false;

platform_upcalls& up() { return platform_upcalls_get(); }

// Signed difference, right across the wrap of the clock: now 5 and then 0xFFFFFFFB give 10.
int32_t elapsed(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then); }

void release_pointer() {
  host::cursor_release_capture();
  host::cursor_clip_release();
}

// A confined pointer must never outlive the engine, whichever way it ends.
void release_pointer_at_exit() { release_pointer(); }

void capture_and_confine() {
  HWND w = win_main_get();
  host::cursor_capture(w);
  int right = env_client_width() - 1;
  int bottom = env_client_height() - 1;
  host::cursor_clip_client(w, up().screen_to_client_x(0), up().screen_to_client_y(0),
                           up().screen_to_client_x(right), up().screen_to_client_y(bottom));
}

void button_press(gesture_button& b, bool dbl, int px, int py) {
  b.held = 1;
  b.press_x = px;
  b.press_y = py;
  if (dbl) {
    b.dbl = host::clock_ms();
    b.state = 1;
  } else {
    b.state = 0;
    b.drag_pending = host::clock_ms();
  }
  // Clearing both held flags makes the two releases that follow count for nothing but freeing the
  // pointer; the poll reports the chord instead.
  if (g_g.cur.left.held && g_g.cur.right.held) {
    host::cursor_release_capture();
    g_g.cur.chord = 1;
    g_g.cur.left.held = 0;
    g_g.cur.right.held = 0;
  }
}

void button_release(gesture_button& b) {
  // Comes before the held test: a chord has cleared held but left the pointer clipped, and this is
  // where the clip goes.
  release_pointer();
  if (!b.held) return;
  b.held = 0;
  if (b.state == 1) {
    b.drag_pending = 0;
  } else if (b.state == 2) {
    b.release = host::clock_ms();
    b.state = 0;
  }
}

void call(gesture_call_sink sink, int32_t key, std::initializer_list<int32_t> args) {
  if (key == 0) return;
  sink(key, args.begin(), static_cast<int>(args.size()));
}

void poll_button(gesture_call_sink sink, gesture_button& b, const gesture_button& before,
                 const int32_t* cb, int x, int y, uint32_t now) {
  // A press and release between two polls skips this call, but its click still comes through
  // drag_pending.
  if (b.held && !before.held) call(sink, cb[GESTURE_PRESS], {x, y});
  // A double click cancels the first press if that is still undecided. With 300 ms between the
  // presses and a poll just before the second, the click has already gone out and the double
  // follows it.
  if (b.dbl != 0) {
    call(sink, cb[GESTURE_DOUBLE], {x, y});
    b.drag_pending = 0;
    b.dbl = 0;
  } else if (b.drag_pending != 0 &&
             (std::max(std::abs(b.press_x - x), std::abs(b.press_y - y)) > 8 ||
              std::abs(elapsed(now, b.drag_pending)) > 250)) {
    if (b.held) {
      b.state = 2;
    } else {
      call(sink, cb[GESTURE_CLICK], {b.press_x, b.press_y});
    }
    b.drag_pending = 0;
  }
  if (b.state == 2) {
    if (before.state != 2) {
      call(sink, cb[GESTURE_DRAG_START], {b.press_x, b.press_y});
    } else {
      call(sink, cb[GESTURE_DRAG], {x, y});
    }
  }
  if (b.release != 0) {
    call(sink, cb[GESTURE_DRAG_END], {x, y});
    b.release = 0;
    b.state = 0;
  }
}

}  // namespace

gesture_state& gesture_state_get() { return g_g; }

void platform_detail::gesture_reset() {
  if (g_g.tracking) {
    win_hook_remove(mouse_track_hook);
    release_pointer();
  }
  std::memset(&g_g, 0, sizeof g_g);
  // The host's exit handlers go with the host's own reset: add the release again next time.
  g_exit_handler_added = false;
}

int mouse_track_hook(HWND, uint32_t msg, WPARAM, LPARAM lp) {
  int px = up().client_to_screen_x(GET_X_LPARAM(lp));
  int py = up().client_to_screen_y(GET_Y_LPARAM(lp));
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture first: button_press may find a chord and release the capture again.
      capture_and_confine();
      button_press(g_g.cur.left, msg == WM_LBUTTONDBLCLK, px, py);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      capture_and_confine();
      button_press(g_g.cur.right, msg == WM_RBUTTONDBLCLK, px, py);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      capture_and_confine();
      break;
    case WM_LBUTTONUP:
      button_release(g_g.cur.left);
      break;
    case WM_RBUTTONUP:
      button_release(g_g.cur.right);
      break;
    case WM_MBUTTONUP:
      release_pointer();
      break;
    case WM_MOUSEMOVE:
      break;
    case WM_KILLFOCUS:
      // Another window has the focus: the pointer must not stay trapped in ours.
      release_pointer();
      return 0;
    default:
      return 0;
  }
  if (!input_cursor_is_shown()) host::cursor_set(host::cursor_blank());
  return 0;
}

void mouse_track_begin(int32_t on_poll, int32_t on_move, int32_t on_trigger) {
  g_g.cb.on_poll = on_poll;
  g_g.cb.on_move = on_move;
  g_g.cb.on_trigger = on_trigger;
  std::memset(&g_g.cur, 0, sizeof g_g.cur);
  std::memset(&g_g.prev, 0, sizeof g_g.prev);
  g_g.cur.x = input_mouse_x();
  g_g.cur.y = input_mouse_y();
  // The offset makes the first poll see a move, so on_move is called even if the mouse is still.
  g_g.prev.x = g_g.cur.x - 999;
  g_g.prev.y = g_g.cur.y - 999;
  win_hook_add(mouse_track_hook);
  g_g.tracking = 1;
  if (!g_exit_handler_added) {
    host::add_exit_handler(release_pointer_at_exit);
    g_exit_handler_added = true;
  }
}

void mouse_track_end() {
  win_hook_remove(mouse_track_hook);
  g_g.tracking = 0;
  // With the hook gone, no button-up would free a pointer held at this moment.
  release_pointer();
}

void mouse_track_handlers(bool left, const int32_t* keys, int n) {
  int32_t* slots = left ? g_g.cb.left : g_g.cb.right;
  for (int i = 0; i < GESTURE_SLOTS; ++i) slots[i] = i < n ? keys[i] : 0;
}

void mouse_track_poll(gesture_call_sink sink) {
  int cx = 0, cy = 0;
  host::cursor_pos_client(win_main_get(), &cx, &cy);
  int x = up().client_to_screen_x(cx);
  int y = up().client_to_screen_y(cy);
  uint32_t now = host::clock_ms();
  g_g.cur.x = x;
  g_g.cur.y = y;

  // Without a handler the presses are not taken and stay for other readers. KEY_PGUP with
  // KEY_EXTRA gives bits 5.
  if (g_g.cb.on_trigger != 0) {
    int bits = 0;
    if (input_key_press_take(KEY_PGUP)) bits |= 1;
    if (input_key_press_take(KEY_PGDN)) bits |= 2;
    if (input_key_press_take(KEY_EXTRA)) bits |= 4;
    if (bits != 0) call(sink, g_g.cb.on_trigger, {x, y, bits});
  }

  // Only a button that was dragging at the last poll gets the chord call, and both calls carry the
  // left button's press position. Clearing the record drops clicks and releases still pending.
  if (g_g.cur.chord) {
    int px = g_g.prev.left.press_x;
    int py = g_g.prev.left.press_y;
    if (g_g.prev.left.state == 2) call(sink, g_g.cb.left[GESTURE_CHORD], {px, py});
    if (g_g.prev.right.state == 2) call(sink, g_g.cb.right[GESTURE_CHORD], {px, py});
    std::memset(&g_g.cur, 0, sizeof g_g.cur);
  } else {
    poll_button(sink, g_g.cur.left, g_g.prev.left, g_g.cb.left, x, y, now);
    poll_button(sink, g_g.cur.right, g_g.prev.right, g_g.cb.right, x, y, now);
  }

  int lh = g_g.cur.left.held, rh = g_g.cur.right.held;
  if (x != g_g.prev.x || y != g_g.prev.y) call(sink, g_g.cb.on_move, {x, y, lh, rh});
  call(sink, g_g.cb.on_poll, {x, y, lh, rh});
  g_g.prev = g_g.cur;
}

// Mouse gestures: a second window hook follows the buttons (with capture and confinement of
// the pointer to the image while a button is held) and a poll turns what happened since the
// last poll into script callbacks.
#pragma once

#include <cstdint>

#include "host/window.h"

struct gesture_button {
  int32_t held;
  int32_t press_x, press_y;
  uint32_t drag_pending;  // host time of the last plain press, until click or drag is decided
  uint32_t dbl;           // host time of a double click not yet reported
  uint32_t release;       // host time of a release after a drag, not yet reported
  int32_t state;          // 0, 1 after a double click, 2 dragging
};

struct gesture_record {
  gesture_button left, right;
  int32_t x, y;
  int32_t chord;
};

// Callback slots of one button, in the order the handler builtins set them.
enum : int {
  GESTURE_PRESS,
  GESTURE_CLICK,
  GESTURE_DOUBLE,
  GESTURE_DRAG_START,
  GESTURE_DRAG,
  GESTURE_DRAG_END,
  GESTURE_CHORD,
  GESTURE_SLOTS
};

struct gesture_callbacks {
  int32_t on_poll, on_move, on_trigger;
  int32_t left[GESTURE_SLOTS];
  int32_t right[GESTURE_SLOTS];
};

struct gesture_state {
  gesture_record cur, prev;
  gesture_callbacks cb;
  int32_t tracking;  // the hook is in the table
};

// Enters one script callback with int arguments (first listed = first parameter).
using gesture_call_sink = void (*)(int32_t key, const int32_t* args, int n);

gesture_state& gesture_state_get();

int mouse_track_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// bi_mouse_track_begin's work: the callbacks, both records, the hook.
void mouse_track_begin(int32_t on_poll, int32_t on_move, int32_t on_trigger);
void mouse_track_end();
// n callbacks from keys (missing ones 0).
void mouse_track_handlers(bool left, const int32_t* keys, int n);
// One poll after the builtin has completed its own call.
void mouse_track_poll(gesture_call_sink call);

// Click areas: a script thread's clickable rectangles with enter, leave and click callbacks
// and shortcut keys, a keyboard focus moved with the arrow keys, and the poll that turns one
// cycle's input into at most one callback.
#pragma once

#include <cstdint>
#include <vector>

struct click_area {
  int32_t id;
  int32_t x, y, w, h;  // logical screen, relative to the thread's area origin
  int32_t on_enter, on_leave, on_click;
  int32_t state;  // 0 outside, 1 entered, 2 clicked
  int32_t depth;  // call depth of the thread when added
  int32_t key;    // shortcut key (low byte); 0 none and no focus; negative: initial focus
  int32_t key_pressed;
};

// A thread's areas in order of addition (the list's order is the "next" chain).
struct click_area_list {
  std::vector<click_area> areas;
};

// The seven click-area words of a call frame. focus and remembered hold an area's index + 1
// in the thread's list (0 none), so they stay valid 32-bit words and are checked on use.
struct click_area_frame {
  int32_t on_background, on_cancel, on_skip, on_keys;
  int32_t focus, remembered, keyboard;
};
static_assert(sizeof(click_area_frame) == 7 * sizeof(int32_t));

// The thread fields the click areas use.
struct click_area_thread {
  click_area_list* list;
  int32_t* origin_x;
  int32_t* origin_y;
  int32_t depth;             // current call depth
  uint32_t* pending_decide;  // press times handed over by the scheduler (0 none)
  uint32_t* pending_cancel;
  uint32_t* pending_skip;
};

// Enters one script callback with int arguments (first listed = first parameter).
using area_call_sink = void (*)(int32_t key, const int32_t* args, int n);

void area_add(const click_area_thread& t, click_area_frame& f, int32_t id, int32_t x, int32_t y,
              int32_t w, int32_t h, int32_t on_enter, int32_t on_leave, int32_t on_click,
              int32_t key);
void area_origin(const click_area_thread& t, int32_t x, int32_t y);
void area_handlers(click_area_frame& f, int32_t on_background, int32_t on_cancel, int32_t on_skip,
                   int32_t on_keys);
void area_clear(const click_area_thread& t, click_area_frame& f);
// One poll, after the builtin has completed its own call. Returns 1 when a callback was entered.
int area_poll(const click_area_thread& t, click_area_frame& f, area_call_sink call);

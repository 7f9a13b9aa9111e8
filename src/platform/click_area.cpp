/*
 * Keeps a thread's clickable rectangles and turns one cycle of mouse and key input into at most
 * one script callback. area_poll first settles keyboard focus and shortcut keys, which may move
 * the mouse, then tries the key handler, decide, cancel, skip and finally hover, returning at the
 * first that applies. The area list and origin belong to the thread, while handlers and focus live
 * in the call frame. Focus is kept as index + 1 instead of a pointer, because adding areas can
 * move the list's storage.
 */
#include "platform/click_area.h"

#include <cstdlib>
#include <initializer_list>

#include "host/window.h"
#include "platform/input.h"
#include "platform/reset_parts.h"
#include "platform/upcalls.h"

namespace {

// bi_area_clear makes the next poll treat the mouse as in use, once.
bool g_mark_mouse = false;

enum direction { DIR_NONE, DIR_LEFT, DIR_UP, DIR_RIGHT, DIR_DOWN };

direction arrow_of(int key) {
  switch (key) {
    case VK_LEFT:
    case VK_NUMPAD4:
      return DIR_LEFT;
    case VK_UP:
    case VK_NUMPAD8:
      return DIR_UP;
    case VK_RIGHT:
    case VK_NUMPAD6:
      return DIR_RIGHT;
    case VK_DOWN:
    case VK_NUMPAD2:
      return DIR_DOWN;
    default:
      return DIR_NONE;
  }
}

// Index 0 means none, and an index left over from a longer list also gives nullptr. The pointer
// holds only until the list changes.
click_area* area_at(const click_area_thread& t, int32_t index_plus_one) {
  if (index_plus_one <= 0 || static_cast<size_t>(index_plus_one) > t.list->areas.size())
    return nullptr;
  return &t.list->areas[index_plus_one - 1];
}

// `a` must be the list's own element, not a copy, since its address yields the index.
int32_t index_of(const click_area_thread& t, const click_area& a) {
  return static_cast<int32_t>(&a - t.list->areas.data()) + 1;
}

// Script coordinates are any 32-bit values: sums and differences handed on wrap as 32-bit
// words do, and comparisons are made in 64 bits so that no extreme value overflows.
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Goes from area coordinates to logical screen ones: origin 100, x 20 and width 51 give 100 + 20 +
// 25 = 145.
void centre_mouse(const click_area_thread& t, const click_area& a) {
  input_mouse_pos_set_logical(wrap_add(wrap_add(*t.origin_x, a.x), a.w / 2),
                              wrap_add(wrap_add(*t.origin_y, a.y), a.h / 2));
}

// Length shared by two spans: 0 to 10 and 6 to 16 share 4. Spans that merely touch share 0.
int64_t overlap(int64_t a0, int64_t alen, int64_t b0, int64_t blen) {
  int64_t lo = a0 > b0 ? a0 : b0;
  int64_t hi = (a0 + alen) < (b0 + blen) ? (a0 + alen) : (b0 + blen);
  return hi > lo ? hi - lo : 0;
}

// The nearest area in the direction; the first pass wants the extents across the direction
// to overlap by more than half, the second takes anything more than 16 pixels that way.
click_area* navigate(const click_area_thread& t, const click_area& f, direction d) {
  bool horizontal = d == DIR_LEFT || d == DIR_RIGHT;
  for (int pass = 0; pass < 2; ++pass) {
    click_area* best = nullptr;
    int64_t best_dist = 0;
    for (click_area& a : t.list->areas) {
      // Areas without a key can't be reached by arrows. The starting area is skipped by id, so
      // others with the same id are skipped too.
      if (a.key == 0 || a.id == f.id) continue;
      if (pass == 0) {
        int64_t ov = horizontal ? overlap(a.y, a.h, f.y, f.h) : overlap(a.x, a.w, f.x, f.w);
        int64_t fe = horizontal ? f.h : f.w;
        int64_t ae = horizontal ? a.h : a.w;
        // Half of either extent is enough, so a small area beside a large one qualifies: heights
        // 100 and 20 sharing 15 pass, because 30 > 20.
        if (!(ov * 2 > fe || ov * 2 > ae)) continue;
      }
      int64_t margin = pass == 0 ? 0 : 16;
      bool ahead = false;
      switch (d) {
        // Left and top edges are compared, not centres, and the distance below uses the same
        // edges.
        case DIR_LEFT:
          ahead = a.x < f.x - margin;
          break;
        case DIR_RIGHT:
          ahead = a.x > f.x + margin;
          break;
        case DIR_UP:
          ahead = a.y < f.y - margin;
          break;
        case DIR_DOWN:
          ahead = a.y > f.y + margin;
          break;
        default:
          break;
      }
      if (!ahead) continue;
      int64_t dist = horizontal ? std::abs(int64_t{a.x} - f.x) : std::abs(int64_t{a.y} - f.y);
      if (dist == 0 || dist >= 9999) continue;
      // The strict comparison lets the area added first win a tie.
      if (best == nullptr || dist < best_dist) {
        best = &a;
        best_dist = dist;
      }
    }
    // The looser pass runs only when the strict one found nothing; it ignores how far off to the
    // side an area lies.
    if (best != nullptr) return best;
  }
  return nullptr;
}

// Key 0 stands for no handler and makes no call.
void call(area_call_sink sink, int32_t key, std::initializer_list<int32_t> args) {
  if (key != 0) sink(key, args.begin(), static_cast<int>(args.size()));
}

void call_area(area_call_sink sink, int32_t key, const click_area& a) {
  call(sink, key, {a.id, a.x, a.y, a.w, a.h});
}

// Right and bottom edges are outside: x 10 with width 5 covers 10 to 14. A width or height of zero
// or less contains nothing.
bool contains(const click_area& a, int32_t x, int32_t y) {
  return a.x <= x && x < int64_t{a.x} + a.w && a.y <= y && y < int64_t{a.y} + a.h;
}

}  // namespace

void platform_detail::click_area_reset() { g_mark_mouse = false; }

void area_add(const click_area_thread& t, click_area_frame& f, int32_t id, int32_t x, int32_t y,
              int32_t w, int32_t h, int32_t on_enter, int32_t on_leave, int32_t on_click,
              int32_t key) {
  click_area a{};
  a.id = id;
  a.x = x;
  a.y = y;
  a.w = w;
  a.h = h;
  a.on_enter = on_enter;
  a.on_leave = on_leave;
  a.on_click = on_click;
  // area_poll lets an area be entered or clicked only while its depth is at least the thread's
  // current one, so an area added at depth 1 is inert during a call at depth 2.
  a.depth = t.depth;
  a.key = key;
  t.list->areas.push_back(a);
  f.keyboard = 0;
}

void area_origin(const click_area_thread& t, int32_t x, int32_t y) {
  *t.origin_x = x;
  *t.origin_y = y;
}

void area_handlers(click_area_frame& f, int32_t on_background, int32_t on_cancel, int32_t on_skip,
                   int32_t on_keys) {
  f.on_background = on_background;
  f.on_cancel = on_cancel;
  f.on_skip = on_skip;
  f.on_keys = on_keys;
}

void area_clear(const click_area_thread& t, click_area_frame& f) {
  t.list->areas.clear();
  t.list->areas.shrink_to_fit();
  *t.origin_x = 0;
  *t.origin_y = 0;
  f.on_background = f.on_cancel = f.on_skip = 0;
  f.focus = f.remembered = f.keyboard = 0;
  platform_upcalls_get().vm_skip_mode_set(0);
  // Page keys and the last key pressed before the clear are discarded so that they don't act on
  // the areas added next.
  input_key_press_take(KEY_PGUP);
  input_key_press_take(KEY_PGDN);
  input_last_key_clear();
  // With the mouse marked as in use, the next poll skips the focus step and so doesn't pull the
  // mouse to an initial area. The flag is shared by all threads.
  g_mark_mouse = true;
}

int area_poll(const click_area_thread& t, click_area_frame& f, area_call_sink sink) {
  std::vector<click_area>& areas = t.list->areas;
  int mx = input_mouse_x(), my = input_mouse_y();
  int dx = wrap_sub(mx, *t.origin_x), dy = wrap_sub(my, *t.origin_y);
  // The presses are read and zeroed up front, so they are used up even if an earlier step ends
  // this poll.
  bool decide = *t.pending_decide != 0;
  bool cancel = *t.pending_cancel != 0;
  bool skip = *t.pending_skip != 0;
  *t.pending_decide = *t.pending_cancel = *t.pending_skip = 0;
  int last_key = input_last_key_take();
  if (g_mark_mouse) {
    input_mouse_moved_set(1);
    g_mark_mouse = false;
  }
  // Moving the mouse makes the coordinates read above stale; they are read again because the
  // handlers and the hover test below use them.
  auto recentre = [&](const click_area& a) {
    centre_mouse(t, a);
    mx = input_mouse_x();
    my = input_mouse_y();
    dx = wrap_sub(mx, *t.origin_x);
    dy = wrap_sub(my, *t.origin_y);
  };

  // Keyboard focus.
  if (!input_mouse_moved_get()) {
    click_area* focus = area_at(t, f.focus);
    // Without a valid focus, the remembered area is taken, else the first with a negative key. An
    // arrow pressed in such a poll does not navigate.
    if (focus == nullptr) {
      f.focus = 0;
      click_area* pick = area_at(t, f.remembered);
      if (pick == nullptr) {
        for (click_area& a : areas) {
          if (a.key < 0) {
            pick = &a;
            f.remembered = index_of(t, a);
            break;
          }
        }
      }
      if (pick != nullptr) {
        f.focus = index_of(t, *pick);
        recentre(*pick);
      }
    } else if (direction d = arrow_of(last_key); d != DIR_NONE) {
      if (click_area* to = navigate(t, *focus, d)) {
        f.focus = f.remembered = index_of(t, *to);
        recentre(*to);
        f.keyboard = 1;
      }
    }
  }

  // Shortcut keys.
  int key = last_key;
  // Lets a shortcut act over several polls. The first moves the mouse and sets key_pressed, and
  // hover enters the area; a later poll with no new key feeds the shortcut again, finds the state
  // non-zero and decides.
  if (key == 0) {
    for (const click_area& a : areas) {
      if (a.key_pressed) {
        key = a.key & 0xFF;
        break;
      }
    }
  }
  if (key != 0) {
    for (click_area& a : areas) {
      // Only the low byte is compared, so a negative key can also be a shortcut: -191 has the low
      // byte 0x41.
      if (a.key != 0 && (a.key & 0xFF) == key) {
        f.focus = index_of(t, a);
        f.remembered = 0;
        recentre(a);
        a.key_pressed = 1;
        f.keyboard = 1;
        if (a.state != 0) decide = true;
        break;
      }
    }
  }

  // Page and arrow presses are taken only when a handler wants them. Bits combine: PGUP with DOWN
  // gives 1 + 16 = 17.
  if (f.on_keys != 0) {
    int bits = 0;
    if (input_key_press_take(KEY_PGUP)) bits |= 1;
    if (input_key_press_take(KEY_PGDN)) bits |= 2;
    if (input_key_press_take(KEY_UP)) bits |= 8;
    if (input_key_press_take(KEY_DOWN)) bits |= 16;
    if (input_key_press_take(KEY_EXTRA)) bits |= 4;
    if (bits != 0) {
      call(sink, f.on_keys, {mx, my, bits});
      return 1;
    }
  }

  if (decide) {
    bool any = false;
    for (click_area& a : areas) {
      if (a.depth < t.depth || a.state != 1) continue;
      any = true;
      // A decide arriving together with a key counts only in keyboard mode. Otherwise it is
      // dropped, and `any` keeps it from reaching the background handler.
      if (last_key == 0 || f.keyboard) {
        click_area hit = a;
        a.state = 2;
        // The shortcut is spent: re-feeding it would turn every later poll into a decide.
        a.key_pressed = 0;
        // Parks the mouse far off screen, so that a following poll normally finds the area left
        // and resets its state.
        input_mouse_pos_set_logical(-10000, -10000);
        call_area(sink, hit.on_click, hit);
        return 1;
      }
      break;
    }
    if (!any && f.on_background != 0) {
      call(sink, f.on_background, {dx, dy});
      input_mouse_pos_set_logical(-10000, -10000);
      return 1;
    }
  }

  if (cancel && f.on_cancel != 0) {
    call(sink, f.on_cancel, {dx, dy});
    input_mouse_pos_set_logical(-10000, -10000);
    return 1;
  }

  if (skip && f.on_skip != 0) {
    call(sink, f.on_skip, {dx, dy});
    return 1;
  }

  // Hover: leaving and entering take separate polls.
  int hit = -1;
  // The first area added wins where areas overlap. An entered area is therefore left when an
  // earlier one covers the mouse, even if the mouse is still inside it.
  for (size_t i = 0; i < areas.size(); ++i) {
    if (contains(areas[i], dx, dy)) {
      hit = static_cast<int>(i);
      break;
    }
  }
  bool mouse_in_use = input_mouse_moved_get() != 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    click_area& a = areas[i];
    if (a.state >= 1 && static_cast<int>(i) != hit) {
      // When the mouse has not been used the keyboard focus survives the leave.
      if (mouse_in_use) f.focus = 0;
      a.state = 0;
      a.key_pressed = 0;
      call_area(sink, a.on_leave, a);
      return 1;
    }
  }
  // An area still entered or clicked blocks entering another one until it has been left.
  for (const click_area& a : areas) {
    if (a.state >= 1) return 0;
  }
  for (click_area& a : areas) {
    if (a.depth >= t.depth && contains(a, dx, dy)) {
      f.focus = index_of(t, a);
      // Areas without a key take the focus while hovered but are not remembered as a place to
      // return to.
      f.remembered = a.key != 0 ? f.focus : 0;
      if (mouse_in_use) f.keyboard = 0;
      a.state = 1;
      call_area(sink, a.on_enter, a);
      return 1;
    }
  }
  return 0;
}

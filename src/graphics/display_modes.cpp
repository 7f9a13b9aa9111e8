// Window geometry, the full-screen switch, the display-mode search, the image layout and the
// mode hook (graphics/display_modes.h).
#include "graphics/display_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/pending_graphics_steps.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "host/system.h"
#include "platform/sysutil.h"
#include "platform/window.h"

namespace {

// Fields not set here stay zero, which the rest of the code relies on: a zero fs_width or
// fs_height means the size still has to be searched, null hooks mean the built-in behaviour, and
// refresh and bpp at 0 ask for no particular display mode.
display_settings fresh_settings() {
  display_settings d{};
  d.toggle_key = VK_F4;
  d.mode_w = 960;
  d.mode_h = 600;
  d.logical_w = 800;
  d.logical_h = 600;
  d.last_w = d.last_h = 1000;
  // A negative value makes window_init_size measure the reserve once; later calls reuse that
  // number even if the menu bar has changed.
  d.menu_reserve_cache = -1;
  return d;
}
display_settings g = fresh_settings();

// A menu bar line when the window shows none: the height the band and the status reserve are
// measured with.
constexpr int kMenuLine = 20;

// The desktop draws caption and frame outside the window rectangle, which holds only the menu
// rows above the client area.
bool has_menu() { return host::menu_bar_height() > 0; }
int menu_metric() { return has_menu() ? host::menu_bar_height() : kMenuLine; }
constexpr int kCaption = 0;
constexpr int kFrame = 0;

// Only the top edge moves, so the client area keeps its place and size and the menu rows are added
// above it.
RECT adjust_window_rect(RECT r) {
  if (has_menu()) r.top -= host::menu_bar_height();
  return r;
}

HWND main_window() { return win_main_get(); }

RECT current_rect() {
  RECT r{};
  host::window_rect(main_window(), &r);
  return r;
}

void move_to(const RECT& r) {
  host::move_window(main_window(), r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

// Casting a double outside the range of int is undefined, so the value is clamped first and NaN
// becomes 0. The fraction is cut off towards zero.
int trunc_int(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9));
}

// The classes of each row of the aspect preference table, searched in order (-1 ends a row).
constexpr int kAspectRows[3][3] = {{0, -1, -1}, {1, 2, 0}, {2, 1, 0}};

// The smallest offered mode of at least w x h in the classes of aspect_row; false when none.
bool search_mode(int w, int h, int* out_w, int* out_h) {
  // The setter stores the row unchecked, so it is brought into the table here. Row 0 accepts class
  // 0 only; rows 1 and 2 go through all three classes, starting with their own.
  const int row = std::clamp(g.aspect_row, 0, 2);
  for (int k = 0; k < 3 && kAspectRows[row][k] != -1; ++k) {
    const int cls = kAspectRows[row][k];
    // 10000 stands for nothing found yet and is also the upper limit, since a candidate may not
    // exceed the best size so far.
    int bw = 10000, bh = 10000;
    DisplayMode m{};
    for (int i = 0; host::display_mode_get(i, &m); ++i) {
      if (m.bpp < 15 || m.height <= 0 || display_aspect_class(m.width, m.height) != cls) continue;
      // A candidate replaces the best one only if it is no larger in both directions. After 1280 x
      // 960, a mode of 1152 x 1024 is narrower but taller and is passed over. Of two modes with
      // the same size the later one wins.
      if (m.width >= w && m.height >= h && m.width <= bw && m.height <= bh) {
        bw = m.width;
        bh = m.height;
      }
    }
    if (bw != 10000) {
      *out_w = bw;
      *out_h = bh;
      return true;
    }
  }
  return false;
}

// The search with the wide fallback, as start-up and the full-screen layout use it.
int search_width_with_fallback(int w, int h) {
  // Each search overwrites g.found, so the test after it decides whether the retry is needed. If
  // the retry fails too, the result is the retry's own width: 1024 at level 1, 800 at level 2.
  int r = display_mode_search_width(w, h);
  if (!g.found && g.wide_fallback == 1) r = display_mode_search_width(1024, 576);
  if (!g.found && g.wide_fallback == 2) r = display_mode_search_width(800, 450);
  return r;
}
int search_height_with_fallback(int w, int h) {
  int r = display_mode_search_height(w, h);
  if (!g.found && g.wide_fallback == 1) r = display_mode_search_height(1024, 576);
  if (!g.found && g.wide_fallback == 2) r = display_mode_search_height(800, 450);
  return r;
}

// Sizes that are already set, by a setter or by an earlier search, are kept; only a 0 starts a
// search.
void ensure_fs_size() {
  if (g.fs_width == 0) g.fs_width = search_width_with_fallback(g.logical_w, g.logical_h);
  if (g.fs_height == 0) g.fs_height = search_height_with_fallback(g.logical_w, g.logical_h);
}

// The desktop-sized full screen shows the mode; only a refresh rate or a depth the settings ask
// for switches the display itself. 0 on success, like the desktop's mode change.
int try_mode(const DisplayMode& m, bool change_mode) {
  if (!host::display_mode_offered(m)) return 1;
  return host::fullscreen_enter(main_window(), DisplayMode{m.width, m.height, m.bpp, m.refresh},
                                change_mode)
             ? 0
             : 1;
}

// A refresh rate takes precedence over a depth. With neither requested this returns 1 without
// touching the display, and fullscreen_enter_core goes on to the attempts that do not ask for a
// mode change.
int display_mode_apply() {
  if (g.refresh != 0) return try_mode({g.mode_w, g.mode_h, g.bpp, g.refresh}, true);
  if (g.bpp == 16 || g.bpp == 24 || g.bpp == 32) {
    return try_mode({g.fs_width, g.fs_height, g.bpp, 0}, true);
  }
  return 1;
}

int display_mode_apply_depth(int bits) { return try_mode({g.mode_w, g.mode_h, bits, 0}, false); }

void pump() { win_pump_messages(); }

// With pending set this only raises the window when a leave hook exists; the placement itself
// follows in fullscreen_switch.
void fullscreen_enter_core() {
  if (g.leave_hook) host::set_topmost(main_window(), true);
  if (g.pending) return;
  // Taken before any attempt, because the failure path below moves the window back to this
  // rectangle.
  g.saved_rect = current_rect();
  win_others_save();
  win_ime_disable();
  // The chain stops at the first attempt that returns 0, so the requested mode comes first and the
  // depths follow in the order 24, 32, 16, 0.
  bool ok = display_mode_apply() == 0 || display_mode_apply_depth(24) == 0 ||
            display_mode_apply_depth(32) == 0 || display_mode_apply_depth(16) == 0 ||
            display_mode_apply_depth(0) == 0;
  if (ok) {
    fsmenu_show(0);
    g.fullscreen = 1;
    fsmenu_set_enabled(1);
    return;
  }
  move_to(g.rect_window);
  g.fullscreen = 0;
  fsmenu_set_enabled(0);
  move_to(g.saved_rect);
}

// The leave hook runs even when pending is set, before the early return. Whether or not the host
// call succeeds, the state ends as windowed.
void fullscreen_leave_core() {
  if (g.leave_hook) g.leave_hook(-1);
  if (g.pending) return;
  g.saved_rect = current_rect();
  if (!host::fullscreen_leave(main_window())) {
    g.fullscreen = 0;
    fsmenu_set_enabled(0);
    move_to(g.saved_rect);
  }
  win_ime_disable();
  g.fullscreen = 0;
  fsmenu_set_enabled(0);
  win_others_restore();
}

// The body of window_set_fullscreen without the busy counter.
void fullscreen_switch(int on) {
  // Pending lets the core run although the state already matches; it then returns early and
  // window_apply_placement does the actual work. The flag must be cleared last, or the next real
  // switch would only move the window.
  if (on) {
    if (!g.fullscreen || g.pending) fullscreen_enter_core();
  } else {
    if (g.fullscreen || g.pending) fullscreen_leave_core();
  }
  window_apply_placement();
  g.pending = 0;
}

// The 1000 ms guard between accepted toggle requests.
bool guard_passes() {
  // The difference is taken in 64 bits, so a clock that has wrapped gives a large negative value
  // and passes. A refused request leaves toggle_time alone: after one accepted at 5000, 5600 is
  // refused and 6000 is accepted.
  const uint32_t now = host::clock_ms();
  const int64_t diff = static_cast<int64_t>(now) - static_cast<int64_t>(g.toggle_time);
  if (std::llabs(diff) < 1000) return false;
  g.toggle_time = now;
  return true;
}

// A toggle hook for the current state replaces the switch entirely and is called without looking
// at the busy counter. Otherwise the steps match window_set_fullscreen, and a request arriving
// while a switch runs is dropped.
void hook_switch(int on) {
  void (*toggle)() = g.fullscreen ? g.toggle_hook_fs : g.toggle_hook_win;
  if (toggle) {
    toggle();
    return;
  }
  if (g.busy) return;
  ++g.busy;
  window_compute_rects();
  pump();
  fullscreen_switch(on);
  pump();
  --g.busy;
}

void uniform_layout(int cw, int ch) {
  if (g.logical_w <= 0 || g.logical_h <= 0) return;
  const int avail_h = ch - g.menu_reserve;
  // A windowed client with no room left (below the status reserve) has no image to lay out; a
  // minimised window still gets its own layout, and full screen lays out its fit mode whatever
  // the client.
  if ((cw <= 0 || avail_h <= 0) && !g.fullscreen && !host::window_is_minimised(main_window())) {
    return;
  }
  // The smaller ratio keeps the whole image visible with its proportions. An 800 x 600 image in a
  // 1600 x 900 client with no reserve gives 2.0 and 1.5, so k is 1.5, the image becomes 1200 x 900
  // and starts at x = 200.
  const double k =
      std::min(static_cast<double>(cw) / g.logical_w, static_cast<double>(avail_h) / g.logical_h);
  window_layout_image(cw, avail_h, g.logical_w, g.logical_h, k, k);
}

// Alt+Enter arrives as WM_SYSKEYDOWN with VK_RETURN and works whatever toggle_key is; the
// configurable key counts only as a plain WM_KEYDOWN.
bool is_toggle_key(uint32_t msg, WPARAM wp) {
  return (msg == WM_KEYDOWN && static_cast<int>(wp) == g.toggle_key) ||
         (msg == WM_SYSKEYDOWN && wp == VK_RETURN);
}

// window_compute_rects calls this every time, so the flag keeps the hook from being added twice.
void install_hook() {
  if (g.hook_installed) return;
  win_hook_add(window_mode_hook);
  g.hook_installed = 1;
}

}  // namespace

const display_settings& display_settings_get() { return g; }

int display_aspect_class(int w, int h) {
  if (h <= 0) return 2;
  // The division truncates: 1280 x 1024 gives 125 (class 0), 1280 x 800 gives 160 (class 1) and
  // 1920 x 1080 gives 177 (class 2). The product is formed in 64 bits so that large widths cannot
  // overflow.
  const int64_t ratio = int64_t{w} * 100 / h;
  if (ratio <= 135) return 0;
  if (ratio <= 174) return 1;
  return 2;
}

// Besides returning the width this sets g.found, which the fallback helpers read straight
// afterwards. The height variant runs the same search, so both agree as long as the settings and
// the mode list do not change in between.
int display_mode_search_width(int w, int h) {
  int bw = 0, bh = 0;
  g.found = search_mode(w, h, &bw, &bh) ? 1 : 0;
  return g.found ? bw : w;
}

int display_mode_search_height(int w, int h) {
  int bw = 0, bh = 0;
  g.found = search_mode(w, h, &bw, &bh) ? 1 : 0;
  return g.found ? bh : h;
}

void window_init_size(int w, int h, int reserve) {
  // Without a menu bar this measures 20 + 10 = 30 rows.
  if (g.menu_reserve_cache < 0) g.menu_reserve_cache = menu_metric() + 10;
  g.menu_reserve = reserve ? g.menu_reserve_cache : 0;
  int cw = 0, ch = 0;
  host::client_size(main_window(), &cw, &ch);
  const RECT r = current_rect();
  // What is left of the window height after the client area and the menu rows; the clamp keeps an
  // odd measurement from distorting the rectangles.
  const int extra =
      (r.bottom - r.top - ch) - kCaption - 2 * kFrame - (has_menu() ? menu_metric() : 0);
  g.frame_extra = std::clamp(extra, 0, menu_metric());
  fsmenu_set_height(has_menu() ? menu_metric() + kCaption : kCaption);
  g.logical_w = g.image_w = w;
  g.logical_h = g.image_h = h;
  // A size found by an earlier call stays in force, even if this call passes another image size.
  if (g.fs_width == 0) g.fs_width = search_width_with_fallback(w, h);
  if (g.fs_height == 0) g.fs_height = search_height_with_fallback(w, h);
  g.mode_w = g.fs_width;
  g.mode_h = g.fs_height;
  g.client_w = w;
  g.client_h = h;
  // Needs the mode size, client size, reserve and frame_extra set above, since all rectangles are
  // built from them.
  window_compute_rects();
  pump();
  host::invalidate_rect(main_window(), nullptr);
  pump();
}

// Rebuilds the three target rectangles from the current settings and the window's present
// position; nothing is moved here. The mode hook and window_apply_placement use the results.
void window_compute_rects() {
  install_hook();
  // A free client area is one the user may resize, down to the hook's smallest size.
  host::set_window_resizable(main_window(), g.free_client_area != 0);
  RECT r = current_rect();
  r.right = r.left + g.client_w;
  r.bottom = r.top + g.menu_reserve + g.frame_extra + g.client_h;
  // The window keeps its place: the menu rows go below its top.
  g.rect_window = r;
  if (has_menu()) g.rect_window.bottom += host::menu_bar_height();
  const int bottom = g.mode_h + g.menu_reserve + 8;
  // With a 20-row menu bar and frame_extra 0, the hidden rectangle starts at -20, which pushes the
  // menu rows off the top of the screen, while the shown one starts at 20 - 20 = 0. Both share the
  // same bottom edge.
  g.rect_fs_hidden = adjust_window_rect(RECT{0, -g.frame_extra, g.mode_w, bottom});
  const int top = has_menu() ? menu_metric() + kCaption : kCaption;
  g.rect_fs_shown = adjust_window_rect(RECT{0, top, g.mode_w, bottom});
}

// The counter stays raised while messages are pumped, so a toggle key handled meanwhile cannot
// start a second switch through hook_switch.
int window_set_fullscreen(int on) {
  if (g.busy != 0) return g.busy;
  g.busy = 1;
  window_compute_rects();
  pump();
  fullscreen_switch(on);
  pump();
  g.busy -= 1;
  return g.busy;
}

void window_reapply_mode() {
  g.pending = 1;
  window_compute_rects();
  // Pending: the switch to the current mode only re-places the window.
  fullscreen_switch(g.fullscreen);
}

int fullscreen_is_active() { return g.fullscreen; }

void window_check_work_area() {
  int x = 0, y = 0, w = 0, h = 0;
  host::work_area(&x, &y, &w, &h);
  if (h > g.client_h) fsmenu_set_height(has_menu() ? menu_metric() + kCaption : kCaption);
}

// The arguments matter only while no width is stored; after that the cached value is returned
// whatever is passed.
int fullscreen_width_cached(int w, int h) {
  if (g.fs_width == 0) g.fs_width = search_width_with_fallback(w, h);
  return g.fs_width;
}

int fullscreen_height_cached(int w, int h) {
  if (g.fs_height == 0) g.fs_height = search_height_with_fallback(w, h);
  return g.fs_height;
}

void window_apply_placement() {
  HWND w = main_window();
  if (g.fullscreen) {
    // The hook's WM_WINDOWPOSCHANGING case forces the same rectangle, chosen by the same test, so
    // the two must be kept in step.
    move_to(fsmenu_is_shown() ? g.rect_fs_shown : g.rect_fs_hidden);
    return;
  }
  fsmenu_show(0);
  // Moving away and back makes the mode hook apply the window size.
  const RECT r = current_rect();
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  host::move_window(w, r.left - 1, r.top, rw, rh, true);
  host::move_window(w, r.left, r.top, rw, rh, true);
}

// Three separate layouts: minimised centres the unscaled image in the mode size, windowed uses the
// given client size and scales, and full screen ignores both and works from the mode size and
// fit_mode.
void window_layout_image(int cw, int ch, int lw, int lh, double sx, double sy) {
  if (lw <= 0 || lh <= 0) return;
  if (host::window_is_minimised(main_window())) {
    g.image_w = lw;
    g.image_h = lh;
    g.origin_x = (g.mode_w - lw) / 2;
    g.origin_y = (g.mode_h - lh) / 2;
    screen_set_scale(lw, lh, 1.0, 1.0);
    screen_set_origin(g.origin_x, g.origin_y);
    return;
  }
  if (!g.fullscreen) {
    const int w = trunc_int(lw * sx), h = trunc_int(lh * sy);
    const int ox = (cw - w) / 2, oy = (ch - h) / 2;
    // An unchanged size and origin skips the presentation calls, so repeated size messages cost
    // nothing.
    if (w == g.last_w && h == g.last_h && ox == g.origin_x && oy == g.origin_y) return;
    g.last_w = w;
    g.last_h = h;
    g.origin_x = ox;
    g.origin_y = oy;
    screen_set_scale(w, h, sx, sy);
    screen_set_origin(ox, oy);
    return;
  }
  ensure_fs_size();
  const double kx = static_cast<double>(g.fs_width) / lw;
  const double ky = static_cast<double>(g.fs_height) / lh;
  const double k = std::min(kx, ky);
  int mode = g.fit_mode;
  // An image wider than the mode would be cut off, so it is scaled to fit whatever fit_mode says.
  if (g.mode_w < lw) mode = 1;
  if (mode < 0 || mode > 4) return;
  double scale_x = 1.0, scale_y = 1.0;
  int w = lw, h = lh, pass_h = lh;
  switch (mode) {
    case 0:
      break;
    case 1:
      // One factor for both axes. A 1280 x 720 image on a 960 x 600 mode gives 0.75 and about
      // 0.83, so it becomes 960 x 540 and is centred at (0, 30).
      scale_x = scale_y = k;
      w = trunc_int(lw * k);
      h = pass_h = trunc_int(lh * k);
      break;
    case 2: {
      const double e = lw == 1024 ? 1.3 : 1.2;
      scale_y = e;
      h = trunc_int(lh * e);
      pass_h = trunc_int(h * e);
      break;
    }
    default:  // 3 and 4
      scale_x = mode == 4 ? 1.05 : 1.0;
      scale_y = ky;
      h = trunc_int(lh * ky);
      pass_h = trunc_int(h * ky);
      break;
  }
  int ox = (g.mode_w - w) / 2, oy = (g.mode_h - h) / 2;
  if (mode == 4) {
    ox = 0;
    oy = (lh - h) / 2;
  }
  g.image_w = w;
  g.image_h = h;
  g.origin_x = ox;
  g.origin_y = oy;
  screen_set_scale(w, pass_h, scale_x, scale_y);
  screen_set_origin(ox, oy);
}

int window_mode_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  // Handled before the split by state, because minimising and maximising matter in both.
  // Maximising acts as a toggle request instead of enlarging the window.
  if (msg == WM_WINDOWPOSCHANGED) {
    if (host::window_is_minimised(w)) {
      if (g.fullscreen && guard_passes()) hook_switch(0);
    } else if (host::window_is_maximised(w)) {
      // Restored before the guard is asked, so the window does not stay maximised even when the
      // toggle is refused.
      host::restore_window(w);
      if (guard_passes()) hook_switch(g.fullscreen ? 0 : 1);
    }
    movie_window_reposition();
    return 0;
  }
  // Meaningful only for WM_WINDOWPOSCHANGING; the other messages carry something else in lp and
  // must not read it.
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  if (g.fullscreen) {
    switch (msg) {
      case WM_SIZE:
        // GET_X_LPARAM sign-extends 16 bits; the mask turns the value back into an unsigned size,
        // so 40000 does not come out negative.
        uniform_layout(GET_X_LPARAM(lp) & 0xFFFF, GET_Y_LPARAM(lp) & 0xFFFF);
        return 1;
      case WM_KILLFOCUS:
        // The guard is spent first, also when the window turns out to be still in front.
        if (!g.keep_on_deactivate && guard_passes() && !host::window_is_foreground(w)) {
          hook_switch(0);
        }
        return 0;
      case WM_WINDOWPOSCHANGING: {
        if (pos == nullptr) return 0;
        const RECT& r = fsmenu_is_shown() ? g.rect_fs_shown : g.rect_fs_hidden;
        pos->x = r.left;
        pos->y = r.top;
        pos->cx = r.right - r.left;
        pos->cy = r.bottom - r.top;
        // With these flags set the system would ignore the position and size just written.
        pos->flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
        movie_window_reposition();
        return 1;
      }
      case WM_DISPLAYCHANGE:
        // The display has already changed, so only the state is put back to windowed; neither the
        // leave hook nor the host's leave call runs here.
        g.saved_rect = current_rect();
        win_ime_disable();
        g.fullscreen = 0;
        fsmenu_set_enabled(0);
        win_others_restore();
        return 0;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (is_toggle_key(msg, wp) && guard_passes()) hook_switch(0);
        return 0;
      case WM_SYSCOMMAND:
        // The low four bits of a WM_SYSCOMMAND wParam are used by the system and have to be masked
        // off before comparing.
        if ((wp & 0xFFF0) == SC_KEYMENU) fsmenu_show(1);
        return 0;
      case WM_MENUSELECT:
        // Flags of 0xFFFF with a null menu handle are how Windows reports that the menu was
        // closed.
        if (((wp >> 16) & 0xFFFF) == 0xFFFF && lp == 0) fsmenu_show(0);
        return 0;
      case WM_POWERBROADCAST:
        if (wp != PBT_APMQUERYSUSPEND) return 0;
        if (guard_passes()) hook_switch(0);
        // TRUE grants the suspend request, and it is given even when the guard kept full screen
        // active.
        win_hook_result_set(1);
        return 1;
      default:
        return 0;
    }
  }
  switch (msg) {
    case WM_SIZE: {
      const int cw = GET_X_LPARAM(lp) & 0xFFFF, ch = GET_Y_LPARAM(lp) & 0xFFFF;
      // A free client area scales the image to the client; a fixed one shows it unscaled and
      // centred.
      if (g.free_client_area) {
        uniform_layout(cw, ch);
      } else {
        window_layout_image(cw, ch - g.menu_reserve, g.logical_w, g.logical_h, 1.0, 1.0);
      }
      return 1;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      if (info == nullptr) return 1;
      // Uses the same limit of 135 as aspect class 0: 800 x 600 gives 133 and a minimum height of
      // 440, 1280 x 720 gives 177 and 340.
      const bool wide = g.logical_h > 0 && int64_t{g.logical_w} * 100 / g.logical_h > 135;
      info->min_track_size = POINT{560, wide ? 340 : 440};
      return 1;
    }
    case WM_WINDOWPOSCHANGING: {
      if (pos == nullptr) return 0;
      const int rw = g.rect_window.right - g.rect_window.left;
      const int rh = g.rect_window.bottom - g.rect_window.top;
      // A fixed client area overrides any requested size with that of rect_window; clearing
      // SWP_NOSIZE makes it take effect even for a pure move.
      if (!g.free_client_area) {
        pos->cx = rw;
        pos->cy = rh;
        pos->flags &= ~SWP_NOSIZE;
        return 1;
      }
      if (rw <= 0 || rh <= 0) return 0;
      const double fx = static_cast<double>(pos->cx) / rw, fy = static_cast<double>(pos->cy) / rh;
      // Snaps to the unscaled size when both axes are within 7 percent of it. With rw at 800, a
      // width of 850 (1.0625) can snap, while 870 (1.0875) keeps the dragged size.
      if (fx >= 0.93 && fx <= 1.07 && fy >= 0.93 && fy <= 1.07) {
        pos->cx = rw;
        pos->cy = rh;
        movie_window_reposition();
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (is_toggle_key(msg, wp) && guard_passes()) hook_switch(1);
      return 0;
    default:
      return 0;
  }
}

void fullscreen_set_keep_on_deactivate(int on) { g.keep_on_deactivate = on; }
void fullscreen_set_toggle_key(int vk) { g.toggle_key = vk; }
void fullscreen_set_leave_hook(int (*hook)(int)) { g.leave_hook = hook; }
void fullscreen_set_toggle_hook_fs(void (*hook)()) { g.toggle_hook_fs = hook; }
void fullscreen_set_toggle_hook_win(void (*hook)()) { g.toggle_hook_win = hook; }
// Affects only searches that run later; a stored full-screen size is not searched again.
void fullscreen_set_aspect_preference(int row) { g.aspect_row = row; }
// A non-zero width replaces the search, and 0 asks for a new one. window_init_size copies it into
// mode_w, so a value set afterwards does not change mode_w until the next such call.
void fullscreen_set_width(int width) { g.fs_width = width; }
void fullscreen_set_height(int height) { g.fs_height = height; }
void fullscreen_set_refresh_and_bpp(int refresh, int bpp) {
  g.refresh = refresh;
  g.bpp = bpp;
}
void fullscreen_set_fit_mode(int mode) { g.fit_mode = mode; }
void fullscreen_set_wide_fallback(int level) { g.wide_fallback = level; }
// The window itself becomes resizable or fixed at the next window_compute_rects.
void window_set_free_client_area(int on) { g.free_client_area = on; }

// Also clears hook_installed, so the next window_compute_rects adds the mode hook again.
void graphics_detail::display_modes_reset() { g = fresh_settings(); }

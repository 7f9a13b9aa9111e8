// The screen view library: a view of the front page in a window of another size, and the
// full-screen mode the engine would choose for a size.
#include "graphics/screen_view_builtins.h"
#include "graphics/display_modes.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "platform/window.h"
#include "vm/error.h"
#include "vm/thread.h"

namespace {

// The view bi_screen_view_set remembers for bi_screen_view_window.
struct remembered_view {
  int32_t width, height, x, y;
};
remembered_view g_view{};

int done(int32_t v = 0) {
  vm_push_int(v);
  return 0;
}

int bi_screen_view_set(const vm_call& c) {
  g_view = {c.int_arg(1), c.int_arg(2), c.int_arg(3), c.int_arg(4)};
  // Both scales -1: a scaled page whose cells all draw nothing, so the view stays black.
  screen_set_view(g_view.x, g_view.y, g_view.width, g_view.height, -1.0, -1.0);
  screen_clear_front();
  return done();
}

// The scale arguments are thousandths: 1000 is an unscaled view.
int bi_screen_view_window(const vm_call& c) {
  const double sx = c.int_arg(3) / 1000.0, sy = c.int_arg(4) / 1000.0;
  screen_set_view(g_view.x, g_view.y, g_view.width, g_view.height, sx, sy);
  screen_clear_front();
  window_init_size(c.int_arg(1), c.int_arg(2), vm_error_silent_get() == 1 ? 0 : 1);
  // A move to the window's own corner at size 0 x 0 makes the mode hook apply the window size.
  HWND w = win_main_get();
  RECT r{};
  host::window_rect(w, &r);
  host::move_window(w, r.left, r.top, 0, 0, true);
  window_check_work_area();
  host::window_rect(w, &r);
  host::move_window(w, r.left, r.top, 0, 0, true);
  return done();
}

int bi_full_screen_width(const vm_call& c) {
  return done(fullscreen_width_cached(c.int_arg(1), c.int_arg(2)));
}

int bi_full_screen_height(const vm_call& c) {
  return done(fullscreen_height_cached(c.int_arg(1), c.int_arg(2)));
}

constexpr vm_builtin kTable[] = {
    {"bi_screen_view_set", 0x09c43040, VM_BUILTIN_REGULAR, "ii|ii", bi_screen_view_set},
    {"bi_screen_view_window", 0x29098ec0, VM_BUILTIN_REGULAR, "ii|i=1000i=1000",
     bi_screen_view_window},
    {"full_screen_width", 0xf63ed9ae, VM_BUILTIN_REGULAR, "ii", bi_full_screen_width},
    {"full_screen_height", 0x2159ebe0, VM_BUILTIN_REGULAR, "ii", bi_full_screen_height},
};

}  // namespace

std::span<const vm_builtin> graphics_lib_screen_view() { return kTable; }

// Not a builtin: the engine reset puts the scripts' shift of the image back to zero.
void screen_shift_reset() { screen_set_shift(0, 0); }

void graphics_detail::screen_view_builtins_reset() { g_view = {}; }

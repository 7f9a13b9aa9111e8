// The screen view, its invalidation, the paint hook, the coordinate maps and the menu band.
#include "graphics/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics/capture.h"
#include "graphics/display_modes.h"
#include "graphics/page_holders.h"
#include "graphics/pending_graphics_steps.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "graphics/scaler.h"
#include "host/present.h"
#include "platform/window.h"

namespace {

// The 800 by 600 size stands in until a front page arrives. The scales must start at 1.0, since
// the client-to-screen maps divide by them.
screen_view fresh_view() {
  screen_view v{};
  v.logical_w = v.dest_w = 800;
  v.logical_h = v.dest_h = 600;
  v.scale_x = v.scale_y = 1.0;
  return v;
}
screen_view g = fresh_view();

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Truncation towards zero of a scaled coordinate; a scale that is not a number maps to 0 and an
// overflowing one to the edge of the range, so no coordinate is ever undefined.
int64_t trunc_px(double v) {
  // Only a NaN differs from itself. It has to go before the cast, because converting it to an
  // integer is undefined.
  if (!(v == v)) return 0;
  // The limit lies far outside the 32-bit range, so saturate() still ends at the edge, yet adding
  // origin and shift cannot overflow 64 bits.
  return static_cast<int64_t>(std::clamp(v, -4.0e12, 4.0e12));
}

int64_t image_x() { return int64_t{g.origin_x} + g.shift_x; }
int64_t image_y() { return int64_t{g.origin_y} + g.shift_y - g.band_shift; }

bool is_unscaled() { return g.scale_x == 1.0 && g.scale_y == 1.0; }

void invalidate_client(int64_t l, int64_t t, int64_t r, int64_t b) {
  RECT rc{saturate(l), saturate(t), saturate(r), saturate(b)};
  host::invalidate_rect(win_main_get(), &rc);
}

void invalidate_whole_client() { host::invalidate_rect(win_main_get(), nullptr); }

// The view lets go of the page before it is destroyed, so nothing reached from page_destroy finds
// it through g.
void destroy_scaled() {
  page* p = g.scaled;
  g.scaled = nullptr;
  if (p) page_destroy(p, 1);
}

// The scaled image's page; a size no page can have leaves the view without one, and then the
// picture is stretched by the paint itself.
void make_scaled(int32_t w, int32_t h) {
  // Callers make sure g.scaled is null first; an older image would otherwise lose its only pointer
  // here.
  if (page_size_ok(w, h, false)) g.scaled = page_new_rgb(w, h, 1);
}

// With a scaled image, only the grid cells flagged by screen_invalidate are rescaled from the
// front page, then the whole image is drawn one to one. Without one, the front page itself is
// drawn into the dest_w by dest_h area.
void paint_picture(HWND w) {
  page* f = g.front;
  const int64_t X0 = image_x(), Y0 = image_y();
  if (g.scaled) {
    page* s = g.scaled;
    const int32_t lw = g.logical_w, lh = g.logical_h;
    // Scales that are no usable zoom (not a number, not above the smallest zoom the pixel
    // operations draw, or beyond any page's size) draw nothing into the scaled image.
    auto zoom_ok = [](double z) { return z > 0.002 && z < 32768.0; };
    const bool usable = zoom_ok(g.scale_x) && zoom_ok(g.scale_y);
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 16; ++c) {
        if (!g.grid[r][c]) continue;
        g.grid[r][c] = 0;
        if (!usable) continue;
        // Cells overlap by a margin that feeds the scaler's edges and takes up the pixel lost by
        // integer division. On an 800 wide page, column 1 starts at 48 and is 54 wide, covering 48
        // to 101. Column 0 starts at -2, outside the page.
        const page_rect from = {saturate(int64_t{c} * lw / 16 - 2),
                                saturate(int64_t{r} * lh / 9 - 2), lw / 16 + 4, lh / 9 + 4};
        const page_rect to = {saturate(trunc_px(from.x * g.scale_x)),
                              saturate(trunc_px(from.y * g.scale_y)),
                              saturate(trunc_px(from.width * g.scale_x)),
                              saturate(trunc_px(from.height * g.scale_y))};
        if (to.width <= 0 || to.height <= 0) continue;
        if (to.x >= s->width || to.y >= s->height || int64_t{to.x} + to.width <= 0 ||
            int64_t{to.y} + to.height <= 0)
          continue;
        HQGrpModifyCopy(f, &from, s, &to, g.scale_x, g.scale_y);
      }
    }
    host::paint_dib(w, s->bits, s->pitch, 24, nullptr, s->width, s->height, saturate(X0),
                    saturate(Y0), s->width, s->height);
  } else if (f->is_8bit) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = uint32_t{f->palette[i].blue} | (uint32_t{f->palette[i].green} << 8) |
                   (uint32_t{f->palette[i].red} << 16);
    host::paint_dib(w, f->bits, f->pitch, 8, palette, f->width, f->height, saturate(X0),
                    saturate(Y0), g.dest_w, g.dest_h);
  } else {
    host::paint_dib(w, f->bits, f->pitch, 24, nullptr, f->width, f->height, saturate(X0),
                    saturate(Y0), g.dest_w, g.dest_h);
  }
  // Black bands around the image.
  const int64_t X1 = X0 + g.dest_w, Y1 = Y0 + g.dest_h;
  auto black = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
    host::paint_fill(w, RECT{saturate(l), saturate(t), saturate(r), saturate(b)}, 0x000000);
  };
  // 9999 stands for the far edge of the client area. The side bands take the full height, and the
  // top and bottom ones fill only the span between them.
  black(0, 0, X0, 9999);
  black(X1, 0, 9999, 9999);
  black(X0, 0, X1, Y0);
  black(X0, Y1, X1, 9999);
}

void paint(HWND w) {
  movie_window_validate();
  host::paint_begin(w);
  if (!g.front) {
    host::paint_fill(w, RECT{0, 0, 9999, 9999}, 0xFFFFFF);
  } else {
    paint_picture(w);
  }
  host::paint_end(w);
}

}  // namespace

// The reference is to the live state, so later calls show through it.
const screen_view& screen_view_get() { return g; }

// A page of a new size resets scale, origin and shift, while one of the same size keeps them. Null
// detaches the page but leaves size and scale in place, so a page of the same size can resume the
// view. The previous page is not destroyed here.
void screen_set_frontbuffer(page* p) {
  if (!g.hook_installed) {
    win_hook_add(screen_paint_hook);
    g.hook_installed = 1;
    g.logical_w = 99999999;  // the first page always counts as a new size
  }
  g.front = p;
  if (!p) {
    destroy_scaled();
    return;
  }
  if (p->width == g.logical_w && p->height == g.logical_h) {
    // The same size keeps the view; a scale whose image went with a detached front page gets it
    // back.
    if (!is_unscaled() && !g.scaled) {
      make_scaled(g.dest_w, g.dest_h);
      screen_invalidate(nullptr);
    }
    return;
  }
  g.logical_w = g.dest_w = p->width;
  g.logical_h = g.dest_h = p->height;
  g.origin_x = g.origin_y = g.shift_x = g.shift_y = 0;
  g.scale_x = g.scale_y = 1.0;
  destroy_scaled();
  screen_invalidate(nullptr);
  // The new picture may be smaller than the old one, so the area around it needs repainting too.
  invalidate_whole_client();
}

page* screen_get_frontbuffer() { return g.front; }

// Takes a rectangle in front page pixels, null meaning the whole page. It flags the grid cells to
// rescale and invalidates the matching client area; the scaling itself waits for the paint.
void screen_invalidate(const page_rect* rect) {
  if (!g.front) return;
  const page_rect r = rect ? *rect : page_rect{0, 0, g.logical_w, g.logical_h};
  const int64_t rx = r.x, ry = r.y, rw = r.width, rh = r.height;
  int64_t left, top, right, bottom;
  if (g.scaled) {
    const int64_t lw = g.logical_w, lh = g.logical_h;
    for (int row = 0; row < 9; ++row) {
      // A rectangle that only touches a cell's near edge counts, as the cell's margin reads those
      // pixels. On an 800 wide page, x 50 with width 50 flags columns 1 and 2.
      if (!(ry < (row + 1) * lh / 9 && ry + rh >= row * lh / 9)) continue;
      for (int col = 0; col < 16; ++col)
        if (rx < (col + 1) * lw / 16 && rx + rw >= col * lw / 16) g.grid[row][col] = 1;
    }
    // Position and size are truncated separately, so the area is widened to cover the loss. At
    // scale 1.5, x 11 with width 5 gives 16 and 7, hence 15 to 25, around the true 16.5 to 24.
    const int64_t sx = trunc_px(rx * g.scale_x), sy = trunc_px(ry * g.scale_y);
    left = sx - 1;
    top = sy - 1;
    right = trunc_px(rw * g.scale_x) + sx + 2;
    bottom = trunc_px(rh * g.scale_y) + sy + 2;
  } else if (!is_unscaled()) {
    // A scale without its image (a size no page can have): the paint stretches the whole picture.
    invalidate_whole_client();
    return;
  } else {
    left = rx;
    top = ry;
    right = rx + rw;
    bottom = ry + rh;
  }
  const int64_t dx = int64_t{g.origin_x} + g.shift_x,
                dy = int64_t{g.origin_y} + g.shift_y - g.band_shift;
  invalidate_client(left + dx, top + dy, right + dx, bottom + dy);
}

// Size and scale are stored as given and neither is derived from the other, so the caller must
// pass a matching pair, such as 1200 and 1.5 for an 800 wide page. The shift is kept.
void screen_set_scale(int32_t dest_w, int32_t dest_h, double scale_x, double scale_y) {
  destroy_scaled();
  g.dest_w = dest_w;
  g.dest_h = dest_h;
  g.scale_x = scale_x;
  g.scale_y = scale_y;
  if (!is_unscaled()) make_scaled(dest_w, dest_h);
  // Invalidates at the old origin, then again below at the new one.
  screen_invalidate(nullptr);
  g.origin_x = g.origin_y = 0;
  screen_invalidate(nullptr);
}

void screen_set_origin(int32_t x, int32_t y) {
  g.origin_x = x;
  g.origin_y = y;
  screen_invalidate(nullptr);
}

// The shift is added to the origin and survives screen_set_origin and screen_set_scale;
// screen_set_view and a page of a new size clear it.
void screen_set_shift(int32_t x, int32_t y) {
  g.shift_x = x;
  g.shift_y = y;
  screen_invalidate(nullptr);
  invalidate_whole_client();
}

void screen_set_view(int32_t origin_x, int32_t origin_y, int32_t dest_w, int32_t dest_h,
                     double scale_x, double scale_y) {
  if (!g.front) return;
  g.dest_w = dest_w;
  g.dest_h = dest_h;
  g.origin_x = origin_x;
  g.origin_y = origin_y;
  g.shift_x = g.shift_y = 0;
  screen_invalidate(nullptr);
  invalidate_whole_client();
  destroy_scaled();
  g.scale_x = scale_x;
  g.scale_y = scale_y;
  if (!is_unscaled()) make_scaled(dest_w, dest_h);
  // Must come after make_scaled: cells are flagged only while a scaled image exists, and the new
  // one gets its picture from flagged cells alone.
  screen_invalidate(nullptr);
}

// On an 8-bit page this selects palette entry 0, whatever its colour. No repaint is requested.
void screen_clear_front() {
  if (g.front) std::memset(g.front->bits, 0, static_cast<size_t>(g.front->pitch) * g.front->height);
}

// Only the part cut off at the left and top is removed: an offset of -100 on an 800 wide page
// gives x 100 and width 700. The menu band's shift is left out.
void screen_visible_rect(page_rect* out) {
  const int64_t ox = int64_t{g.origin_x} + g.shift_x, oy = int64_t{g.origin_y} + g.shift_y;
  const int64_t x = ox < 0 ? -ox : 0, y = oy < 0 ? -oy : 0;
  *out = {saturate(x), saturate(y), saturate(g.logical_w - x), saturate(g.logical_h - y)};
}

int screen_paint_hook(HWND w, uint32_t msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_SETFOCUS:
      host::invalidate_rect(w, nullptr);
      break;
    case WM_PAINT:
      paint(w);
      break;
    case host::WM_TESSEL_CAPTURE: {
      std::string file;
      while (host::capture_request_take(&file)) capture_write_bmp(file.c_str());
      break;
    }
    default:
      break;
  }
  return 0;
}

int screen_to_client_x(int x) { return saturate(trunc_px(x * g.scale_x) + image_x()); }
int screen_to_client_y(int y) { return saturate(trunc_px(y * g.scale_y) + image_y()); }

// Inverse of screen_to_client_x, though truncation can lose a pixel: at scale 1.5 and origin 100,
// 11 maps to 116 and back to 10. A zero scale gives infinity or NaN, which trunc_px turns into a
// defined value.
int client_to_screen_x(int x) {
  return saturate(trunc_px(static_cast<double>(int64_t{x} - g.shift_x - g.origin_x) / g.scale_x));
}

int client_to_screen_y(int y) {
  return saturate(trunc_px(static_cast<double>(int64_t{y} + g.band_shift - g.shift_y - g.origin_y) /
                           g.scale_y));
}

// Counts the offset as an equal margin on both sides of the picture: width 800 at offset 112
// accepts x from 0 to 1024 inclusive.
int screen_point_in_client(int x, int y) {
  const int64_t mx = int64_t{g.dest_w} + 2 * (int64_t{g.origin_x} + g.shift_x);
  const int64_t my = int64_t{g.dest_h} + 2 * (int64_t{g.origin_y} + g.shift_y);
  return x >= 0 && x <= mx && y >= 0 && y <= my ? 1 : 0;
}

// Either way the band ends up hidden. The window placement is not applied here, unlike in
// fsmenu_show.
void fsmenu_set_enabled(int on) {
  g.band_enabled = on ? 1 : 0;
  g.band_shown = 0;
  g.band_shift = 0;
}

int fsmenu_is_enabled() { return g.band_enabled; }
int fsmenu_is_shown() { return g.band_shown; }

// A band already on show keeps its shift; the new height moves the picture from the next
// fsmenu_show on.
void fsmenu_set_height(int height) {
  if (height > 0) g.band_height = height;
}

void fsmenu_show(int on) {
  const int flag = on ? 1 : 0;
  if (!g.band_enabled || flag == g.band_shown) return;
  // The state is complete before the placement runs, so code called from there sees the new
  // values.
  g.band_shown = flag;
  g.band_shift = flag ? g.band_height : 0;
  window_apply_placement();
}

// The gap between the two limits stops flicker: with a height of 20 the band appears at y 3, stays
// up to 20 and goes at 21.
void fsmenu_track_mouse(int, int y) {
  if (!g.band_enabled) return;
  if (g.band_shown && y > g.band_height)
    fsmenu_show(0);
  else if (!g.band_shown && y < 4)
    fsmenu_show(1);
}

// Drops the pointers without destroying anything, so a later paint cannot read a page that is
// gone.
void screen_forget_page(page* p) {
  if (g.front == p) g.front = nullptr;
  if (g.scaled == p) g.scaled = nullptr;
}

void graphics_detail::presentation_reset() { g = fresh_view(); }

// The paint surface shared by both backends: what a WM_PAINT draws, clipped to what it covers,
// and the capture requests of the headless input script.
#include "host/present.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "host/backend.h"
#include "host/present_internal.h"
#include "host/state.h"

namespace host {
namespace {

struct PresentState {
  // Kept between paints, so pixels outside a paint's clip still hold what was drawn earlier.
  std::vector<uint32_t> surface;  // 0x00RRGGBB, w x h
  int w = 0, h = 0;
  bool painting = false;
  RECT clip{0, 0, 0, 0};
  std::deque<std::string> captures;
};
PresentState g;
// Guards the capture queue; the drawing fields are used on the main thread without it.
std::mutex g_capture_mutex;

// The part of [l, r) x [t, b) inside the clip, in 64 bits (callers pass any coordinates).
bool clip_to(int64_t l, int64_t t, int64_t r, int64_t b, RECT* out) {
  l = std::max<int64_t>(l, g.clip.left);
  t = std::max<int64_t>(t, g.clip.top);
  r = std::min<int64_t>(r, g.clip.right);
  b = std::min<int64_t>(b, g.clip.bottom);
  // Ranges are half-open, so rectangles that merely touch do not overlap; *out is then left alone.
  if (r <= l || b <= t) return false;
  *out = RECT{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  return true;
}

}  // namespace

RECT paint_begin(HWND w) {
  int cw = 0, ch = 0;
  client_size(w, &cw, &ch);
  // A negative size would turn into a huge count in the size_t product below.
  cw = std::max(cw, 0);
  ch = std::max(ch, 0);
  RECT all{0, 0, cw, ch};
  if (cw != g.w || ch != g.h) {
    // A new size: the whole client area is painted afresh.
    g.w = cw;
    g.h = ch;
    g.surface.assign(static_cast<size_t>(cw) * static_cast<size_t>(ch), 0);
    g.clip = all;
  } else {
    RECT r = paint_rect(w);
    g.clip = RECT{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, cw),
                  std::min(r.bottom, ch)};
    // Any empty or inverted overlap becomes all zeros, so drawing is clipped away and paint_end
    // presents nothing.
    if (g.clip.right <= g.clip.left || g.clip.bottom <= g.clip.top) g.clip = RECT{0, 0, 0, 0};
  }
  g.painting = true;
  return g.clip;
}

void paint_dib(HWND, const uint8_t* bits, int pitch, int bit_count, const uint32_t* palette,
               int src_w, int src_h, int dx, int dy, int dw, int dh) {
  if (!g.painting || !bits || src_w <= 0 || src_h <= 0 || dw <= 0 || dh <= 0) return;
  if (bit_count != 24 && (bit_count != 8 || !palette)) return;
  RECT r;
  // The sums are made in 64 bits, so a far-off dx plus dw cannot overflow int.
  if (!clip_to(dx, dy, int64_t{dx} + dw, int64_t{dy} + dh, &r)) return;
  const bool same_w = src_w == dw;
  for (int y = r.top; y < r.bottom; ++y) {
    // Rounds down to the nearest source row: 240 rows shown 480 high map y - dy = 479 to row 239.
    // Clipping keeps y - dy within 0..dh-1, so the row stays inside the picture.
    const int64_t sy = (int64_t{y} - dy) * src_h / dh;
    const uint8_t* row = bits + static_cast<std::ptrdiff_t>(sy) * pitch;
    uint32_t* out = g.surface.data() + static_cast<size_t>(y) * static_cast<size_t>(g.w);
    if (bit_count == 8) {
      for (int x = r.left; x < r.right; ++x) {
        const int64_t sx = same_w ? int64_t{x} - dx : (int64_t{x} - dx) * src_w / dw;
        out[x] = palette[row[sx]] & 0xFFFFFFu;
      }
      continue;
    }
    for (int x = r.left; x < r.right; ++x) {
      const int64_t sx = same_w ? int64_t{x} - dx : (int64_t{x} - dx) * src_w / dw;
      const uint8_t* p = row + 3 * sx;
      // Bytes 0x10, 0x20, 0x30 (blue, green, red) become 0x00302010.
      out[x] = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    }
  }
}

void paint_fill(HWND, const RECT& rect, uint32_t rgb) {
  RECT r;
  if (!g.painting || !clip_to(rect.left, rect.top, rect.right, rect.bottom, &r)) return;
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* out = g.surface.data() + static_cast<size_t>(y) * static_cast<size_t>(g.w);
    std::fill(out + r.left, out + r.right, rgb & 0xFFFFFFu);
  }
}

void paint_end(HWND) {
  if (!g.painting) return;
  g.painting = false;
  if (g.clip.right <= g.clip.left || g.clip.bottom <= g.clip.top) return;
  // The whole surface is passed with its pitch in bytes, four a pixel; the clip names the part
  // that changed.
  backend().present->present(g.surface.data(), g.w * 4, g.w, g.h, g.clip);
}

bool capture_request_take(std::string* sjis_path) {
  std::lock_guard lock(g_capture_mutex);
  if (g.captures.empty()) return false;
  *sjis_path = std::move(g.captures.front());
  g.captures.pop_front();
  return true;
}

void present_internal::capture_request_post(const std::string& sjis_path) {
  {
    std::lock_guard lock(g_capture_mutex);
    g.captures.push_back(sjis_path);
  }
  // Posted after the name is queued and the lock released, so whoever handles the message finds
  // the name there.
  post_message(main_window(), WM_TESSEL_CAPTURE, 0, 0);
}

void state::reset_present() {
  std::lock_guard lock(g_capture_mutex);
  // The captures are replaced too, hence the lock. The size returns to 0 x 0, so the next paint of
  // a non-empty window covers all of it.
  g = PresentState{};
}

}  // namespace host

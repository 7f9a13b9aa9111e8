// The screen capture file: a 24-bit BMP of the part of the front page the window shows.
#include "graphics/capture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/page.h"
#include "graphics/presentation.h"
#include "host/system.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

int capture_write_bmp(const char* path) {
  page* f = screen_get_frontbuffer();
  if (!f || f->is_8bit || !path) return 1;
  page_rect r;
  screen_visible_rect(&r);
  // What the window shows always lies on the page; a view pushed wholly off it captures nothing.
  const int32_t x = std::clamp(r.x, 0, f->width), y = std::clamp(r.y, 0, f->height);
  const int32_t w = std::clamp(r.width, 0, f->width - x),
                h = std::clamp(r.height, 0, f->height - y);
  const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const size_t pixels = row * static_cast<size_t>(h);
  std::vector<uint8_t> out;
  out.reserve(54 + pixels + 2);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(54 + pixels + 2));
  put32(out, 0);
  put32(out, 54);
  // The front page's own header, with the captured size, bottom row first.
  put32(out, f->bitmap_info->header.biSize);
  put32(out, static_cast<uint32_t>(w));
  put32(out, static_cast<uint32_t>(h));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  const bool bottom_up = f->bitmap_info->header.biHeight > 0;
  for (int32_t k = 0; k < h; ++k) {
    const int32_t page_row = bottom_up ? y + k : y + h - 1 - k;
    const uint8_t* src = f->bits + static_cast<size_t>(page_row) * static_cast<size_t>(f->pitch) +
                         static_cast<size_t>(x) * 3;
    out.insert(out.end(), src, src + static_cast<size_t>(w) * 3);
    out.insert(out.end(), row - static_cast<size_t>(w) * 3, 0);
  }
  out.push_back(0);
  out.push_back(0);
  return host::atomic_write(host::resolve_path(path), out) ? 0 : 1;
}

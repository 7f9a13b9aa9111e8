// BMP pictures (8, 24 and 32 bits, uncompressed), parsed here. Every size in the headers is
// checked against the bytes the file really has before a row is copied.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "platform/hash.h"
#include "platform/sources.h"

namespace {

// Pages are held by handle (never reused), so a page freed elsewhere is never mistaken for
// another page at the same address.
struct bmp_memo {
  bool valid = false;
  std::string key;
  int32_t colour = 0;  // 24-bit picture
  int32_t eight = 0;   // alpha of a 32-bit file, or the picture of an 8-bit file
  bool eight_is_picture = false;
};
bmp_memo g_memo;

uint32_t rd32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint32_t rd16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

void decode(const std::vector<uint8_t>& file, pic_memory_account* memory) {
  if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return;
  const uint8_t* dib = file.data() + 14;
  const uint64_t dib_size = file.size() - 14;
  if (dib_size < 12) return;
  const uint32_t hs = rd32(dib);
  int64_t width, height;
  uint32_t bpp, compression = 0, clr_used = 0;
  uint64_t table_bytes, palette_at, palette_entry;
  if (hs == 12) {  // core header: 16-bit sizes
    width = rd16(dib + 4);
    height = static_cast<int16_t>(rd16(dib + 6));
    bpp = rd16(dib + 10);
    table_bytes = bpp <= 8 ? 3ull << bpp : 0;
    palette_at = 12;
    palette_entry = 3;
  } else {
    if (hs < 16 || hs > dib_size) return;
    width = static_cast<int32_t>(rd32(dib + 4));
    height = static_cast<int32_t>(rd32(dib + 8));
    bpp = rd16(dib + 14);
    if (hs >= 20) compression = rd32(dib + 16);
    if (hs >= 36) clr_used = rd32(dib + 32);
    if (hs >= 36 && clr_used != 0)
      table_bytes = 4ull * clr_used;
    else
      table_bytes = bpp <= 15 ? 4ull << bpp : 0;
    palette_at = hs;
    palette_entry = 4;
    // Bit fields are accepted when they describe the plain layout and sit inside the header.
    if (compression == 3) {
      if (bpp != 32 || hs < 52 || rd32(dib + 40) != 0xFF0000 || rd32(dib + 44) != 0xFF00 ||
          rd32(dib + 48) != 0xFF)
        return;
    } else if (compression != 0) {
      return;
    }
  }
  if (bpp != 8 && bpp != 24 && bpp != 32) return;
  const bool top_down = height < 0;
  const int64_t rows = top_down ? -height : height;
  if (!page_size_ok(width, rows, bpp == 8)) return;
  const uint64_t stride = bpp == 8    ? (width + 3) & ~3ll
                          : bpp == 24 ? (3 * width + 3) & ~3ll
                                      : 4 * width;
  const uint64_t pixels_at = palette_at + table_bytes;
  if (pixels_at > dib_size || stride * rows > dib_size - pixels_at) return;
  const int w = static_cast<int>(width), h = static_cast<int>(rows);
  // The rows fit the file, so the pages are at most about its size; charged like every reader's.
  if (!pic_account_take(
          memory, pic_page_bytes(w, h, bpp == 8) + (bpp == 32 ? pic_page_bytes(w, h, true) : 0)))
    return;
  auto dib_row = [&](int i) {
    return dib + pixels_at + stride * static_cast<uint64_t>(top_down ? i : h - 1 - i);
  };
  if (bpp == 8) {
    // The memo page keeps the file's orientation in its header, as stored.
    page* p = page_alloc(w, top_down ? -h : h, 1, 1);
    if (!pic_page_is(p, w, h)) {
      page_destroy(p, 1);
      return;
    }
    uint64_t count = (hs != 12 && clr_used != 0) ? clr_used : 256;
    if (count > 256) count = 256;
    if (palette_at + count * palette_entry > pixels_at)
      count = (pixels_at - palette_at) / palette_entry;
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = dib + palette_at + i * palette_entry;
      p->palette[i] = {e[0], e[1], e[2], 0};
    }
    for (int i = 0; i < h; ++i)
      std::memcpy(p->bits + static_cast<size_t>(i) * p->pitch, dib_row(i), static_cast<size_t>(w));
    g_memo.eight = p->handle;
    g_memo.eight_is_picture = true;
    return;
  }
  page* c = page_alloc_rgb(w, h, 1);
  if (!pic_page_is(c, w, h)) {
    page_destroy(c, 1);
    return;
  }
  if (bpp == 24) {
    for (int i = 0; i < h; ++i)
      std::memcpy(c->bits + static_cast<size_t>(i) * c->pitch, dib_row(i),
                  static_cast<size_t>(w) * 3);
    g_memo.colour = c->handle;
    return;
  }
  page* a = page_alloc_grey(w, h, 1);
  if (!pic_page_is(a, w, h)) {
    page_destroy(c, 1);
    page_destroy(a, 1);
    return;
  }
  bool any_alpha = false;
  for (int i = 0; i < h; ++i) {
    const uint8_t* in = dib_row(i);
    uint8_t* out = c->bits + static_cast<size_t>(i) * c->pitch;
    uint8_t* aout = a->bits + static_cast<size_t>(i) * a->pitch;
    for (int x = 0; x < w; ++x) {
      out[3 * x] = in[4 * x];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x + 2];
      aout[x] = static_cast<uint8_t>(255 - in[4 * x + 3]);
      any_alpha |= in[4 * x + 3] != 0;
    }
  }
  g_memo.colour = c->handle;
  if (any_alpha)
    g_memo.eight = a->handle;
  else
    page_destroy(a, 1);
}

void load_memo(const std::string& path) {
  std::string key = sjis_lower(path);
  // The memo's pages may have been freed with every other page (exit, tests): decode again.
  if (g_memo.valid && g_memo.key == key && (!g_memo.colour || page_from_handle(g_memo.colour)) &&
      (!g_memo.eight || page_from_handle(g_memo.eight)))
    return;
  page_destroy(page_from_handle(g_memo.colour), 1);
  page_destroy(page_from_handle(g_memo.eight), 1);
  g_memo = bmp_memo{};
  g_memo.valid = true;
  g_memo.key = key;
  std::vector<uint8_t> file;
  pic_readers_count_read();
  if (!gfx_read_file(path.c_str(), &file)) return;
  pic_memory_account memory;
  pic_account_open(&memory, file.size(), 1);
  decode(file, &memory);
  pic_account_close(&memory);
}

// The page the loader hands out for a name: the colour or 8-bit picture, or the alpha page.
page* memo_page(bool want_alpha) {
  page* colour = page_from_handle(g_memo.colour);
  page* eight = page_from_handle(g_memo.eight);
  if (want_alpha) return g_memo.eight_is_picture ? nullptr : eight;
  return colour ? colour : (g_memo.eight_is_picture ? eight : nullptr);
}

}  // namespace

int bmp_exists(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  if (!src_exists(path.c_str())) return 0;
  if (!want_alpha) return 1;
  load_memo(path);
  return page_from_handle(g_memo.colour) && memo_page(true) ? 1 : 0;
}

int bmp_width(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  load_memo(path);
  page* p = memo_page(want_alpha);
  return p ? p->width : 0;
}

int bmp_height(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  load_memo(path);
  page* p = memo_page(want_alpha);
  return p ? p->height : 0;
}

page* bmp_load(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  load_memo(path);
  page* p = memo_page(want_alpha);
  if (!p) return want_alpha ? page_new_grey(1, 1, 0) : page_new_rgb(1, 1, 0);
  return page_duplicate(p, 0);  // always a positive height for the caller
}

void graphics_detail::bmp_reader_reset() {
  page_destroy(page_from_handle(g_memo.colour), 1);
  page_destroy(page_from_handle(g_memo.eight), 1);
  g_memo = bmp_memo{};
}

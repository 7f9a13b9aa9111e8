/*
 * Makes, finds, clips and frees pixel pages. Creation goes through make_page, which checks the
 * size, gets a zero-filled buffer, fills in the header and links the page at the head of one list
 * with a fresh handle. That list answers the handle and liveness lookups, so a page can be found
 * only while it is linked. page_destroy is the way out: it makes sprites, tracker and screen let
 * go, unlinks the page, clears alpha links to it and then frees it. The clipping functions only
 * work out rectangles and touch no pixels.
 */
#include "graphics/page.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "graphics/page_holders.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "host/system.h"
#include "vm/error.h"

namespace {

page* g_head = nullptr;
int g_count = 0;
int32_t g_next_handle = 0x100;
uint32_t g_generation = 0;  // small integers are left alone so a stray 1 is never a page

uint8_t* alloc_pixels(uint64_t bytes) {
  // 64-byte aligned and zero-filled: a damaged picture relies on a black page.
  uint64_t rounded = (bytes + 63) & ~uint64_t{63};
  // With nothrow a failed allocation gives null, which make_page tests for, instead of an
  // exception. free_pixels must pass the same alignment of 64.
  auto* p = static_cast<uint8_t*>(::operator new (rounded, std::align_val_t{64}, std::nothrow));
  if (p) std::memset(p, 0, rounded);
  return p;
}

void free_pixels(uint8_t* p) { ::operator delete (p, std::align_val_t{64}); }

// Frees nothing. The neighbours are joined first, because they are reached through p's own links,
// which are cleared afterwards.
void unlink(page* p) {
  if (p->prev)
    p->prev->next = p->next;
  else
    g_head = p->next;
  if (p->next) p->next->prev = p->prev;
  p->prev = p->next = nullptr;
  --g_count;
}

page* make_page(int32_t width, int32_t height, bool is_8bit, int keep) {
  // Widened to 64 bits before negating, because the lowest 32-bit height has no positive 32-bit
  // counterpart.
  int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
  if (!page_size_ok(width, rows, is_8bit)) {
    char text[128];
    std::snprintf(text, sizeof text, "page: size %d x %d is not possible; 1 x 1 used", width,
                  height);
    vm_script_error("%s", text);
    width = 1;
    height = height < 0 ? -1 : 1;
    rows = 1;
  }
  int64_t pitch = page_pitch_for(width, is_8bit);
  uint8_t* bits = alloc_pixels(static_cast<uint64_t>(pitch * rows));
  if (!bits) {
    vm_script_error("%s", "page: out of memory; 1 x 1 used");
    // Width, height, rows and pitch change together, so that the header and the page fields filled
    // in below describe the small buffer and not the one that was asked for.
    width = 1;
    height = height < 0 ? -1 : 1;
    rows = 1;
    pitch = page_pitch_for(1, is_8bit);
    bits = alloc_pixels(static_cast<uint64_t>(pitch));
  }
  auto* p = new page{};
  p->bitmap_info = new page_bitmap_info{};
  auto& h = p->bitmap_info->header;
  h.biSize = 40;
  h.biWidth = width;
  // The sign is the opposite of the argument's: height 480 is stored as -480, which in a
  // BITMAPINFO header means top-down rows. p->height holds the positive row count either way.
  h.biHeight = -height;
  h.biPlanes = 1;
  h.biBitCount = is_8bit ? 8 : 24;
  h.biCompression = 0;
  h.biClrUsed = is_8bit ? 256 : 0;
  p->width = width;
  p->height = static_cast<int32_t>(rows);
  p->pitch = static_cast<int32_t>(pitch);
  p->keep = keep ? 1 : 0;
  p->is_8bit = is_8bit ? 1 : 0;
  p->palette = is_8bit ? p->bitmap_info->colours : nullptr;
  p->bits = bits;
  p->handle = graphics_next_handle();
  p->next = g_head;
  if (g_head) g_head->prev = p;
  g_head = p;
  ++g_count;
  return p;
}

// For 8-bit pages only, since a 24-bit page has no palette. Entry i becomes grey level i, so a
// pixel's index is also its brightness.
void grey_ramp(page* p) {
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<uint8_t>(i);
    p->palette[i] = {v, v, v, 0};
  }
}

}  // namespace

int64_t page_pitch_for(int64_t width, bool is_8bit) {
  if (width < 1 || width > PAGE_MAX_SIDE) return 0;
  // Rounds up to a multiple of 4 bytes: a row of 5 pixels takes 8 bytes at 8 bits, and 15 bytes
  // rounded up to 16 at 24 bits.
  return is_8bit ? ((width + 3) / 4) * 4 : ((width * 3 + 3) / 4) * 4;
}

bool page_size_ok(int64_t width, int64_t height, bool is_8bit) {
  if (width < 1 || width > PAGE_MAX_SIDE || height < 1 || height > PAGE_MAX_SIDE) return false;
  // Both sides may be in range and the page still too big: 32767 x 32767 at 8 bits needs about 1
  // GiB, twice the limit.
  return static_cast<uint64_t>(page_pitch_for(width, is_8bit) * height) <= PAGE_MAX_BYTES;
}

int32_t graphics_next_handle() {
  int32_t h = g_next_handle++;
  if (g_next_handle <= 0) g_next_handle = 0x100;  // after two billion handles, wrap past 0
  return h;
}

page* page_alloc(int32_t width, int32_t height, int is_8bit, int keep) {
  return make_page(width, height, is_8bit != 0, keep);
}
page* page_new_rgb(int32_t width, int32_t height, int keep) {
  return make_page(width, height, false, keep);
}
page* page_alloc_rgb(int32_t width, int32_t height, int keep) {
  return make_page(width, height, false, keep);
}
page* page_new_grey(int32_t width, int32_t height, int keep) {
  page* p = make_page(width, height, true, keep);
  grey_ramp(p);
  return p;
}
page* page_alloc_grey(int32_t width, int32_t height, int keep) {
  return page_new_grey(width, height, keep);
}

page* page_duplicate(const page* p, int keep) {
  page* q = p->is_8bit ? page_new_grey(p->width, p->height, keep)
                       : page_new_rgb(p->width, p->height, keep);
  if (p->is_8bit) std::memcpy(q->palette, p->palette, sizeof(page_rgbquad) * 256);
  // Equal width and depth mean equal pitch, so the rows go over in one block, padding included. A
  // copy that came out as 1 x 1 keeps its zero pixels, since the source would overrun it.
  if (q->width == p->width && q->height == p->height)
    std::memcpy(q->bits, p->bits, static_cast<size_t>(p->pitch) * p->height);
  return q;
}

int page_destroy(page* p, int force) {
  if (!p) return 0;
  if (!force) {
    // With lent at 2 and keep at 0, the first call leaves 1 and the page stays; the second leaves
    // 0 and goes on to free it. The page's own alpha page is not freed here: bi_page_release does
    // that before calling.
    if (p->lent > 0) --p->lent;
    if (p->keep || p->lent > 0) return 1;
  }
  // No sprite, tracker or screen view keeps the page after this.
  sprite_forget_page(p);
  tracker_forget_page(p);
  screen_forget_page(p);
  unlink(p);
  for (page* q = g_head; q; q = q->next) {
    if (q->alpha == p) {
      q->alpha = nullptr;
      q->owns_alpha = 0;
    }
  }
  free_pixels(p->bits);
  delete p->bitmap_info;
  delete p;
  return 0;
}

page* page_from_handle(int32_t handle) {
  if (handle == 0) return nullptr;
  for (page* p = g_head; p; p = p->next)
    if (p->handle == handle) return p;
  return nullptr;
}

int page_is_invalid(int32_t handle) { return page_from_handle(handle) ? 0 : 1; }
bool page_alive(const page* p) {
  if (!p) return false;
  for (page* q = g_head; q; q = q->next)
    if (q == p) return true;
  return false;
}

int page_count() { return g_count; }
page* page_list_head() { return g_head; }

void page_keep_all() {
  for (page* p = g_head; p; p = p->next) p->keep = 1;
}

void page_free_unkept() {
  page* p = g_head;
  while (p) {
    page* next = p->next;  // destroying p touches only p's links and other pages' alpha fields
    if (!p->keep) page_destroy(p, 1);
    p = next;
  }
}

void page_free_all_at_exit() {
  screen_set_frontbuffer(nullptr);
  while (g_head) page_destroy(g_head, 1);
  ++g_generation;
}

uint32_t page_generation() { return g_generation; }

void page_register_exit() { host::add_exit_handler(page_free_all_at_exit); }

void graphics_detail::page_reset() {
  while (g_head) page_destroy(g_head, 1);
  ++g_generation;
  // Handles start over, so one taken before a reset must not be used after it.
  g_next_handle = 0x100;
}

int page_clip_rect(const page* p, page_rect* r) {
  // 64-bit arithmetic: script rectangles may hold any 32-bit values.
  int64_t x = r->x, y = r->y, w = r->width, h = r->height;
  // A negative start shortens the size by the part cut off: x = -5 with width 20 becomes x = 0
  // with width 15. A rectangle wholly outside ends with a size of 0 or less and is returned as all
  // zeros with result 1.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > p->width) w = p->width - x;
  if (y + h > p->height) h = p->height - y;
  if (w > 0 && h > 0) {
    *r = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
          static_cast<int32_t>(h)};
    return 0;
  }
  *r = {0, 0, 0, 0};
  return 1;
}

// Only the position of d is read; its size is taken from s. Each cut at the left or top moves the
// other rectangle by the same amount, so pixels stay paired: sx = -3, dx = 10, w = 20 becomes sx =
// 0, dx = 13, w = 17.
int page_clip_copy(const page* src, page_rect* s, const page* dst, page_rect* d) {
  int64_t sx = s->x, sy = s->y, w = s->width, h = s->height, dx = d->x, dy = d->y;
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  if (sx + w > src->width) w = src->width - sx;
  if (sy + h > src->height) h = src->height - sy;
  if (dx < 0) {
    // dx is negative here, so this moves the source start forward. sx + w does not change, so the
    // source limit set above still holds.
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  if (dx + w > dst->width) w = dst->width - dx;
  if (dy + h > dst->height) h = dst->height - dy;
  if (w > 0 && h > 0) {
    auto i32 = [](int64_t v) { return static_cast<int32_t>(v); };
    *s = {i32(sx), i32(sy), i32(w), i32(h)};
    *d = {i32(dx), i32(dy), i32(w), i32(h)};
    return 0;
  }
  *s = {0, 0, 0, 0};
  *d = {0, 0, 0, 0};
  return 1;
}

// Pages: the engine's pixel buffers, their process-wide list and integer handles.
// Row 0 is the top row; 24-bit pixels are blue, green, red; rows are padded to 4 bytes.
#pragma once

#include <cstdint>

// The Windows BITMAPINFO header as kept with each page (the capture writer and the palette use it).
struct page_bitmap_header {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct page_rgbquad {
  uint8_t blue, green, red, reserved;
};

struct page_bitmap_info {
  page_bitmap_header header;
  page_rgbquad colours[256];  // used by 8-bit pages only
};

struct page {
  int32_t width;
  int32_t height;
  int32_t pitch;
  int32_t keep;
  int32_t is_8bit;
  int32_t owns_alpha;
  int32_t draw_mode;
  page* alpha;
  page_bitmap_info* bitmap_info;
  page_rgbquad* palette;  // bitmap_info->colours for 8-bit pages, null for 24-bit pages
  uint8_t* bits;
  int32_t handle;  // the script handle, never 0 and never reused
  page* prev;
  page* next;
  // Times the picture cache lent this page out (pic_load_shared) and page_destroy without force
  // has not yet given it back.
  int32_t lent;
};

struct page_rect {
  int32_t x, y, width, height;
};

// Largest width or height of a page, and the largest pixel buffer, so that sizes from
// scripts and picture headers can never overflow or exhaust memory.
constexpr int32_t PAGE_MAX_SIDE = 32767;
constexpr uint64_t PAGE_MAX_BYTES = 512ull << 20;

// Pitch of a row for a width (computed in 64 bits); 0 when the width is out of range.
int64_t page_pitch_for(int64_t width, bool is_8bit);
// True when a page of |width| x |height| can be made.
bool page_size_ok(int64_t width, int64_t height, bool is_8bit);

// Creation. A negative height gives |height| rows with a bottom-up header (BMP memo only).
// Sizes out of range are reported and replaced by 1 x 1, so callers always get a usable page.
// Pixel buffers are always zero-filled.
page* page_alloc(int32_t width, int32_t height, int is_8bit, int keep);
page* page_new_rgb(int32_t width, int32_t height, int keep);
page* page_alloc_rgb(int32_t width, int32_t height, int keep);
page* page_new_grey(int32_t width, int32_t height, int keep);
page* page_alloc_grey(int32_t width, int32_t height, int keep);

// 0 when destroyed (or null), 1 when kept and not forced. Without force it also gives back one
// loan of a page lent out by the picture cache: a lent page stays (1) while the cache keeps it
// or another loan is out, and the last give-back of a page the cache has let go frees it.
// Every other page that uses this page as its alpha page loses that link first, so no alpha
// pointer ever dangles.
int page_destroy(page* p, int force);

// A new page of the same size and depth holding the same pixels (and palette); no alpha page.
page* page_duplicate(const page* p, int keep);

int page_is_invalid(int32_t handle);
// The page with this handle, or null (walks the list like page_is_invalid).
page* page_from_handle(int32_t handle);
// True while p is in the page list (compares addresses only, so a freed page is never read).
bool page_alive(const page* p);
int page_count();
page* page_list_head();
void page_keep_all();
void page_free_unkept();
void page_free_all_at_exit();
void page_register_exit();

int page_clip_rect(const page* p, page_rect* r);
int page_clip_copy(const page* src, page_rect* s, const page* dst, page_rect* d);

// Handles come from one counter that never repeats; the sprite list takes its handles from
// the same counter so that page and sprite handles never collide.
int32_t graphics_next_handle();

// Counts the times every page was freed at once (exit, tests), so holders of kept pages (the
// picture cache) can tell that theirs are gone.
uint32_t page_generation();

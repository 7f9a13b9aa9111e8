// Raster operations between rectangles of pages. Levels and alpha bytes run from
// 0 (source drawn fully, opaque) to 255 (destination unchanged, transparent).
// Rectangles are expected clipped by the caller; each operation clips again, so no rectangle
// can ever reach outside a page. An 8-bit destination never receives 24-bit pixels: the
// operations that only make sense on 24-bit destinations do nothing there.
#pragma once

#include <cstdint>

#include "graphics/page.h"

// Row primitives: ((L + 1) d + (256 - L) s) >> 8 per byte for any level L, each result
// limited to 0..255 (only a level outside 0..255 can leave a byte).
void row_blend8(uint8_t* d, const uint8_t* s, int n, int L);
void row_blend24(uint8_t* d, const uint8_t* s, int n, int L);
void row_blend_pal(uint8_t* d, const uint8_t* s, const page_rgbquad* palette, int n, int L);

void page_copy_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect);
void page_swap_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect);
void page_blend_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     int level);
void page_alpha_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     int level);
void page_add_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect, int level);
void page_lighten_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                       int level);
void page_multiply_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                        int level);
// dpoint uses only x and y.
void page_colour_through_mask(page* mask, const page_rect* mrect, page* dst,
                              const page_rect* dpoint, uint32_t colour);
void page_mul_rect8(page* src, const page_rect* srect, page* dst, const page_rect* drect);
void page_screen_rect8(page* src, const page_rect* srect, page* dst, const page_rect* drect);
void page_map_table(page* src, page* dst, const uint8_t* table);
page* page_map_table_new(page* src, const uint8_t* table);
void page_rotate_zoom_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                           double angle, double xzoom, double yzoom);
void page_stretch_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect);
void page_fuchidori_copy(page* src, page* dst, page* table_page, const page_rect* srect,
                         const page_rect* drect, const uint32_t* table);
// Mosaic of square cells (24-bit pages only): each cell's colour is the average of three source
// pixels drawn with the runtime generator (rand_next). Cells below 1 pixel count as 1.
void page_mosaic(page* src, const page_rect* srect, page* dst, const page_rect* dpoint, int cell);
void page_fill_rect(page* p, const page_rect* rect, uint32_t colour);
void page_blend_colour_rect(page* p, const page_rect* rect, uint32_t colour, int b);

// Tests: the widest vector code used (0 plain SSE2, 1 up to SSSE3, 2 up to AVX2, the default).
void pixel_ops_simd_limit(int level);

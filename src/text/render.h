// The one text renderer: Shift-JIS text measured and drawn character by character through the
// host's fonts, plain or four times oversampled and reduced, with bold, shadows and outlines,
// painted in colour onto a page. Glyph masks of a matching style come from the glyph cache.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/page.h"
#include "text/font_record.h"

// Styles whose size or width (in final pixels) lies beyond this, or whose size is below 1, are
// measured but draw nothing.
constexpr int32_t TEXT_SIZE_MAX = 1024;

// Pens and cursors move by sums that wrap at 32 bits: a script may pass any position, box or
// amount, and the sum is what a 32-bit register would hold.
inline int32_t text_add32(int64_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// 0 plain; 1 oversampled (the initial mode); 2 oversampled, plain while text is being skipped.
void text_render_mode_set(int32_t mode);
int32_t text_render_mode_get();
// The factor m of the mode now: 1 or 4 (mode 2 asks once whether text is being skipped).
int text_render_factor();

// Makes the text context's font fit the record at factor m (re-made only when face, height,
// width or pitch change); returns the record's cache_match.
int font_select(const font_record* r, int m);

struct text_size {
  int32_t width, height;
};
// Width of the text in final pixels, height the record's size; store_widths 1 fills the width list.
int32_t text_measure(const font_record* r, std::string_view text, int store_widths, text_size* out);

// Draws the text with its top-left corner at (x, y) of the record (null: the template) onto the
// page (null: nothing is painted), writes the area it claims to `out`, announces that area with
// page_invalidate and returns the advance width. An empty text returns 0 and touches nothing.
int32_t text_render(const font_record* r, page* p, std::string_view text, page_rect* out);

// The widths of the last text measured with store_widths 1, one per character.
const std::vector<int32_t>& text_width_list();
// One-shot: the next text_render reports this width plus 1 (0: none).
void text_render_width_override_set(int32_t width);
int32_t text_render_width_override_get();

// The advance of one character in the text context's font, as the font gives it (after a
// font_select); 0 without a context.
int text_context_extent(std::string_view ch);

// The weighted 4 x 4 average of a glyph page's block whose top-left pixel is (x, y): its sixteen
// pixels plus its four centre ones again, over 20; pixels outside the page count as no ink.
uint8_t text_reduce_block(const page* glyph_page, int64_t x, int64_t y);

// The line mask: the ink of the last text drawn (255 no ink, 0 full ink), null before the first.
const page* text_line_mask();
// Destroys the line mask (the console's reset); the next render makes it again.
void text_line_mask_free();

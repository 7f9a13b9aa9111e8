#include "text/render.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/picture_files.h"
#include "graphics/pixel_ops.h"
#include "graphics/sprite.h"
#include "host/fonts.h"
#include "platform/env.h"
#include "text/glyph_cache.h"
#include "text/state.h"
#include "text/text_links.h"
#include "vm/pending.h"
#include "vm/vm_hooks.h"

namespace {

// The text context: the font made for the last record selected, and the glyph page it draws
// one character onto.
struct TextContext {
  HFONT font = nullptr;
  std::string face;
  int64_t height = 0, width = 0;
  int pitch = host::FONT_PITCH_DEFAULT;
  page* glyph_page = nullptr;
};

struct RenderState {
  int32_t mode = 1;
  TextContext context;
  page* line_mask = nullptr;
  // Pages freed all at once (engine exit, tests) take the glyph page and the mask with them.
  uint32_t pages_generation = page_generation();
  std::vector<int32_t> widths;
  int32_t width_override = 0;
};

RenderState g;

// Forgets pages that were freed behind our back.
void check_pages() {
  if (g.pages_generation == page_generation()) return;
  g.pages_generation = page_generation();
  g.context.glyph_page = nullptr;
  g.line_mask = nullptr;
}

void destroy_page(page** p) {
  check_pages();
  if (*p && page_alive(*p)) page_destroy(*p, 1);
  *p = nullptr;
}

void release_context() {
  if (g.context.font) host::font_delete(g.context.font);
  destroy_page(&g.context.glyph_page);
  g.context = TextContext{};
}

bool drawable(const font_record& r) {
  return r.size >= 1 && r.size <= TEXT_SIZE_MAX && r.width >= -TEXT_SIZE_MAX &&
         r.width <= TEXT_SIZE_MAX;
}

// A glyph page of the context's height at least `width` pixels wide (the glyph being drawn reads
// that far), made again wider when it is narrower.
page* glyph_page_at_least(int64_t width) {
  check_pages();
  TextContext& c = g.context;
  int64_t h = std::clamp<int64_t>(c.height, 1, host::FONT_CELL_MAX);
  width = std::clamp<int64_t>(width, 1, PAGE_MAX_SIDE);
  if (c.glyph_page && c.glyph_page->width >= width && c.glyph_page->height == h)
    return c.glyph_page;
  destroy_page(&c.glyph_page);
  c.glyph_page = page_new_grey(static_cast<int32_t>(width), static_cast<int32_t>(h), 1);
  return c.glyph_page;
}

// The line mask, CLIENT_WIDTH by size, made again when those differ; filled with 255 (no ink).
page* line_mask_for(int32_t size) {
  check_pages();
  int32_t cw = std::clamp(env_client_width(), 1, PAGE_MAX_SIDE);
  if (!g.line_mask || g.line_mask->width != cw || g.line_mask->height != size) {
    destroy_page(&g.line_mask);
    g.line_mask = page_alloc_grey(cw, size, 1);
  }
  std::memset(g.line_mask->bits, 255, size_t(g.line_mask->pitch) * size_t(g.line_mask->height));
  return g.line_mask;
}

host::FontCanvas canvas_of(page* p) { return {p->bits, p->pitch, p->width, p->height}; }

// Glyph-page pixel, 255 (no ink) outside the page.
inline int glyph_at(const page* p, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= p->width || y >= p->height) return 255;
  return p->bits[y * p->pitch + x];
}

}  // namespace

uint8_t text_reduce_block(const page* gp, int64_t bx, int64_t by) {
  int sum = 0;
  if (bx >= 0 && by >= 0 && bx + 4 <= gp->width && by + 4 <= gp->height) {
    const uint8_t* r0 = gp->bits + by * gp->pitch + bx;
    const uint8_t* r1 = r0 + gp->pitch;
    const uint8_t* r2 = r1 + gp->pitch;
    const uint8_t* r3 = r2 + gp->pitch;
    sum = r0[0] + r0[1] + r0[2] + r0[3] + r3[0] + r3[1] + r3[2] + r3[3] + r1[0] + r1[3] + r2[0] +
          r2[3] + 2 * (r1[1] + r1[2] + r2[1] + r2[2]);
  } else {
    for (int dy = 0; dy < 4; ++dy)
      for (int dx = 0; dx < 4; ++dx) {
        int v = glyph_at(gp, bx + dx, by + dy);
        sum += (dx == 1 || dx == 2) && (dy == 1 || dy == 2) ? 2 * v : v;
      }
  }
  return static_cast<uint8_t>(sum / 20);
}

namespace {

// One character drawn through the font onto the glyph page and brought into the mask at column
// `cursor`, n columns wide.
void draw_char(const font_record& r, int m, std::string_view ch, int32_t w, page* mask,
               int64_t cursor, int64_t n) {
  bool extra = r.thicken && env_font_cache_smart() == 0;
  // Columns the copy or the reduction reads: the page is at least that wide.
  page* gp = glyph_page_at_least(m == 1 ? int64_t{w} / 2 + w : 6 * int64_t{w});
  std::memset(gp->bits, 255, size_t(gp->pitch) * size_t(gp->height));
  host::FontCanvas cv = canvas_of(gp);
  int rows = std::min(r.size, mask->height);
  // A one-byte character of no extent measures -1 oversampled, so the cursor can stand left of
  // the mask: only the columns inside it are written.
  const int64_t first = std::max<int64_t>(0, -cursor);
  if (m == 1) {
    host::font_text_out(g.context.font, cv, w, 0, ch);
    if (extra) host::font_text_out(g.context.font, cv, w + 1, 0, ch);
    for (int row = 0; row < rows && n > first; ++row) {
      uint8_t* dst = mask->bits + int64_t{row} * mask->pitch;
      for (int64_t c = first; c < n; ++c)
        dst[cursor + c] = static_cast<uint8_t>(glyph_at(gp, w / 2 + c, row));
    }
    return;
  }
  int x = static_cast<int>(4 * int64_t{w});
  host::font_text_out(g.context.font, cv, x + 1, 1, ch);
  if (extra) {
    host::font_text_out(g.context.font, cv, x - 1, 1, ch);
    host::font_text_out(g.context.font, cv, x + 1, -1, ch);
    host::font_text_out(g.context.font, cv, x - 1, -1, ch);
  }
  for (int row = 0; row < rows && n > first; ++row) {
    uint8_t* dst = mask->bits + int64_t{row} * mask->pitch;
    for (int64_t c = first; c < n; ++c)
      dst[cursor + c] = text_reduce_block(gp, 2 * int64_t{w} + 4 * c, 4 * int64_t{row});
  }
}

// Every stroke one pixel wider to the right and down: each pixel takes the darkest of itself
// and its right, lower and lower-right neighbours, in place, left to right and top to bottom.
void embolden(page* mask, int32_t size, int64_t cursor) {
  int rows = std::min(size - 1, mask->height);
  int64_t cols = std::min<int64_t>(cursor, mask->width) - 1;
  for (int row = 0; row < rows; ++row) {
    uint8_t* a = mask->bits + int64_t{row} * mask->pitch;
    const uint8_t* b = a + mask->pitch;
    for (int64_t c = 0; c < cols; ++c) a[c] = std::min({a[c], a[c + 1], b[c], b[c + 1]});
  }
}

void paint(page* mask, int32_t W, int32_t H, page* p, const font_record& r, int64_t dx, int64_t dy,
           uint32_t colour) {
  page_rect s = {0, 0, W, H};
  page_rect d = {text_add32(r.x, dx), text_add32(r.y, dy), W, H};
  if (page_clip_copy(mask, &s, p, &d) == 0) page_colour_through_mask(mask, &s, p, &d, colour);
}

// The outline's eight directions, in their drawing order.
void paint_outline(page* mask, int32_t W, int32_t H, page* p, const font_record& r, int J,
                   uint32_t colour) {
  const int dirs[8][2] = {{J, J}, {-J, J}, {J, -J}, {-J, -J}, {J, 0}, {-J, 0}, {0, -J}, {0, J}};
  for (const auto& d : dirs) paint(mask, W, H, p, r, d[0], d[1], colour);
}

}  // namespace

void text_render_mode_set(int32_t mode) { g.mode = mode; }
int32_t text_render_mode_get() { return g.mode; }

int text_render_factor() {
  if (g.mode == 0) return 1;
  if (g.mode == 2) return vm_pending_get().text_skip_now() ? 1 : 4;
  return 4;
}

int font_select(const font_record* r, int m) {
  int64_t h = int64_t{m} * r->size;
  int64_t w = int64_t{m} * r->width + ((r->size & 1) ? m / 2 : 0);
  std::string face(font_record_face(*r));
  int pitch = host::FONT_PITCH_DEFAULT;
  if (text_links_get().font_is_extra(face.c_str()))
    pitch = r->proportional ? host::FONT_PITCH_VARIABLE : host::FONT_PITCH_FIXED;
  TextContext& c = g.context;
  // The pitch counts too: a change of only the proportional wish takes effect.
  if (c.font && c.face == face && c.height == h && c.width == w && c.pitch == pitch)
    return r->cache_match;
  release_context();
  host::FontRequest request;
  request.face = face;
  request.height = static_cast<int>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
  request.width = static_cast<int>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
  request.charset = host::FONT_CHARSET_DEFAULT;
  request.pitch = pitch;
  c.font = host::font_create(request);
  c.face = face;
  c.height = h;
  c.width = w;
  c.pitch = pitch;
  if (drawable(*r)) glyph_page_at_least(4 * w);
  return r->cache_match;
}

int text_context_extent(std::string_view ch) {
  return g.context.font ? host::font_text_extent(g.context.font, ch) : 0;
}

int32_t text_measure(const font_record* r, std::string_view text, int store_widths,
                     text_size* out) {
  int m = text_render_factor();
  bool match = font_select(r, m) && glyph_cache_matches(*r, m);
  const glyph_cache& cache = glyph_cache_loaded();
  int64_t total = 0;
  if (store_widths) g.widths.clear();
  for (size_t i = 0; i < text.size() && text[i] != '\0';) {
    int len = text_char_length(text, i);
    uint32_t code = text_char_code(text, i, len);
    int32_t w;
    if (match && glyph_cache_has(cache, code)) {
      w = cache.header.advance[code];
    } else {
      int cx = text_context_extent(text.substr(i, len));
      w = m == 1 ? cx : (cx + 3) / 4 - (len == 1 ? 1 : 0);
    }
    total += w;
    if (store_widths) g.widths.push_back(w);
    i += len;
  }
  out->width = static_cast<int32_t>(total);
  out->height = r->size;
  return out->width;
}

int32_t text_render(const font_record* rec, page* p, std::string_view text, page_rect* out) {
  text = text.substr(0, std::min(text.size(), text.find('\0')));
  if (text.empty()) return 0;
  const font_record& r = rec ? *rec : font_record_template;
  text_size size{};
  text_measure(&r, text, 1, &size);
  int32_t W = size.width, H = size.height;
  *out = {r.x, r.y, W, H};
  if (g.width_override != 0) {
    W = text_add32(g.width_override, 1);
    out->width = W;
    g.width_override = 0;
  }
  if (!drawable(r)) return W;  // a size the line mask cannot hold: measured, nothing drawn
  page* mask = line_mask_for(r.size);
  int K = std::max(1, r.size / 9), J = std::max(1, r.size / 18);
  int m = text_render_factor();
  bool match = font_select(&r, m) && glyph_cache_matches(r, m);
  const glyph_cache& cache = glyph_cache_loaded();

  int64_t cursor = 0;
  size_t index = 0;
  for (size_t i = 0; i < text.size(); ++index) {
    int len = text_char_length(text, i);
    uint32_t code = text_char_code(text, i, len);
    int32_t w = index < g.widths.size() ? g.widths[index] : 0;
    bool have = match && glyph_cache_has(cache, code);
    // The cached glyph's own width counts too: a width measured in another mode may be smaller.
    if (have && cursor >= 0 &&
        cursor + std::max<int64_t>(w, cache.header.advance[code]) <= mask->width) {
      glyph_cache_fetch(code, mask->bits + cursor, mask->pitch);
    } else {
      int64_t n = std::min<int64_t>(w, mask->width - cursor);
      draw_char(r, m, text.substr(i, len), w, mask, cursor, n);
      if (match && !have && cursor >= 0 && cursor + w <= mask->width && w >= 1)
        glyph_cache_store(code, w, mask->bits + cursor, mask->pitch);
    }
    cursor += w;
    i += len;
  }

  if (text_links_get().font_bold() && r.size >= 2) embolden(mask, r.size, cursor);

  if (p) {
    auto edge = static_cast<uint32_t>(r.edge);
    uint32_t style = (edge >> 24) & 0x7F;
    auto shadow_switch = [&] { return text_links_get().font_shadow() != 0; };
    auto outline_switch = [&] { return text_links_get().fuchidori() != 0; };
    switch (style) {
      case 0:
        paint(mask, W, H, p, r, K, J, edge);
        break;
      case 1:
        paint_outline(mask, W, H, p, r, J, edge);
        break;
      case 2:
        paint_outline(mask, W, H, p, r, J, edge);
        paint(mask, W, H, p, r, 2 * J, 2 * J, edge);
        paint(mask, W, H, p, r, 2 * J, J, edge);
        break;
      case 3:
        paint(mask, W, H, p, r, 2 * J, 2 * J, edge | 0x808080);
        paint(mask, W, H, p, r, 2 * J, J, edge | 0x808080);
        paint_outline(mask, W, H, p, r, J, edge);
        break;
      case 4:
      case 5:
      case 6:
      case 7: {
        if (shadow_switch()) {
          // Painted twice at one place: darker than one paint.
          int sx = style == 5 ? 2 * J + 1 : 2 * J;
          uint32_t c = style >= 6 ? (edge & 0x00FFFFFF) : (edge | 0x505050);
          paint(mask, W, H, p, r, sx, 2 * J, c);
          paint(mask, W, H, p, r, sx, 2 * J, c);
        }
        if (outline_switch()) paint_outline(mask, W, H, p, r, J, edge);
        break;
      }
      default:
        break;
    }
  }
  // The rectangle keeps its corner; only its size grows with the edge.
  uint32_t style = (static_cast<uint32_t>(r.edge) >> 24) & 0x7F;
  if (style <= 1) {
    out->width = text_add32(out->width, K + 1);
    out->height = text_add32(out->height, J);
  } else if (style <= 7) {
    out->width = text_add32(out->width, 2 * K + 1);
    out->height = text_add32(out->height, 2 * J);
  }
  if (p) {
    paint(mask, W, H, p, r, 0, 0, static_cast<uint32_t>(r.colour));
    page_invalidate(p, out);
  }
  return W;
}

const std::vector<int32_t>& text_width_list() { return g.widths; }

void text_render_width_override_set(int32_t width) { g.width_override = width; }
int32_t text_render_width_override_get() { return g.width_override; }

const page* text_line_mask() {
  check_pages();
  return g.line_mask;
}

void text_line_mask_free() { destroy_page(&g.line_mask); }

void text_state::reset_render() {
  release_context();
  destroy_page(&g.line_mask);
  g = RenderState{};
}

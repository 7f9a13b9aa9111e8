// The frame gate, the sprite lock, the per-frame update of every sprite and the cell repaint.
#include "graphics/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/pixel_ops.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "graphics/sprite.h"
#include "host/system.h"
#include "platform/env.h"
#include "vm/clock.h"
#include "vm/pending.h"
#include "vm/vm_hooks.h"

namespace {

constexpr double kPi = 3.1415926535;  // the easing curves' own value

struct CompositorState {
  int lock = 0;
  uint32_t last_frame = 0;  // host clock when the last frame was allowed
  int max_fps = 0;          // read once from the environment; 0: not read yet
  bool culling = true;
  int band_limit = 8;  // most bands of rows one redraw is split into over the worker pool
};
CompositorState g;

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Truncation towards zero of a result that may be out of range or not a number.
int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_MAX / 2;
  if (v <= -9.0e18) return INT64_MIN / 2;
  return static_cast<int64_t>(v);
}

// |now - then| on the wrapping script clock.
int64_t elapsed(int32_t now, int32_t then) {
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
  return d < 0 ? -int64_t{d} : int64_t{d};
}

int32_t minus(int32_t now, int64_t e) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(e));
}

int entries(int32_t count, int max) { return std::clamp<int32_t>(count, 0, max); }

// Marks the shown area: the first time in an update, the sprite's source rectangle is announced.
void mark_shown(sprite* s) {
  if (s->touched) return;
  s->touched = 1;
  page_rect r = {s->src_x, s->src_y, s->width, s->height};
  page_invalidate(s->source, &r);
}

// Animation frames are numbered row by row over the whole source page; -2 is the home position.
void frame_position(const sprite* s, int32_t f, int32_t* x, int32_t* y) {
  if (f == -2) {
    *x = s->home_x;
    *y = s->home_y;
    return;
  }
  // A frame narrower than a pixel would divide by zero; it counts as one pixel wide.
  const int64_t w = std::max(1, s->width);
  const int64_t n = std::max<int64_t>(1, s->source ? s->source->width / w : 1);
  *x = saturate(int64_t{s->width} * (f % n));
  *y = saturate((f / n) * int64_t{s->height});
}

// Steps a table of timed entries: at most 100 entries per call, the remainder kept in *e.
// Returns the new index; a held final entry (ms < 0) stops the animation.
template <class Entry, class Ms, class Leave>
void advance(int32_t* state, int32_t* index, int32_t* time, int count, Entry* table, int64_t* e,
             Ms ms_of, Leave leave) {
  for (int k = 0; k < 100; ++k) {
    *e -= *time;
    if (*index >= 0 && *index < count) leave(table[*index]);
    *index += 1;
    if (*index < 0) *index = 0;
    if (*index >= count) {
      *index = 0;
      *state = 2;
    }
    const int32_t ms = ms_of(table[*index]);
    if (ms < 0) {
      *state = 0;
      *e = 0;
      return;
    }
    *time = ms;
    if (*e < *time) return;
  }
}

void update_frame_animation(sprite* s, int32_t now) {
  if (s->anim_state == 0 || elapsed(now, s->anim_start) < s->anim_time) return;
  const int count = entries(s->anim_count, SPRITE_ANIM_MAX);
  if (count == 0) {
    s->anim_state = 0;
    return;
  }
  const bool had = s->anim_index >= 0 && s->anim_index < count;
  const int32_t before = had ? s->anim[s->anim_index].frame : 0;
  int64_t e = elapsed(now, s->anim_start);
  advance(
      &s->anim_state, &s->anim_index, &s->anim_time, count, s->anim, &e,
      [](const sprite_anim_entry& a) { return a.ms; }, [](const sprite_anim_entry&) {});
  s->anim_start = minus(now, e);
  s->smooth_time = s->anim_start;
  s->smooth_changed = 1;
  const int32_t f = s->anim[s->anim_index].frame;
  frame_position(s, f, &s->src_x, &s->src_y);
  if (!had || f != before) {
    s->xf_stamp = 0;
    mark_shown(s);
  }
}

void update_cross_fade(sprite* s, int32_t now) {
  if (!s->smooth || (!s->smooth_changed && elapsed(now, s->smooth_time) < 50)) return;
  s->smooth_time = now;
  const bool changed = s->smooth_changed != 0;
  if (changed) {
    const int count = entries(s->anim_count, SPRITE_ANIM_MAX);
    int next = s->anim_index + 1;
    if (next < 0 || next >= count) next = 0;
    if (count > 0) {
      frame_position(s, s->anim[next].frame, &s->next_x, &s->next_y);
    } else {
      s->next_x = s->src_x;
      s->next_y = s->src_y;
    }
    s->xf_stamp = 0;
  }
  if (!changed && s->src_x == s->next_x && s->src_y == s->next_y) return;
  s->smooth_changed = 0;
  const int64_t L = std::clamp<int64_t>(
      255 - elapsed(now, s->anim_start) * 255 / std::max(s->anim_time, 1), 0, 255);
  page* src = s->source;
  page* work = s->smooth_page;
  if (src && work) {
    const page_rect cur = {s->src_x, s->src_y, s->width, s->height};
    const page_rect nxt = {s->next_x, s->next_y, s->width, s->height};
    const page_rect to = {0, 0, s->width, s->height};
    page_copy_rect(src, &cur, work, &to);
    if (src->alpha && work->alpha) page_copy_rect(src->alpha, &cur, work->alpha, &to);
    if (s->anim_state != 0 && L != 255) {
      page_blend_rect(src, &nxt, work, &to, static_cast<int>(L));
      if (src->alpha && work->alpha)
        page_blend_rect(src->alpha, &nxt, work->alpha, &to, static_cast<int>(L));
    }
  }
  mark_shown(s);
}

void update_transparency(sprite* s, int32_t now) {
  if (s->alfa_state == 0) return;
  const int count = entries(s->alfa_count, SPRITE_ALFA_MAX);
  if (count == 0) {
    s->alfa_state = 0;
    return;
  }
  if (elapsed(now, s->alfa_start) >= s->alfa_time) {
    int64_t e = elapsed(now, s->alfa_start);
    advance(
        &s->alfa_state, &s->alfa_index, &s->alfa_time, count, s->alfa, &e,
        [](const sprite_alfa_entry& a) { return a.ms; },
        [s](const sprite_alfa_entry& a) { s->alfa_from = a.level; });
    s->alfa_start = minus(now, e);
  }
  if (s->alfa_index < 0 || s->alfa_index >= count) return;
  const sprite_alfa_entry& entry = s->alfa[s->alfa_index];
  int64_t L = entry.level;
  if (entry.ms > 0 && s->alfa_time != 0) {
    const int64_t e = elapsed(now, s->alfa_start);
    L = ((int64_t{s->alfa_time} - e) * s->alfa_from + int64_t{entry.level} * e) / s->alfa_time;
  }
  L = std::clamp<int64_t>(L, 0, 255);
  if (L == s->level) return;
  s->level = static_cast<int32_t>(L);
  if (s->touched) return;
  if (!s->transform) {
    mark_shown(s);
  } else {
    page_rect r = {0, 0, s->xf_width, s->xf_height};
    page_invalidate(s->xf_page, &r);
  }
}

void update_rotation(sprite* s, int32_t now) {
  if (s->rot_state == 0) return;
  int64_t t = elapsed(now, s->rot_start);
  if (s->rot_state == 1 && t >= s->rot_time) {
    t = s->rot_time;
    s->rot_state = 0;
  }
  // A turn of no duration reaches its target at once.
  const float a = s->rot_time != 0
                      ? s->rot_from + (s->rot_to - s->rot_from) / static_cast<float>(s->rot_time) *
                                          static_cast<float>(t)
                      : s->rot_to;
  if (a != s->angle) {
    s->angle = a;
    s->xf_stamp = 0;
  }
}

void update_scale(sprite* s, sprite_scale_axis a) {
  if (a.state == 0) return;
  const int32_t now = vm_time_now();
  const int count = entries(a.count, SPRITE_SCALE_MAX);
  if (count == 0) {
    a.state = 0;
    return;
  }
  int64_t e = elapsed(now, a.start);
  if (e >= a.time) {
    for (int k = 0; k < 100; ++k) {
      e -= a.time;
      if (a.index >= 0 && a.index < count) a.from = a.keys[a.index].scale;
      a.index += 1;
      if (a.index < 0) a.index = 0;
      if (a.index >= count) {
        a.index = 0;
        a.state = 2;
      }
      const int32_t word = a.keys[a.index].word;
      if (word < 0) {
        a.state = 0;
        e = 0;
        break;
      }
      a.time = static_cast<int32_t>(static_cast<uint32_t>(word) & 0x84FFFFFFu);
      a.easing = static_cast<uint32_t>(word) & 0x78000000u;
      if (e < a.time) break;
    }
    a.start = minus(now, e);
  }
  if (a.index < 0 || a.index >= count) return;
  const sprite_scale_key& key = a.keys[a.index];
  double v = key.scale;
  // An entry whose word holds only easing bits has no duration: it reaches its value at once.
  if (key.word > 0 && a.time > 0) {
    const double D = a.time;
    const double t = static_cast<double>(std::clamp<int64_t>(e, 0, a.time));
    const double from = a.from, d = double{key.scale} - from;
    if (a.easing & 0x40000000u)
      v = from + d - d * std::sin((D - t) * kPi / D * 0.5);
    else if (a.easing & 0x20000000u)
      v = from + d * std::sin(t * kPi / D * 0.5);
    else
      v = ((D - t) * from + t * key.scale) / D;
  }
  const float f = static_cast<float>(v);
  if (f != a.scale) {
    a.scale = f;
    s->xf_stamp = 0;
  }
}

// A scaled half-diagonal, limited so that twice the square's half still fits 32 bits.
int64_t scaled_extent(float scale, double half) {
  const double v = std::fabs(static_cast<double>(scale)) * half;
  if (!(v < double{1 << 29})) return int64_t{1} << 29;
  return static_cast<int64_t>(v);
}

void fill_bytes(page* p, uint8_t v) {
  if (p) std::memset(p->bits, v, static_cast<size_t>(p->pitch) * p->height);
}

void destroy_with_alpha(page* p) {
  if (!p) return;
  if (p->alpha) page_destroy(p->alpha, 0);
  page_destroy(p, 0);
}

void rebuild_transformed(sprite* s, int32_t now) {
  if (s->xf_page) {
    page_rect old = {0, 0, s->xf_width, s->xf_height};
    page_invalidate(s->xf_page, &old);
  }
  s->xf_stamp = now;
  // The half-diagonal in whole pixels, from halves cut to whole pixels (70 for 100 x 100).
  const double hw = s->width / 2, hh = s->height / 2;
  const double half = std::floor(std::sqrt(hw * hw + hh * hh));
  const int64_t a = scaled_extent(s->xscale, half) + 1;
  const int64_t b = scaled_extent(s->yscale, half) + 1;
  const int64_t m = ((std::max(a, b) + 50) / 50) * 50;
  int64_t w = 2 * m, h = 2 * m, x = int64_t{s->x} - m, y = int64_t{s->y} - m, ox = 0, oy = 0;
  if (x < 0) {
    ox = x;
    x = 0;
  }
  if (y < 0) {
    oy = y;
    y = 0;
  }
  const int64_t cw = env_client_width(), ch = env_client_height();
  if (x + w >= cw) w = cw - x;
  if (y + h >= ch) h = ch - y;
  s->xf_width = saturate(w);
  s->xf_height = saturate(h);
  s->xf_x = saturate(x);
  s->xf_y = saturate(y);
  if (w <= 0 || h <= 0 || x > cw || y > ch) return;
  page* src = s->source;
  if (!src) return;
  if (s->xf_page && s->xf_page->width == w && s->xf_page->height == h) {
    fill_bytes(s->xf_page->alpha, 255);
  } else {
    destroy_with_alpha(s->xf_page);
    page* xf = src->is_8bit ? page_alloc_grey(s->xf_width, s->xf_height, 0)
                            : page_alloc_rgb(s->xf_width, s->xf_height, 0);
    if (src->is_8bit) std::memcpy(xf->palette, src->palette, sizeof(page_rgbquad) * 256);
    if (src->alpha) {
      xf->alpha = page_alloc_grey(xf->width, xf->height, 0);
      xf->owns_alpha = 1;
      fill_bytes(xf->alpha, 255);
    }
    s->xf_page = xf;
  }
  page* xf = s->xf_page;
  const uint32_t colour =
      (uint32_t{src->bits[0]} << 16) | (uint32_t{src->bits[1]} << 8) | src->bits[2];
  page_rect all = {0, 0, xf->width, xf->height};
  page_fill_rect(xf, &all, colour);
  xf->draw_mode = src->draw_mode;
  const page_rect square = {saturate(ox), saturate(oy), saturate(2 * m), saturate(2 * m)};
  if (s->smooth_page) {
    page_rect from = {0, 0, s->width, s->height};
    page_rotate_zoom_copy(s->smooth_page, &from, xf, &square, s->angle, s->xscale, s->yscale);
  } else {
    page_rect from = {s->src_x, s->src_y, s->width, s->height};
    page_rotate_zoom_copy(src, &from, xf, &square, s->angle, s->xscale, s->yscale);
  }
  page_invalidate(xf, &square);
}

// ---- the cell repaint ----

// One sprite as the redraw of a page sees it: what it draws, from where, and where it lands.
struct Item {
  page* src;
  page_rect srect;
  int64_t left, top, right, bottom;  // on the destination page
  int level;
  bool opaque;  // every pixel it covers ends as its own, whatever lay below
};

struct Piece {
  int item;
  int64_t left, top, right, bottom;
};

struct Scratch {
  std::vector<Item> items;
  std::vector<int> hits;
  std::vector<int64_t> edges;
  std::vector<std::pair<int64_t, int64_t>> open, next_open;
  std::vector<Piece> pieces;
  std::vector<Piece> draws;  // a culled redraw's pieces in drawing order
  std::vector<int64_t> row_weight;
  std::vector<uint8_t> marks;
  std::vector<page_tracker*> order;
};
Scratch& scratch() {
  static Scratch s;
  return s;
}

bool inside(const page* p, const page_rect& r) {
  return r.x >= 0 && r.y >= 0 && int64_t{r.x} + r.width <= p->width &&
         int64_t{r.y} + r.height <= p->height && r.width > 0 && r.height > 0;
}

// What the sprites drawing on P show, oldest first; false when one of them reads P itself, so
// its pieces must be drawn exactly as listed.
bool collect_items(page* P, std::vector<Item>* items) {
  items->clear();
  bool reads_itself = false;
  for (sprite* s = sprite_list_tail(); s; s = s->prev) {
    if (s->dest != P || s->hide != 0 || s->level == 255) continue;
    Item it{};
    int64_t x = 0, y = 0;
    if (s->transform && s->xf_page) {
      it.src = s->xf_page;
      it.srect = {0, 0, s->xf_width, s->xf_height};
      x = s->xf_x;
      y = s->xf_y;
    } else if (s->transform) {
      it.src = s->source;
      it.srect = {0, 0, s->width, s->height};
      x = int64_t{s->x} - s->width / 2;
      y = int64_t{s->y} - s->height / 2;
    } else if (s->smooth) {
      it.src = s->smooth_page;
      it.srect = {0, 0, s->width, s->height};
      x = s->x;
      y = s->y;
    } else {
      it.src = s->source;
      it.srect = {s->src_x, s->src_y, s->width, s->height};
      if (!it.src || page_clip_rect(it.src, &it.srect)) continue;
      x = s->x;
      y = s->y;
    }
    page* src = it.src;
    if (!src) continue;
    if (src == P || src->alpha == P || (P->alpha && (src == P->alpha || src->alpha == P->alpha)))
      reads_itself = true;
    it.left = x;
    it.top = y;
    it.right = x + it.srect.width;
    it.bottom = y + it.srect.height;
    it.level = s->level;
    const int mode = src->draw_mode;
    it.opaque = mode != 1 && mode != 3 && mode != 4 && !src->alpha && s->level == 0 &&
                inside(src, it.srect) && !(!src->is_8bit && P->is_8bit);
    items->push_back(it);
  }
  return !reads_itself;
}

// Draws the part of an item inside [left, right) x [top, bottom) of the destination.
void draw_piece(const Item& it, page* P, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max(left, it.left);
  top = std::max(top, it.top);
  right = std::min(right, it.right);
  bottom = std::min(bottom, it.bottom);
  if (right <= left || bottom <= top) return;
  page_rect s = {saturate(it.srect.x + (left - it.left)), saturate(it.srect.y + (top - it.top)),
                 saturate(right - left), saturate(bottom - top)};
  page_rect d = {saturate(left), saturate(top), s.width, s.height};
  sprite_blit(it.src, &s, P, &d, it.level);
}

// A region of cells with what opaque sprites cover left out: it is cut into bands of rows in which
// every opaque sprite covers all rows or none, and in each band the sprites are walked from the
// top, keeping the columns nothing opaque has covered yet; the pieces found are then drawn from
// the bottom up. Each pixel thus gets the topmost opaque sprite over it and what lies above.
void repaint_culled(const std::vector<Item>& items, const std::vector<int>& hits,
                    const page_rect& cell) {
  Scratch& sc = scratch();
  const int64_t cl = cell.x, ct = cell.y, cr = int64_t{cell.x} + cell.width,
                cb = int64_t{cell.y} + cell.height;
  sc.edges.clear();
  sc.edges.push_back(ct);
  sc.edges.push_back(cb);
  for (int i : hits) {
    const Item& it = items[static_cast<size_t>(i)];
    if (!it.opaque) continue;
    if (it.top > ct && it.top < cb) sc.edges.push_back(it.top);
    if (it.bottom > ct && it.bottom < cb) sc.edges.push_back(it.bottom);
  }
  std::sort(sc.edges.begin(), sc.edges.end());
  sc.edges.erase(std::unique(sc.edges.begin(), sc.edges.end()), sc.edges.end());
  for (size_t b = 0; b + 1 < sc.edges.size(); ++b) {
    const int64_t top = sc.edges[b], bottom = sc.edges[b + 1];
    sc.open.assign(1, {cl, cr});
    sc.pieces.clear();
    for (size_t k = hits.size(); k-- > 0 && !sc.open.empty();) {
      const Item& it = items[static_cast<size_t>(hits[k])];
      if (it.bottom <= top || it.top >= bottom) continue;
      sc.next_open.clear();
      for (const auto& [l, r] : sc.open) {
        const int64_t pl = std::max(l, it.left), pr = std::min(r, it.right);
        if (pl >= pr) {
          sc.next_open.push_back({l, r});
          continue;
        }
        sc.pieces.push_back({hits[k], pl, top, pr, bottom});
        if (it.opaque) {
          if (l < pl) sc.next_open.push_back({l, pl});
          if (pr < r) sc.next_open.push_back({pr, r});
        } else {
          sc.next_open.push_back({l, r});
        }
      }
      sc.open.swap(sc.next_open);
    }
    for (size_t k = sc.pieces.size(); k-- > 0;) sc.draws.push_back(sc.pieces[k]);
  }
}

// Leaves out the sprites that one opaque sprite above covers wholly inside the region: they
// would draw nothing, and their edges would only cut the region into more bands.
void drop_hidden(const std::vector<Item>& items, std::vector<int>* hits, int64_t x0, int64_t y0,
                 int64_t x1, int64_t y1) {
  std::vector<int>& h = *hits;
  for (size_t k = h.size(); k-- > 0;) {
    const Item& it = items[static_cast<size_t>(h[k])];
    if (!it.opaque) continue;
    const int64_t l = std::max(it.left, x0), t = std::max(it.top, y0), r = std::min(it.right, x1),
                  b = std::min(it.bottom, y1);
    // Everything below k inside [l, r) x [t, b) is hidden.
    size_t out = 0;
    for (size_t j = 0; j < k; ++j) {
      const Item& low = items[static_cast<size_t>(h[j])];
      const bool hidden = std::max(low.left, x0) >= l && std::max(low.top, y0) >= t &&
                          std::min(low.right, x1) <= r && std::min(low.bottom, y1) <= b;
      if (!hidden) h[out++] = h[j];
    }
    if (out == k) continue;
    h.erase(h.begin() + static_cast<std::ptrdiff_t>(out),
            h.begin() + static_cast<std::ptrdiff_t>(k));
    k = out;  // the loop goes on below the covering sprite, which is now at index out
  }
}

// Draws the listed pieces clipped to the rows [top, bottom).
void draw_rows(const Scratch& sc, page* P, int64_t top, int64_t bottom) {
  for (const Piece& pc : sc.draws)
    draw_piece(sc.items[static_cast<size_t>(pc.item)], P, pc.left, std::max(pc.top, top), pc.right,
               std::min(pc.bottom, bottom));
}

// Below this many dirty pixels a redraw stays on the calling thread: waking the workers would
// cost more than the few cells take.
constexpr int64_t kBandedPixels = int64_t{1} << 17;
constexpr int64_t kMinBandRows = 16;
constexpr int kMaxBands = 8;

// Draws the listed pieces. A large redraw is cut into bands of rows of about equal work that the
// worker pool draws at once: each band draws every piece clipped to its rows, so each pixel gets
// the same pieces in the same order as on one thread, and no two bands write the same row.
void draw_listed(Scratch& sc, page* P, int64_t dirty_pixels) {
  int bands = std::min(g.band_limit, kMaxBands);
  // Drawing onto a page's alpha page announces the change (page_invalidate), which only the
  // calling thread may do.
  if (dirty_pixels < kBandedPixels || bands < 2 || P->alpha) {
    draw_rows(sc, P, INT64_MIN, INT64_MAX);
    return;
  }
  bands = static_cast<int>(
      std::min<int64_t>({bands, host::processor_count(), int64_t{P->height} / kMinBandRows}));
  if (bands < 2) {
    draw_rows(sc, P, INT64_MIN, INT64_MAX);
    return;
  }
  // The width drawn on each row (a piece costs about its width per row), from the steps where
  // pieces begin and end.
  const int64_t h = P->height;
  std::vector<int64_t>& w = sc.row_weight;
  w.assign(static_cast<size_t>(h) + 1, 0);
  for (const Piece& pc : sc.draws) {
    const Item& it = sc.items[static_cast<size_t>(pc.item)];
    const int64_t l = std::max(pc.left, it.left), r = std::min(pc.right, it.right);
    const int64_t t = std::clamp<int64_t>(std::max(pc.top, it.top), 0, h);
    const int64_t b = std::clamp<int64_t>(std::min(pc.bottom, it.bottom), 0, h);
    if (r <= l || b <= t) continue;
    w[static_cast<size_t>(t)] += r - l;
    w[static_cast<size_t>(b)] -= r - l;
  }
  int64_t total = 0, run = 0;
  for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
    run += w[y];
    w[y] = run;
    total += run;
  }
  struct Job {
    const Scratch* sc;
    page* P;
    int64_t edge[kMaxBands + 1];
  } job{&sc, P, {}};
  job.edge[0] = 0;
  int count = 1;
  int64_t sum = 0;
  for (int64_t y = 0; y < h && count < bands; ++y) {
    sum += w[static_cast<size_t>(y)];
    if (sum * bands >= total * count && y + 1 - job.edge[count - 1] >= kMinBandRows &&
        h - (y + 1) >= kMinBandRows)
      job.edge[count++] = y + 1;
  }
  job.edge[0] = INT64_MIN;
  job.edge[count] = INT64_MAX;
  host::run_threads(
      count,
      [](void* context, int k) {
        const Job* j = static_cast<const Job*>(context);
        draw_rows(*j->sc, j->P, j->edge[k], j->edge[k + 1]);
      },
      &job, true);
}

// Dependencies between canvases: a tracked page shown by a sprite on another tracked page is
// repainted first, so the page that shows it copies fresh pixels.
void order_by_dependency(std::vector<page_tracker*>* order) {
  const size_t n = order->size();
  std::vector<int> depth(n, 0);
  auto index_of = [&](const page* p) -> int {
    if (!p) return -1;
    for (size_t i = 0; i < n; ++i)
      if ((*order)[i]->page == p) return static_cast<int>(i);
    return -1;
  };
  for (size_t pass = 0; pass < n; ++pass) {
    bool changed = false;
    for (sprite* s = sprite_list_head(); s; s = s->next) {
      const int j = index_of(s->dest);
      if (j < 0) continue;
      const page* feeds[] = {s->source, s->source ? s->source->alpha : nullptr, s->smooth_page,
                             s->xf_page};
      for (const page* f : feeds) {
        const int i = index_of(f);
        if (i < 0 || i == j) continue;
        const int want = std::min(depth[static_cast<size_t>(i)] + 1, static_cast<int>(n));
        if (depth[static_cast<size_t>(j)] < want) {
          depth[static_cast<size_t>(j)] = want;
          changed = true;
        }
      }
    }
    if (!changed) break;
  }
  std::vector<size_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return depth[a] < depth[b]; });
  std::vector<page_tracker*> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = (*order)[idx[i]];
  order->swap(sorted);
}

}  // namespace

int sprite_lock_count() { return g.lock; }
void sprite_lock_set(int count) { g.lock = count; }
void compositor_set_culling(int on) { g.culling = on != 0; }
void compositor_set_band_limit(int bands) { g.band_limit = std::clamp(bands, 1, kMaxBands); }

int frame_gate(int force) {
  if (g.lock != 0) return 0;
  // Asked once for its side effects; its 120-frame cap while skipping is above the clamp of 80.
  vm_pending_get().text_skip_now();
  if (g.max_fps == 0) g.max_fps = std::clamp(env_get_int("MAX_FPS", 1000), 1, 80);
  if (!force) {
    const int32_t d = static_cast<int32_t>(host::clock_ms() - g.last_frame);
    const int64_t since = d < 0 ? -int64_t{d} : int64_t{d};
    if (since < 1000 / g.max_fps) return 0;
  }
  g.last_frame = host::clock_ms();
  return 1;
}

void sprite_blit(page* src, const page_rect* srect, page* dst, const page_rect* drect, int level) {
  if (!src || !dst) return;
  switch (src->draw_mode) {
    case 1:
      page_add_rect(src, srect, dst, drect, level);
      return;
    case 3:
      page_multiply_rect(src, srect, dst, drect, level);
      return;
    case 4:
      page_lighten_rect(src, srect, dst, drect, level);
      return;
    default:
      break;
  }
  if (src->alpha) {
    page_alpha_copy(src, srect, dst, drect, level);
  } else if (level == 0) {
    page_copy_rect(src, srect, dst, drect);
    if (dst->alpha) page_fill_rect(dst->alpha, drect, 0);
  } else {
    page_blend_rect(src, srect, dst, drect, level);
    if (dst->alpha) page_blend_colour_rect(dst->alpha, drect, 0, level);
  }
}

void page_tracker_redraw(page_tracker* t) {
  if (!t || !t->dirty) return;
  t->dirty = 0;
  page* P = t->page;
  if (!P) return;
  Scratch& sc = scratch();
  const bool cull = collect_items(P, &sc.items) && g.culling;
  int32_t cw = 0, ch = 0;
  page_tracker_cell_size(&cw, &ch);
  const size_t cols = static_cast<size_t>(t->columns);
  auto cell_rect = [&](int64_t i, int64_t j) {
    const int64_t x0 = j * cw, y0 = i * ch;
    return page_rect{saturate(x0), saturate(y0), saturate(std::min<int64_t>(P->width - x0, cw)),
                     saturate(std::min<int64_t>(P->height - y0, ch))};
  };
  if (!cull) {
    // Cell by cell, every piece of every sprite in list order.
    for (int32_t i = 0; i < t->rows; ++i) {
      for (int32_t j = 0; j < t->columns; ++j) {
        uint8_t& flag = t->cells[static_cast<size_t>(i) * cols + static_cast<size_t>(j)];
        if (!flag) continue;
        flag = 0;
        const page_rect cell = cell_rect(i, j);
        if (cell.width > 0 && cell.height > 0) {
          const int64_t r = int64_t{cell.x} + cell.width, b = int64_t{cell.y} + cell.height;
          for (const Item& it : sc.items) draw_piece(it, P, cell.x, cell.y, r, b);
        }
        screen_invalidate(&cell);
      }
    }
    return;
  }
  // Neighbouring dirty cells are repainted together, as rectangles of whole cells: longer rows
  // for the pixel operations and fewer pieces, with every pixel the same as cell by cell.
  sc.marks.assign(t->cells.begin(), t->cells.end());
  sc.draws.clear();
  int64_t dirty_pixels = 0;
  std::fill(t->cells.begin(), t->cells.end(), 0);
  auto marked = [&](int32_t i, int32_t j) {
    return sc.marks[static_cast<size_t>(i) * cols + static_cast<size_t>(j)] == 1;
  };
  for (int32_t i = 0; i < t->rows; ++i) {
    for (int32_t j = 0; j < t->columns; ++j) {
      if (!marked(i, j)) continue;
      int32_t j1 = j;
      while (j1 + 1 < t->columns && marked(i, j1 + 1)) ++j1;
      int32_t i1 = i;
      for (;;) {
        if (i1 + 1 >= t->rows) break;
        bool whole = true;
        for (int32_t k = j; k <= j1 && whole; ++k) whole = marked(i1 + 1, k);
        if (!whole) break;
        ++i1;
      }
      for (int32_t a = i; a <= i1; ++a)
        for (int32_t b = j; b <= j1; ++b)
          sc.marks[static_cast<size_t>(a) * cols + static_cast<size_t>(b)] = 2;
      const int64_t x0 = int64_t{j} * cw, y0 = int64_t{i} * ch;
      const int64_t x1 = std::min<int64_t>(P->width, (int64_t{j1} + 1) * cw);
      const int64_t y1 = std::min<int64_t>(P->height, (int64_t{i1} + 1) * ch);
      if (x1 <= x0 || y1 <= y0) continue;
      const page_rect region = {saturate(x0), saturate(y0), saturate(x1 - x0), saturate(y1 - y0)};
      dirty_pixels += (x1 - x0) * (y1 - y0);
      sc.hits.clear();
      bool any_opaque = false;
      for (size_t k = 0; k < sc.items.size(); ++k) {
        const Item& it = sc.items[k];
        if (it.right <= x0 || it.left >= x1 || it.bottom <= y0 || it.top >= y1) continue;
        sc.hits.push_back(static_cast<int>(k));
        any_opaque = any_opaque || it.opaque;
      }
      drop_hidden(sc.items, &sc.hits, x0, y0, x1, y1);
      if (any_opaque) {
        repaint_culled(sc.items, sc.hits, region);
      } else {
        for (int k : sc.hits) sc.draws.push_back({k, x0, y0, x1, y1});
      }
    }
  }
  draw_listed(sc, P, dirty_pixels);
  for (int32_t i = 0; i < t->rows; ++i)
    for (int32_t j = 0; j < t->columns; ++j)
      if (sc.marks[static_cast<size_t>(i) * cols + static_cast<size_t>(j)]) {
        const page_rect cell = cell_rect(i, j);
        screen_invalidate(&cell);
      }
}

void sprite_update_move(sprite* s) {
  if (s->move_state != 1) return;
  const int32_t now = vm_time_now();
  int64_t t =
      static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s->move_start));
  const int64_t D = s->move_time;
  if (t >= D) {
    s->move_state = 2;
    t = D;
  }
  auto ease = [&](int64_t from, int64_t d, bool slow_start, bool fast_start) -> int64_t {
    if (D == 0) return from + d;
    const double dd = static_cast<double>(d), tt = static_cast<double>(t),
                 DD = static_cast<double>(D);
    if (slow_start)
      return trunc64(static_cast<double>(from) + dd - dd * std::sin((DD - tt) * kPi / DD * 0.5));
    if (fast_start) return trunc64(static_cast<double>(from) + dd * std::sin(tt * kPi / DD * 0.5));
    return from + d * t / D;
  };
  const uint32_t e = s->move_easing;
  const int32_t nx = saturate(ease(s->move_from_x, s->move_dx, e & 0x40000000u, e & 0x20000000u));
  const int32_t ny = saturate(ease(s->move_from_y, s->move_dy, e & 0x10000000u, e & 0x08000000u));
  if (nx == s->x && ny == s->y) return;
  if (!s->transform) {
    page_rect old = {s->x, s->y, s->width, s->height};
    page_invalidate(s->dest, &old);
    s->x = nx;
    s->y = ny;
    page_rect now_at = {s->x, s->y, s->width, s->height};
    page_invalidate(s->dest, &now_at);
  } else {
    s->x = nx;
    s->y = ny;
    s->xf_stamp = 0;
  }
  s->touched = 1;
}

void sprite_update_xscale(sprite* s) { update_scale(s, sprite_x_axis(s)); }

void sprite_update_yscale(sprite* s) { update_scale(s, sprite_y_axis(s)); }

void sprite_update(sprite* s) {
  s->touched = 0;
  sprite_update_move(s);
  const int32_t now = vm_time_now();
  update_frame_animation(s, now);
  update_cross_fade(s, now);
  update_transparency(s, now);
  if (!s->transform) return;
  update_rotation(s, now);
  sprite_update_xscale(s);
  sprite_update_yscale(s);
  if (s->xf_stamp == 0 && s->level != 255 && s->hide == 0) rebuild_transformed(s, now);
}

void sprite_render_frame() {
  page* F = screen_get_frontbuffer();
  for (sprite* s = sprite_list_head(); s; s = s->next)
    if (s->dest != F) sprite_update(s);
  if (g.lock == 0) {
    std::vector<page_tracker*>& order = scratch().order;
    order.clear();
    int dirty = 0;
    for (page_tracker* t = page_tracker_list_head(); t; t = t->next) {
      if (t->page == F) continue;
      order.push_back(t);
      dirty += t->dirty ? 1 : 0;
    }
    if (dirty > 1) order_by_dependency(&order);
    for (page_tracker* t : order) page_tracker_redraw(t);
  }
  for (sprite* s = sprite_list_head(); s; s = s->next)
    if (s->dest == F) sprite_update(s);
  if (g.lock == 0) page_tracker_redraw(page_tracker_find(F));
  page_tracker* t = page_tracker_list_head();
  while (t) {
    page_tracker* next = t->next;
    if (t->refs == 0 && !t->permanent) page_tracker_free(t);
    t = next;
  }
}

void graphics_detail::compositor_reset() { g = CompositorState{}; }

// Dirty-cell trackers and page_invalidate, the one way changed pixels are announced.
#include <algorithm>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/page_holders.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "graphics/sprite.h"
#include "platform/env.h"

namespace {

struct TrackerState {
  page_tracker* head = nullptr;
  page_tracker* tail = nullptr;
  int count = 0;
  // The pages whose change is being passed on right now, outermost first: a chain of sprites
  // that leads back to one of them stops there instead of recursing without end.
  std::vector<page*> chain;
  void (*watch)(page*, const page_rect*) = nullptr;
};
TrackerState g;

int64_t cells_for(int64_t size, int64_t cell) { return (cell + size - 1) / cell; }

// Rectangles may hold any 32-bit values; the arithmetic is 64-bit and the cut-off towards zero
// of the divisions is the one the grid is defined with.
void mark(page_tracker* t, const page_rect& r) {
  t->dirty = 1;
  int32_t cw = 0, ch = 0;
  page_tracker_cell_size(&cw, &ch);
  const int64_t x = r.x, y = r.y, w = r.width, h = r.height;
  const int64_t c0 = std::max<int64_t>(0, x / cw), r0 = std::max<int64_t>(0, y / ch);
  const int64_t c1 = std::min<int64_t>(t->columns - 1, (x + w - 1) / cw);
  const int64_t r1 = std::min<int64_t>(t->rows - 1, (y + h - 1) / ch);
  for (int64_t row = r0; row <= r1; ++row)
    for (int64_t col = c0; col <= c1; ++col)
      t->cells[static_cast<size_t>(row * t->columns + col)] = 1;
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void page_tracker_cell_size(int32_t* cell_w, int32_t* cell_h) {
  // A client width below 1 would make empty cells; every cell is at least one pixel.
  const int64_t cw = std::max(1, env_client_width());
  *cell_w = static_cast<int32_t>(std::max<int64_t>(1, (cw + 15) / 16));
  *cell_h = static_cast<int32_t>(std::max<int64_t>(1, (cw + 8) / 9));
}

page_tracker* page_tracker_find(const page* p) {
  if (!p) return nullptr;
  for (page_tracker* t = g.head; t; t = t->next)
    if (t->page == p) return t;
  return nullptr;
}

page_tracker* page_tracker_attach(page* p, int32_t refs, bool at_tail) {
  if (!p) return nullptr;
  int32_t cw = 0, ch = 0;
  page_tracker_cell_size(&cw, &ch);
  auto* t = new page_tracker{};
  t->page = p;
  t->refs = refs;
  t->columns = static_cast<int32_t>(cells_for(p->width, cw));
  t->rows = static_cast<int32_t>(cells_for(p->height, ch));
  t->cells.assign(static_cast<size_t>(t->columns) * static_cast<size_t>(t->rows), 0);
  if (at_tail) {
    t->prev = g.tail;
    if (g.tail)
      g.tail->next = t;
    else
      g.head = t;
    g.tail = t;
  } else {
    t->next = g.head;
    if (g.head)
      g.head->prev = t;
    else
      g.tail = t;
    g.head = t;
  }
  ++g.count;
  return t;
}

page_tracker* page_tracker_create_front(int32_t refs) {
  return page_tracker_attach(screen_get_frontbuffer(), refs, true);
}

int page_tracker_count() { return g.count; }
page_tracker* page_tracker_list_head() { return g.head; }

void page_tracker_free(page_tracker* t) {
  if (!t) return;
  if (t->prev)
    t->prev->next = t->next;
  else
    g.head = t->next;
  if (t->next)
    t->next->prev = t->prev;
  else
    g.tail = t->prev;
  --g.count;
  delete t;
}

void page_tracker_release_front(page* front) {
  page_tracker* t = page_tracker_find(front);
  if (t && !t->permanent) --t->refs;
}

void page_invalidate(page* p, const page_rect* r) {
  if (sprite_lock_count() != 0 || !p || !r) return;
  if (std::find(g.chain.begin(), g.chain.end(), p) != g.chain.end()) return;
  if (g.watch) g.watch(p, r);
  if (page_tracker* t = page_tracker_find(p)) mark(t, *r);
  g.chain.push_back(p);
  // Hidden and invisible sprites pass changes on like visible ones.
  for (sprite* s = sprite_list_head(); s; s = s->next) {
    if (!s->dest || s->dest == p) continue;
    const bool shows = s->source && (s->source == p || s->source->alpha == p);
    page_rect moved;
    if (!s->transform) {
      if (!shows) continue;
      moved = {saturate(int64_t{s->x} + r->x - s->src_x), saturate(int64_t{s->y} + r->y - s->src_y),
               r->width, r->height};
    } else if (s->xf_page == p) {
      moved = {saturate(int64_t{s->xf_x} + r->x), saturate(int64_t{s->xf_y} + r->y), r->width,
               r->height};
    } else if (shows) {
      // The image is rebuilt at the next update and may land anywhere on the page.
      moved = {0, 0, 9999, 9999};
      s->xf_stamp = 0;
    } else {
      continue;
    }
    page_invalidate(s->dest, &moved);
  }
  g.chain.pop_back();
}

void page_invalidate_watch(void (*fn)(page*, const page_rect*)) { g.watch = fn; }

void tracker_forget_page(page* p) {
  // The tracker goes with its page; sprites that drew on it lose their destination meanwhile.
  if (page_tracker* t = page_tracker_find(p)) page_tracker_free(t);
}

void graphics_detail::tracker_reset() {
  while (g.head) page_tracker_free(g.head);
  g = TrackerState{};
}

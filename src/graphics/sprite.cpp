// The sprite list: creation, destruction, handles, the engine reset and shutdown.
#include "graphics/sprite.h"

#include "graphics/compositor.h"
#include "graphics/page_holders.h"
#include "graphics/presentation.h"
#include "graphics/reset_parts.h"
#include "vm/clock.h"

namespace {

// Keeps all live sprites in one doubly linked list that doubles as the stacking order and as the
// lookup table for handles. sprite_new adds at the head and sprite_destroy removes; the two put
// functions restack a sprite after sprite_list_take. The list works together with the page
// trackers: a sprite with a destination holds one reference on that page's tracker from creation
// to destruction. The engine reset destroys the sprites that are not permanent before it frees
// unreferenced trackers, because the first step lowers the counts that the second one tests.
struct SpriteList {
  sprite* head = nullptr;  // newest, drawn last (on top)
  sprite* tail = nullptr;  // oldest, drawn first
  int count = 0;
};
SpriteList g;

// The sprite must be in the list: one with null links would be taken for both head and tail and
// empty the list.
void unlink(sprite* s) {
  if (s->prev)
    s->prev->next = s->next;
  else
    g.head = s->next;
  if (s->next)
    s->next->prev = s->prev;
  else
    g.tail = s->prev;
  s->prev = s->next = nullptr;
  --g.count;
}

// A page the sprite owns, after its alpha page; kept pages stay (destroy without force).
void destroy_owned(page* p) {
  if (!p) return;
  if (p->alpha) page_destroy(p->alpha, 0);
  page_destroy(p, 0);
}

}  // namespace

sprite* sprite_new(page* source, int32_t x, int32_t y, int32_t w, int32_t h, page* dest) {
  // The braces zero every field, so states, hide, level, permanent and xf_stamp start at 0 without
  // being set here.
  auto* s = new sprite{};
  s->next = g.head;
  if (g.head)
    g.head->prev = s;
  else
    g.tail = s;
  g.head = s;
  ++g.count;
  s->source = source;
  s->src_x = s->home_x = x;
  s->src_y = s->home_y = y;
  s->width = w;
  s->height = h;
  s->dest = dest;
  s->x = s->y = SPRITE_PARKED;
  s->xscale = s->yscale = 1.0f;
  s->angle = 0.0f;
  s->anim_start = s->alfa_start = vm_time_now();
  s->group = s;
  s->handle = graphics_next_handle();
  if (dest) {
    if (page_tracker* t = page_tracker_find(dest)) {
      ++t->refs;
    } else {
      page_tracker_attach(dest, 1, false);
    }
  }
  return s;
}

void sprite_destroy(sprite* s) {
  // A permanent sprite survives this call, so callers that go on to free its pages must check
  // whether it is gone.
  if (!s || s->permanent) return;
  unlink(s);
  if (page_tracker* t = s->dest ? page_tracker_find(s->dest) : nullptr) --t->refs;
  page* xf = s->xf_page;
  page* smooth = s->smooth_page;
  s->xf_page = s->smooth_page = nullptr;
  destroy_owned(xf);
  destroy_owned(smooth);
  delete s;
}

sprite* sprite_from_handle(int32_t handle) {
  if (handle == 0) return nullptr;
  for (sprite* s = g.head; s; s = s->next)
    if (s->handle == handle) return s;
  return nullptr;
}

int sprite_is_invalid(int32_t handle) { return sprite_from_handle(handle) ? 0 : 1; }

int sprite_page_in_use(const page* p) {
  if (!p) return 0;
  for (sprite* s = g.head; s; s = s->next)
    if (s->source == p) return 1;
  return 0;
}

int sprite_count() { return g.count; }
sprite* sprite_list_head() { return g.head; }
sprite* sprite_list_tail() { return g.tail; }

// Lowers the count, which the put functions raise again, so each take needs exactly one put.
void sprite_list_take(sprite* s) { unlink(s); }

void sprite_list_put_over(sprite* s, sprite* at) {
  sprite* below = at ? at : g.head;
  sprite* above = at ? at->prev : nullptr;
  s->prev = above;
  s->next = below;
  if (above)
    above->next = s;
  else
    g.head = s;
  if (below)
    below->prev = s;
  else
    g.tail = s;
  ++g.count;
}

void sprite_list_put_under(sprite* s, sprite* at) {
  // Under `at` is the same place as over its older neighbour: with A, B, C from the head, under A
  // means over B.
  if (at && at->next) {
    sprite_list_put_over(s, at->next);
    return;
  }
  // Under the tail (or under `at`, the tail): the new tail.
  s->prev = g.tail;
  s->next = nullptr;
  if (g.tail)
    g.tail->next = s;
  else
    g.head = s;
  g.tail = s;
  ++g.count;
}

void sprite_mark_all_permanent() {
  for (sprite* s = g.head; s; s = s->next) s->permanent = 1;
  for (page_tracker* t = page_tracker_list_head(); t; t = t->next) t->permanent = 1;
}

void sprite_reset_all() {
  sprite* s = g.head;
  while (s) {
    // Read before sprite_destroy, which may delete s.
    sprite* next = s->next;
    s->move_state = s->anim_state = s->alfa_state = s->rot_state = s->xs_state = s->ys_state = 0;
    s->hide = 0;
    // The transformed image goes with the unkept pages below.
    s->xf_page = nullptr;
    s->x = s->y = SPRITE_PARKED;
    // xf_x and xf_y are the image's top-left corner while x and y are its centre: a 200 wide image
    // parks at 100000 - 100 = 99900.
    if (s->transform) {
      s->xf_x = SPRITE_PARKED - s->xf_width / 2;
      s->xf_y = SPRITE_PARKED - s->xf_height / 2;
    }
    sprite_destroy(s);  // keeps the permanent ones
    s = next;
  }
  page_tracker* t = page_tracker_list_head();
  while (t) {
    page_tracker* next = t->next;
    if (!t->permanent && t->refs == 0) page_tracker_free(t);
    t = next;
  }
  if (screen_get_frontbuffer() && !page_tracker_find(screen_get_frontbuffer()))
    page_tracker_create_front(1);
  page_free_unkept();
  sprite_lock_set(0);
}

void sprite_free_all() {
  while (g.head) {
    // Without this sprite_destroy would return at once and the loop would never end.
    g.head->permanent = 0;
    sprite_destroy(g.head);
  }
  while (page_tracker* t = page_tracker_list_head()) page_tracker_free(t);
}

void sprite_forget_page(page* p) {
  for (sprite* s = g.head; s; s = s->next) {
    if (s->source == p) s->source = nullptr;
    if (s->dest == p) s->dest = nullptr;
    if (s->smooth_page == p) s->smooth_page = nullptr;
    if (s->xf_page == p) {
      s->xf_page = nullptr;
      // A zero stamp marks the image as stale, so that it is built again.
      s->xf_stamp = 0;
    }
  }
}

void graphics_detail::sprite_reset() {
  // Only the records: the pages they point at go with the page list.
  while (sprite* s = g.head) {
    g.head = s->next;
    delete s;
  }
  // The loop moves only the head; this also clears the tail and the count.
  g = SpriteList{};
}

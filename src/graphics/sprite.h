// Sprites and the dirty-cell trackers of the pages they draw on.
//
// A sprite shows a rectangle of its source page on its destination page. A page that sprites
// draw on is a canvas repainted cell by cell from its sprites by the compositor
// (graphics/compositor.h); its page_tracker records which cells must be repainted.
// page_invalidate is the one way to announce changed pixels: it marks the page's cells and
// passes the change on to every sprite that shows the page, up to the front page and from there
// to the window (graphics/presentation.h). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/page.h"

inline constexpr int SPRITE_ANIM_MAX = 64;
inline constexpr int SPRITE_ALFA_MAX = 32;
inline constexpr int SPRITE_SCALE_MAX = 32;
// Where a new or reset sprite sits: off every page.
inline constexpr int32_t SPRITE_PARKED = 100000;

struct page_tracker {
  struct page* page;  // the tracked page; at most one tracker per page
  int32_t refs;       // sprites drawing on the page, plus one while it is the front page
  int32_t dirty;      // some cell was marked since the last redraw
  int32_t columns;
  int32_t rows;
  std::vector<uint8_t> cells;  // columns x rows, row after row; 1: repaint the cell
  int32_t permanent;           // survives the engine reset even with refs 0
  page_tracker* prev;
  page_tracker* next;
};

struct sprite_anim_entry {
  int32_t frame;
  int32_t ms;  // < 0: a final entry that is held
};

struct sprite_alfa_entry {
  int32_t level;
  int32_t ms;  // < 0: a final entry that is held
};

struct sprite_scale_key {
  float scale;
  int32_t word;  // duration and easing bits; < 0: a final entry that is held
};

// Times are milliseconds of the script clock (vm_time_now).
struct sprite {
  page* source;
  int32_t src_x, src_y;
  int32_t width, height;  // the shown rectangle, also one animation frame
  page* dest;
  int32_t x, y;  // top-left on dest, or the centre of a transformed sprite
  int32_t auto_release;
  int32_t home_x, home_y;  // src_x, src_y at creation (animation frame -2)
  int32_t level;           // 0 opaque .. 255 never drawn
  sprite* group;
  int32_t hide;        // 0 visible, negative hidden
  int32_t touched;     // the shown area was invalidated during the current update
  int32_t move_state;  // 0 idle, 1 moving, 2 arrived
  uint32_t move_easing;
  int32_t move_start, move_time;
  int32_t move_from_x, move_from_y;
  int32_t move_dx, move_dy;
  int32_t anim_state;  // 0 stopped, 1 running, 2 running and wrapped
  int32_t anim_start, anim_time, anim_index, anim_count;
  int32_t catch_up;
  sprite_anim_entry anim[SPRITE_ANIM_MAX];
  int32_t alfa_state, alfa_start, alfa_time, alfa_index;
  int32_t alfa_from;
  int32_t alfa_count;
  sprite_alfa_entry alfa[SPRITE_ALFA_MAX];
  int32_t smooth;
  int32_t smooth_time;
  int32_t smooth_changed;
  int32_t next_x, next_y;
  page* smooth_page;  // owned: the blended animation frame
  int32_t transform;
  page* xf_page;     // owned: the rotated and scaled image
  int32_t xf_stamp;  // 0: xf_page is stale
  int32_t xf_width, xf_height;
  int32_t xf_x, xf_y;
  int32_t rot_state;  // 0 none, 1 turning to rot_to, 2 turning without end
  float angle;
  float rot_from, rot_to;
  int32_t rot_start, rot_time;
  int32_t xs_state;
  float xscale;
  int32_t xs_start, xs_time, xs_index;
  float xs_from;
  int32_t xs_count;
  uint32_t xs_easing;
  sprite_scale_key xs_keys[SPRITE_SCALE_MAX];
  int32_t ys_state;
  float yscale;
  int32_t ys_start, ys_time, ys_index;
  float ys_from;
  int32_t ys_count;
  uint32_t ys_easing;
  sprite_scale_key ys_keys[SPRITE_SCALE_MAX];
  int32_t permanent;
  sprite* prev;    // towards the head (newer)
  sprite* next;    // towards the tail (older)
  int32_t handle;  // the script handle, from the page handles' counter: never 0, never reused
};

// The fields of one scaling axis of a sprite, so that x and y share the code that runs them.
struct sprite_scale_axis {
  int32_t& state;
  float& scale;
  int32_t& start;
  int32_t& time;
  int32_t& index;
  float& from;
  int32_t& count;
  uint32_t& easing;
  sprite_scale_key* keys;
};
inline sprite_scale_axis sprite_x_axis(sprite* s) {
  return {s->xs_state, s->xscale,   s->xs_start,  s->xs_time, s->xs_index,
          s->xs_from,  s->xs_count, s->xs_easing, s->xs_keys};
}
inline sprite_scale_axis sprite_y_axis(sprite* s) {
  return {s->ys_state, s->yscale,   s->ys_start,  s->ys_time, s->ys_index,
          s->ys_from,  s->ys_count, s->ys_easing, s->ys_keys};
}

// ---- Sprites ----

// A new sprite at the head of the list, parked at (100000, 100000); dest's tracker gets one
// more reference (made on first use).
sprite* sprite_new(page* source, int32_t x, int32_t y, int32_t w, int32_t h, page* dest);
// Nothing for a permanent sprite; otherwise unlinks it, lowers the refs of dest's tracker and
// destroys xf_page and smooth_page (each after its alpha page, without force).
void sprite_destroy(sprite* s);
// 0 when a sprite in the list has the handle, else 1.
int sprite_is_invalid(int32_t handle);
// The sprite with the handle, or null (walks the list like sprite_is_invalid).
sprite* sprite_from_handle(int32_t handle);
// 1 when some sprite's source is the page.
int sprite_page_in_use(const page* p);
int sprite_count();
sprite* sprite_list_head();
sprite* sprite_list_tail();
// Restacking (the priority builtins): takes a sprite out of the list, then puts it back directly
// over `at` (towards the head; null: at the head) or directly under it (null: at the tail).
void sprite_list_take(sprite* s);
void sprite_list_put_over(sprite* s, sprite* at);
void sprite_list_put_under(sprite* s, sprite* at);
// Sets permanent on every sprite and every tracker (after the initial script).
void sprite_mark_all_permanent();
// The sprite part of the engine reset: animations stopped, sprites parked, the non-permanent
// ones destroyed, unused trackers freed, the front page tracked, unkept pages freed, the lock 0.
void sprite_reset_all();
// Shutdown: every sprite destroyed (permanent or not), then every tracker.
void sprite_free_all();

// ---- Trackers ----

// The cell size of every tracker grid, from CLIENT_WIDTH alone: ((CW + 15) / 16, (CW + 8) / 9).
void page_tracker_cell_size(int32_t* cell_w, int32_t* cell_h);
page_tracker* page_tracker_find(const page* p);
// A new tracker of a page that has none, with the given refs and a clear grid, at the head of the
// list (sprites) or at its tail (the front page).
page_tracker* page_tracker_attach(page* p, int32_t refs, bool at_tail);
// A new tracker of the current front page with the given refs, at the tail of the list; null
// without a front page.
page_tracker* page_tracker_create_front(int32_t refs);
int page_tracker_count();
page_tracker* page_tracker_list_head();
// Frees a tracker with its grid (unlinks it).
void page_tracker_free(page_tracker* t);
// After the scripts have run: the front page's tracker loses the reference the front page gave
// it, unless it is permanent.
void page_tracker_release_front(page* front);

// ---- Changes ----

// Marks the rectangle (in the page's pixels) dirty and passes it on to the sprites that show the
// page. Nothing while the sprite lock is in force. A chain of pages shown on pages that leads
// back to a page already being announced stops there.
void page_invalidate(page* p, const page_rect* r);

// Tests: sees every page_invalidate call that is not held back by the lock (null: none).
void page_invalidate_watch(void (*fn)(page* p, const page_rect* r));

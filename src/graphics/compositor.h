// The frame gate, the sprite lock and the compositor: once per scheduler cycle the gate says
// whether a frame may be composed; a frame advances every sprite (move, animations, rotation,
// scaling) and repaints the dirty cells of every tracked page from its sprites, the front page
// last, handing each repainted cell to the window (screen_invalidate). Main thread only.
#pragma once

#include <cstdint>

#include "graphics/page.h"

struct sprite;
struct page_tracker;

// 1 when a frame may be composed now: never while the lock is in force; with force at once;
// otherwise at most MAX_FPS (1..80, default 80) frames per second of the host clock.
int frame_gate(int force);
// One compositor pass.
void sprite_render_frame();

// The sprite lock counter: while it is not 0 no frame is composed and page_invalidate records
// nothing. Raised and lowered by the lock builtins, put to 0 by the engine reset.
int sprite_lock_count();
void sprite_lock_set(int count);

// Repaints the dirty cells of one page from the sprites that draw on it, oldest first.
void page_tracker_redraw(page_tracker* t);
// Draws one clipped piece of a sprite with the source page's draw mode.
void sprite_blit(page* src, const page_rect* srect, page* dst, const page_rect* drect, int level);
// Advances one sprite by the current script time.
void sprite_update(sprite* s);
void sprite_update_move(sprite* s);
void sprite_update_xscale(sprite* s);
void sprite_update_yscale(sprite* s);

// Tests and benchmarks: 1 (the default) leaves out what an opaque sprite above covers when a
// cell is repainted; 0 draws every piece of every sprite in list order (the reference).
void compositor_set_culling(int on);
// Tests and benchmarks: the most bands of rows (1 to 8, default 8) that a large redraw is split
// into over the worker pool; 1 draws every redraw on the calling thread.
void compositor_set_band_limit(int bands);

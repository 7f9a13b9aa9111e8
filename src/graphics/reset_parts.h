// The pieces of graphics_reset_all (graphics/reset.h): one per file that owns process-wide
// state. Internal to src/graphics/: only reset.cpp and pic_common.cpp call them.
#pragma once

namespace graphics_detail {

void pic_cache_reset();    // pic_cache.cpp: every entry and orphan freed, budget and counters 0
void readers_reset();      // pic_common.cpp: the three readers' memos, the read counter
void png_reader_reset();   // png_reader.cpp: the size memo
void jpeg_reader_reset();  // jpeg_reader.cpp: the size memo
void bmp_reader_reset();   // bmp_reader.cpp: the size memo
void kvt_reset();          // kvt.cpp: the header cache and the base name
void page_reset();         // page.cpp: every page freed (kept or not), the handle counter restarted
void sprite_reset();      // sprite.cpp: every sprite record forgotten (their pages go with the page
                          // list)
void tracker_reset();     // tracker.cpp: every tracker, the invalidation chain and its watch
void compositor_reset();  // compositor.cpp: the lock, the frame pacing, MAX_FPS read again, culling
                          // on
void presentation_reset();   // presentation.cpp: the screen view as at start (no hook, no front
                             // page)
void display_modes_reset();  // display_modes.cpp: the display settings as at start (no hook)
void other_windows_reset();  // other_windows.cpp: the saved placements forgotten
void screen_view_builtins_reset();  // screen_view_builtins.cpp: the remembered view 0
void pixel_ops_reset();             // pixel_ops.cpp: the widest vector code allowed again

}  // namespace graphics_detail

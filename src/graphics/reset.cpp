#include "graphics/reset.h"

#include "graphics/reset_parts.h"

void graphics_reset_all() {
  // The cache frees its own pages before the page list goes.
  // Sprites, trackers and the view first: they only point at pages, which go below.
  graphics_detail::sprite_reset();
  graphics_detail::tracker_reset();
  graphics_detail::compositor_reset();
  graphics_detail::presentation_reset();
  graphics_detail::display_modes_reset();
  graphics_detail::other_windows_reset();
  graphics_detail::screen_view_builtins_reset();
  graphics_detail::pic_cache_reset();
  graphics_detail::readers_reset();
  graphics_detail::kvt_reset();
  graphics_detail::page_reset();
  graphics_detail::pixel_ops_reset();
}

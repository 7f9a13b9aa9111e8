#include "graphics/reset.h"

#include "graphics/reset_parts.h"

void graphics_reset_all() {
  // The cache frees its own pages before the page list goes.
  graphics_detail::pic_cache_reset();
  graphics_detail::readers_reset();
  graphics_detail::kvt_reset();
  graphics_detail::page_reset();
  graphics_detail::hooks_reset();
  graphics_detail::pixel_ops_reset();
}

/*
 * Puts the text code's process-wide records back to their start values, then the front-end links.
 */
#include "text/reset.h"

#include "text/state.h"
#include "text/text_links.h"

void text_reset_all() {
  text_state::reset_render();
  text_state::reset_glyph_cache();
  text_state::reset_layout();
  text_state::reset_font_files();
  text_state::reset_console();
  text_state::reset_backlog();
  text_links_reset();
}

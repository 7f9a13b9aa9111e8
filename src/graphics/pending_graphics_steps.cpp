#include "graphics/pending_graphics_steps.h"

// See pending_graphics_steps.h.

void window_apply_placement() {}
void movie_window_validate() {}

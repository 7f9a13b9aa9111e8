/*
 * Defines two movie-window steps as empty functions, so calling them changes nothing.
 */
#include "graphics/pending_graphics_steps.h"

// See pending_graphics_steps.h.

void movie_window_reposition() {}
void movie_window_validate() {}

/*
 * Starts SDL's video, then gathers the area objects into one record; if the start fails, the
 * record stays untouched.
 */
#include "host/sdl/backend_sdl.h"

#include "host/sdl/window_sdl.h"

namespace host::sdl {

bool make_backend(Backend* out) {
  if (!start_video()) return false;
  *out = Backend{"sdl",          window_area(), cursor_area(), pad_area(),     ime_area(),
                 desktop_area(), box_area(),    font_area(),   present_area(), chooser_area()};
  return true;
}

}  // namespace host::sdl

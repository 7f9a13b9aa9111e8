// The SDL2 backend (internal to host/): one object per area, put together by make_backend.
#pragma once

#include "host/backend.h"

namespace host::sdl {

// Starts SDL's video and fills the record; false (with a line on stderr) without a desktop.
bool make_backend(Backend* out);

// The areas, each defined in the file of its name.
WindowBackend* window_area();    // window_sdl.cpp
CursorBackend* cursor_area();    // cursor_sdl.cpp
PadBackend* pad_area();          // cursor_sdl.cpp
ImeBackend* ime_area();          // desktop_sdl.cpp
DesktopBackend* desktop_area();  // desktop_sdl.cpp
BoxBackend* box_area();          // msgbox_sdl.cpp
FontBackend* font_area();        // fonts_sdl.cpp
PresentBackend* present_area();  // present_sdl.cpp
ChooserBackend* chooser_area();  // chooser_sdl.cpp

}  // namespace host::sdl

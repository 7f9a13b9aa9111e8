// The headless backend (internal to host/): one object per area, put together by make_backend.
// What tests drive and inspect is in the *_testing.h headers beside this one.
#pragma once

#include "host/backend.h"

namespace host::headless {

Backend make_backend();

// The areas, each defined in the file of its name.
WindowBackend* window_area();    // window_headless.cpp
CursorBackend* cursor_area();    // cursor_headless.cpp
PadBackend* pad_area();          // cursor_headless.cpp
ImeBackend* ime_area();          // desktop_headless.cpp
DesktopBackend* desktop_area();  // desktop_headless.cpp
BoxBackend* box_area();          // msgbox_headless.cpp
FontBackend* font_area();        // fonts_headless.cpp
PresentBackend* present_area();  // present_headless.cpp
ChooserBackend* chooser_area();  // chooser_headless.cpp

}  // namespace host::headless

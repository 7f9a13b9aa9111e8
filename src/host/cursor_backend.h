// The two implementations behind host/cursor.h and host/joystick.h (internal to host/).
#pragma once

#include "host/cursor.h"
#include "host/joystick.h"

namespace host {

// True when TESSEL_HOST=headless (read once).
bool input_backend_headless();

namespace sdl_impl {
// These names repeat the ones in the enclosing host namespace, so inside sdl_impl an unqualified
// call finds this set, and reaching the outer function takes an explicit host:: in front.
void cursor_capture(HWND w);
void cursor_release_capture();
bool cursor_is_captured();
void cursor_clip_client(HWND w, int left, int top, int right, int bottom);
void cursor_clip_release();
bool cursor_is_clipped();
void cursor_pos_client(HWND w, int* x, int* y);
void cursor_warp_client(HWND w, int x, int y);
void cursor_track_leave(HWND w);
HCURSOR cursor_blank();
HCURSOR cursor_arrow();
HCURSOR cursor_current();
HCURSOR cursor_set(HCURSOR c);
bool joystick_read(int pad, JoyReading* out);
void joystick_shutdown();
}  // namespace sdl_impl

namespace fake_impl {
// Names and signatures match sdl_impl one for one, so a caller can switch sets by changing only
// the namespace. A signature changed in one list has to change in the other to keep that true.
void cursor_capture(HWND w);
void cursor_release_capture();
bool cursor_is_captured();
void cursor_clip_client(HWND w, int left, int top, int right, int bottom);
void cursor_clip_release();
bool cursor_is_clipped();
void cursor_pos_client(HWND w, int* x, int* y);
void cursor_warp_client(HWND w, int x, int y);
void cursor_track_leave(HWND w);
HCURSOR cursor_blank();
HCURSOR cursor_arrow();
HCURSOR cursor_current();
HCURSOR cursor_set(HCURSOR c);
bool joystick_read(int pad, JoyReading* out);
void joystick_shutdown();
}  // namespace fake_impl

}  // namespace host

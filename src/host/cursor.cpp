// Chooses the cursor and joystick implementation: headless under TESSEL_HOST=headless.
#include "host/cursor_backend.h"

namespace host {

bool input_backend_headless() { return headless(); }

#define TESSEL_PICK(call) (input_backend_headless() ? fake_impl::call : sdl_impl::call)

void cursor_capture(HWND w) { TESSEL_PICK(cursor_capture(w)); }
void cursor_release_capture() { TESSEL_PICK(cursor_release_capture()); }
bool cursor_is_captured() { return TESSEL_PICK(cursor_is_captured()); }
void cursor_clip_client(HWND w, int left, int top, int right, int bottom) {
  TESSEL_PICK(cursor_clip_client(w, left, top, right, bottom));
}
void cursor_clip_release() { TESSEL_PICK(cursor_clip_release()); }
bool cursor_is_clipped() { return TESSEL_PICK(cursor_is_clipped()); }
void cursor_pos_client(HWND w, int* x, int* y) { TESSEL_PICK(cursor_pos_client(w, x, y)); }
void cursor_warp_client(HWND w, int x, int y) { TESSEL_PICK(cursor_warp_client(w, x, y)); }
void cursor_track_leave(HWND w) { TESSEL_PICK(cursor_track_leave(w)); }
HCURSOR cursor_blank() { return TESSEL_PICK(cursor_blank()); }
HCURSOR cursor_arrow() { return TESSEL_PICK(cursor_arrow()); }
HCURSOR cursor_current() { return TESSEL_PICK(cursor_current()); }
HCURSOR cursor_set(HCURSOR c) { return TESSEL_PICK(cursor_set(c)); }
bool joystick_read(int pad, JoyReading* out) { return TESSEL_PICK(joystick_read(pad, out)); }
void joystick_shutdown() { TESSEL_PICK(joystick_shutdown()); }

#undef TESSEL_PICK

}  // namespace host

/*
 * Forwards each cursor call to the CursorBackend that init_backend picked, adding no state or
 * checks of its own. If nothing has used the backend yet, the first call here makes that choice
 * and also fixes the calling thread as the main thread.
 */
#include "host/cursor.h"

#include "host/backend.h"

namespace host {

void cursor_capture(HWND w) { backend().cursor->capture(w); }
void cursor_release_capture() { backend().cursor->release_capture(); }
bool cursor_is_captured() { return backend().cursor->is_captured(); }
// The inclusive corners pass through unchanged, so 0 to 639 spans 640 pixels.
void cursor_clip_client(HWND w, int left, int top, int right, int bottom) {
  backend().cursor->clip_client(w, left, top, right, bottom);
}
void cursor_clip_release() { backend().cursor->clip_release(); }
bool cursor_is_clipped() { return backend().cursor->is_clipped(); }
void cursor_pos_client(HWND w, int* x, int* y) { backend().cursor->pos_client(w, x, y); }
void cursor_warp_client(HWND w, int x, int y) { backend().cursor->warp_client(w, x, y); }
void cursor_track_leave(HWND w) { backend().cursor->track_leave(w); }
HCURSOR cursor_blank() { return backend().cursor->blank(); }
HCURSOR cursor_arrow() { return backend().cursor->arrow(); }
HCURSOR cursor_current() { return backend().cursor->current(); }
HCURSOR cursor_set(HCURSOR c) { return backend().cursor->set(c); }

}  // namespace host

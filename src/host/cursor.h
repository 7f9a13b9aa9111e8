// The mouse cursor of the main window: capture, confinement to a client rectangle, position
// and warp in client pixels, leave notifications, and cursor shapes (the blank "NO_CURSOR").
// Everything stays inside the engine's own window; nothing moves another program's pointer.
#pragma once

#include "host/window.h"

struct host_cursor;
using HCURSOR = host_cursor*;

namespace host {

// SetCapture / ReleaseCapture.
void cursor_capture(HWND w);
void cursor_release_capture();
bool cursor_is_captured();

// ClipCursor: confines the pointer to the client rectangle [left, right] x [top, bottom]
// (inclusive corners) of the window; release lets it go again.
void cursor_clip_client(HWND w, int left, int top, int right, int bottom);
void cursor_clip_release();
bool cursor_is_clipped();

// GetCursorPos + ScreenToClient: the pointer in client pixels (may lie outside the client).
void cursor_pos_client(HWND w, int* x, int* y);
// ClientToScreen + SetCursorPos: places the pointer at a client point of the window.
void cursor_warp_client(HWND w, int x, int y);

// TrackMouseEvent(TME_LEAVE): a WM_MOUSELEAVE is posted when the pointer leaves the client.
void cursor_track_leave(HWND w);

// Cursor shapes. The blank cursor is made once and kept.
HCURSOR cursor_blank();
HCURSOR cursor_arrow();
HCURSOR cursor_current();
// SetCursor: returns the cursor that was set before.
HCURSOR cursor_set(HCURSOR c);

}  // namespace host

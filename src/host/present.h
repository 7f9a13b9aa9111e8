// Presentation: the picture in the main window's client area, drawn by the window's WM_PAINT
// as the desktop's BeginPaint, StretchDIBits, FillRect and EndPaint would. A paint draws into a
// client-sized surface kept here; paint_end hands the rectangle it covered to the backend, which
// uploads that part into its picture of the client area and shows it (SDL2: one streaming
// texture of the renderer; headless: memory that tests read). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "host/window.h"

namespace host {

// Starts a paint of the window: what its WM_PAINT covers (the invalidated rectangle, within the
// client area). Drawing until paint_end is clipped to it.
RECT paint_begin(HWND w);
// A device-independent picture, rows top-down `pitch` bytes apart: 24 bits a pixel (blue, green,
// red) or 8 (an index into `palette`, 256 entries of 0x00RRGGBB). Its src_w x src_h pixels are
// shown at (dx, dy) with the size dw x dh (nearest neighbour when the sizes differ).
void paint_dib(HWND w, const uint8_t* bits, int pitch, int bit_count, const uint32_t* palette,
               int src_w, int src_h, int dx, int dy, int dw, int dh);
// A rectangle in one colour (0x00RRGGBB).
void paint_fill(HWND w, const RECT& r, uint32_t rgb);
// Ends the paint: the covered rectangle is uploaded and the client area shown.
void paint_end(HWND w);

// The headless input script's "capture FILE" line: each file name (Shift-JIS) is queued in the
// host and announced to the main window by WM_TESSEL_CAPTURE (WPARAM and LPARAM 0); the
// presentation's paint hook takes the names and writes the captures.
inline constexpr uint32_t WM_TESSEL_CAPTURE = 0x8100;
bool capture_request_take(std::string* sjis_path);

}  // namespace host

// Presentation in the window: one page, the front page, is what the player sees. It is shown
// in the main window's client area at a letterbox origin, possibly scaled, with black bands
// around it, and moved under the full-screen menu band while that band is shown. Everything
// that changes the screen reports logical rectangles to screen_invalidate; the paint hook in
// the main window's hook table repaints on WM_PAINT. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/page.h"
#include "host/window.h"

struct screen_view {
  page* front;  // the page shown; null shows a white window
  int32_t hook_installed;
  int32_t logical_w, logical_h;  // the front page's size
  int32_t dest_w, dest_h;        // the image's size in client pixels
  double scale_x, scale_y;       // client pixels per logical pixel
  int32_t origin_x, origin_y;    // letterbox origin
  int32_t shift_x, shift_y;      // the scripts' displacement, in client pixels
  int32_t band_enabled;          // full screen: the menu band may be shown
  int32_t band_shown;
  int32_t band_height;
  int32_t band_shift;   // band_height while the band is shown, else 0
  uint8_t grid[9][16];  // logical cells to rescale before the next paint (while scaled)
  page* scaled;         // dest_w x dest_h, kept; exists while a scale is not 1.0
  int32_t redraw_pending;
};

// The view as it stands (tests and the view builtins read it).
const screen_view& screen_view_get();

void screen_set_frontbuffer(page* p);
page* screen_get_frontbuffer();
// Null: the whole logical screen. Marks rescale cells and invalidates the client rectangle.
void screen_invalidate(const page_rect* r);
void screen_set_scale(int32_t dest_w, int32_t dest_h, double scale_x, double scale_y);
void screen_set_origin(int32_t x, int32_t y);
void screen_set_shift(int32_t x, int32_t y);
// Does nothing without a front page. The origin passed is kept.
void screen_set_view(int32_t origin_x, int32_t origin_y, int32_t dest_w, int32_t dest_h,
                     double scale_x, double scale_y);
// Every byte of the front page black, without invalidating.
void screen_clear_front();
// The part of the logical screen not pushed off the left or top by origin + shift.
void screen_visible_rect(page_rect* out);
// In the main window's hook table from the first screen_set_frontbuffer on; claims nothing.
int screen_paint_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

int screen_to_client_x(int x);
int screen_to_client_y(int y);
int client_to_screen_x(int x);
int client_to_screen_y(int y);
// 1 when the client point lies on the image widened by the letterbox margins on both sides.
int screen_point_in_client(int x, int y);

// The full-screen menu band.
void fsmenu_set_enabled(int on);
int fsmenu_is_enabled();
int fsmenu_is_shown();
void fsmenu_set_height(int height);
void fsmenu_show(int on);
// Every cycle in full screen, with the pointer in screen pixels: shows the band at the top four
// lines, hides it below the band.
void fsmenu_track_mouse(int x, int y);

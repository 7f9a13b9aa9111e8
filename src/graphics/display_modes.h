// Window and full-screen display modes: the window geometry, the switch to full screen with its
// fallbacks, the search for a display mode, the layout of the image for a client size (handed to
// the presentation's view setters), and the mode hook in the main window's hook table that keeps
// the geometry fixed and reacts to the toggle keys, minimising, focus loss and display changes.
// Main thread only.
#pragma once

#include <cstdint>

#include "host/window.h"

struct display_settings {
  int32_t fullscreen;
  int32_t busy;                 // re-entrancy counter of the switch
  int32_t pending;              // the next switch only re-places the window
  uint32_t toggle_time;         // clock of the last accepted toggle request
  int32_t toggle_key;           // virtual key that toggles full screen (F4)
  int32_t keep_on_deactivate;   // focus loss does not leave full screen
  int (*leave_hook)(int);       // called with -1 when full screen is left
  void (*toggle_hook_fs)();     // replaces the toggle while in full screen
  void (*toggle_hook_win)();    // replaces the toggle while windowed
  int32_t refresh;              // full-screen refresh rate, 0 = any
  int32_t bpp;                  // 16, 24, 32; anything else asks for no depth
  int32_t fs_width, fs_height;  // full-screen mode size, 0 = search
  int32_t mode_w, mode_h;       // the mode used for the switch and the layout
  int32_t aspect_row;
  int32_t fit_mode;
  int32_t wide_fallback;
  int32_t found;  // the last search found a mode
  int32_t free_client_area;
  int32_t logical_w, logical_h;
  int32_t client_w, client_h;
  int32_t image_w, image_h;
  int32_t last_w, last_h;  // the last windowed layout size
  int32_t origin_x, origin_y;
  int32_t menu_reserve;
  int32_t frame_extra;
  int32_t menu_reserve_cache;  // -1 until measured
  RECT rect_window;
  RECT rect_fs_hidden, rect_fs_shown;
  RECT saved_rect;
  int32_t hook_installed;
};

// The settings as they stand (tests read them).
const display_settings& display_settings_get();

// The aspect class of a w x h mode: 0 up to 1.35, 1 up to 1.74, 2 above (w x 100 / h).
int display_aspect_class(int w, int h);
// The smallest offered mode of at least w x h, searched by the classes of the aspect row; found
// says whether one was; otherwise w (h).
int display_mode_search_width(int w, int h);
int display_mode_search_height(int w, int h);

void window_init_size(int w, int h, int reserve);
// Returns the busy counter after the call: non-zero when refused because a switch runs.
int window_set_fullscreen(int on);
void window_reapply_mode();
int fullscreen_is_active();
void window_check_work_area();
int fullscreen_width_cached(int w, int h);
int fullscreen_height_cached(int w, int h);
void window_apply_placement();
void window_compute_rects();
void window_layout_image(int cw, int ch, int lw, int lh, double sx, double sy);
int window_mode_hook(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

void fullscreen_set_keep_on_deactivate(int on);
void fullscreen_set_toggle_key(int vk);
void fullscreen_set_leave_hook(int (*hook)(int));
void fullscreen_set_toggle_hook_fs(void (*hook)());
void fullscreen_set_toggle_hook_win(void (*hook)());
void fullscreen_set_aspect_preference(int row);
void fullscreen_set_width(int width);
void fullscreen_set_height(int height);
void fullscreen_set_refresh_and_bpp(int refresh, int bpp);
void fullscreen_set_fit_mode(int mode);
void fullscreen_set_wide_fallback(int level);
void window_set_free_client_area(int on);

// Other top-level windows of the engine around a switch (other_windows.cpp).
void win_others_save();
void win_others_restore();

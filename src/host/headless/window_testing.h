// Tests: the headless main window, driven as the desktop would and inspected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window.h"

namespace host {

// Number of menu_redraw calls since the last menu_reset (either backend counts them).
int menu_redraw_count();

// Puts a message into the queue as the desktop would; key messages move key_is_down when taken.
void headless_inject(const MSG& m);
// Helpers building the desktop's messages: a key press or release of a virtual key (with the
// LPARAM bits a keyboard gives, Alt keys as system keys), a mouse message at client (x, y).
void headless_key(uint32_t vk, bool down);
void headless_mouse(uint32_t message, int x, int y, WPARAM mk_flags);
// Queues a dropped file (Shift-JIS) and its WM_DROPFILES.
void headless_drop_file(const char* sjis_path);

// The main window as the calls left it: the times set_topmost / raise_window were called, and
// the state they left. All default while there is no main window.
struct HeadlessWindowState {
  bool exists = false;
  std::string class_name;
  bool topmost = false;
  int raises = 0;
  int topmost_calls = 0;
  int x = 0, y = 0;  // window position
  bool fullscreen = false;
  DisplayMode fullscreen_mode{};  // the last mode entered
  bool mode_changed = false;      // the last entry switched the display's mode
  int fullscreen_enters = 0, fullscreen_leaves = 0;
  int moves = 0;  // set_window_rect calls
  bool resizable = false;
  int min_w = 0, min_h = 0;  // the smallest size the user may give it
};
HeadlessWindowState headless_window_state();
// The headless desktop's size in pixels (1024 x 768 until set; host::reset_all restores it).
void headless_set_desktop_size(int width, int height);
// The display's modes (1024 x 768 at 32 bits until set; host::reset_all restores it).
void headless_set_display_modes(const std::vector<DisplayMode>& modes);
// Entering full screen fails while refused (a display that takes no mode).
void headless_refuse_fullscreen(bool refuse);
// The window as the desktop left it: minimised, maximised, the foreground window (it is until
// set otherwise).
void headless_set_window_shown(bool minimised, bool maximised);
void headless_set_foreground(bool foreground);
// The other top-level windows the desktop reports, with their placements.
void headless_set_other_windows(const std::vector<TopLevelWindow>& windows,
                                const std::vector<WindowPlacement>& placements);
// The placements of those windows as the engine left them; and how many placement sets ran.
std::vector<WindowPlacement> headless_other_placements();
int headless_placement_sets();

}  // namespace host

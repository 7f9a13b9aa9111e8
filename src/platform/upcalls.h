// What the platform layer needs from the layers above it: the script machine, the skip modes,
// the display modes and presentation, the system commands and the dialogs. Only upward calls
// live here; the platform calls its own modules and the host directly. Every entry has a
// default that is what a freshly started engine answers, so the platform stands (and is tested)
// alone; the front end sets the entries of the subsystems that exist, in one place
// (app/wiring.cpp), and tests replace single entries. platform_reset_all() restores the defaults.
#pragma once

#include <cstdint>

#include "host/window.h"

struct platform_upcalls {
  // ---- Script machine ----
  // The release-mode silent flag: developer output is off (captions, fast voice play).
  int (*silent)();  // default 0
  // The current script position: walking the current thread's frames from the innermost to the
  // first one that carries a read-mark record (or the outermost one), the name of the script
  // object that holds its code position (as stored, folders and extension allowed) and the
  // frame's line. 0 when there is no script thread.
  int (*script_position)(char* name, int name_size, int* line);  // default 0
  // The script clock, for press times and the click guard.
  int32_t (*vm_time_now)();  // default: the host clock
  // The script machine's screen-mode request (0 windowed, 1 full screen); it honours
  // "IGNORESCREENMODE" itself.
  void (*vm_screen_mode_set)(int mode);  // default: nothing

  // ---- Skip, auto and read modes ----
  int (*skipping_to_choice)();         // default 0
  int (*next_choice_available)();      // default 0
  int (*previous_choice_available)();  // default 0
  void (*vm_skip_mode_set)(int mode);  // default: nothing
  int (*vm_choice_skip_active)();      // default 0
  int (*vm_auto_active)();             // default 0

  // ---- Display modes and presentation ----
  int (*fullscreen_active)();                 // default 0 (windowed)
  void (*fullscreen_set_fit_mode)(int mode);  // applies a fit mode; default: nothing
  int (*menu_band_auto_show_get)();           // default 0
  void (*menu_band_auto_show_set)(int on);    // default: nothing
  void (*window_set_fullscreen)(int on);      // default: nothing
  void (*screen_detach_front_page)();         // default: nothing
  // The main window's screen position as the display modes keep it; default false (unknown,
  // and then not written back).
  bool (*window_position)(int* left, int* top);
  // Logical screen <-> client pixels; default: identity.
  int (*screen_to_client_x)(int x);
  int (*screen_to_client_y)(int y);
  int (*client_to_screen_x)(int x);
  int (*client_to_screen_y)(int y);
  // Whether a client pixel lies on the image; default: inside the "CLIENT_WIDTH" x
  // "CLIENT_HEIGHT" screen.
  int (*screen_point_in_client)(int x, int y);

  // ---- System commands and saved games ----
  int (*saving_available)();        // default 1
  void (*system_command_clear)();   // default: nothing
  int (*system_command_current)();  // default 0

  // ---- Dialogs ----
  // Paints a link label (centred text at the top, blue on the button face, in the dialog's link
  // font). Returns the paint result; default 0 (nothing drawn).
  LRESULT (*link_label_paint)(HWND control);
};

platform_upcalls& platform_upcalls_get();

// What the window layer and the message boxes ask of subsystems built above them (script
// machine, presentation, display modes, settings, environment, input, dialogs). Each entry is
// a replaceable function pointer whose default is what a freshly started engine answers, so
// the window layer stands alone until the owner of each answer wires it in.
#pragma once

#include "host/window.h"

struct platform_state_hooks {
  // Script machine: the release-mode silent flag (developer output is off), and whether it is
  // skipping to the next choice.
  int (*silent)();                       // default 0
  int (*skipping_to_choice)();           // default 0
  // Whether jumping to the next choice / going back to the previous one is possible.
  int (*next_choice_available)();        // default 0
  int (*previous_choice_available)();    // default 0
  // The script machine's screen-mode request (0 windowed, 1 full screen); it honours
  // "IGNORESCREENMODE" itself.
  void (*vm_screen_mode_set)(int mode);  // default: nothing
  // The current script position: walking the current thread's frames from the innermost to the
  // first one that carries a read-mark record (or the outermost one), the name of the script
  // object that holds its code position (as stored, folders and extension allowed) and the
  // frame's line. 0 when there is no script thread.
  int (*script_position)(char* name, int name_size, int* line);  // default 0
  // Display modes and presentation.
  int (*fullscreen_active)();            // default 0 (windowed)
  int (*menu_band_auto_show_get)();      // default 0
  void (*menu_band_auto_show_set)(int on);
  void (*window_set_fullscreen)(int on); // default: nothing
  void (*screen_detach_front_page)();    // default: nothing
  // Saved games and input.
  int (*saving_available)();             // default 1
  int (*input_disabled)();               // default 0
  // Settings: difficulty 0..4 ("NANIDO"), mahjong game speed 0..3 ("GameSpeed"),
  // "MoviePlayMethod" 0..2.
  int (*difficulty)();                   // default 1
  int (*game_speed)();                   // default 1
  int (*movie_play_method)();            // default 2
  // Environment file: the value of a key into out (Shift-JIS, cut to out_size - 1); 0 when the
  // key is absent.
  int (*env_string)(const char* key, char* out, int out_size);  // default 0
  // Dialogs: paints a link label (centred text at the top, blue on the button face, in the
  // dialog's link font). Returns the paint result; default 0 (nothing drawn).
  LRESULT (*link_label_paint)(HWND control);
};

platform_state_hooks& platform_hooks();
// Restores every default (tests, engine reset).
void platform_hooks_reset();

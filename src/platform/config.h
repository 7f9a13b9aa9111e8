// Process-wide settings kept in memory: filled by the front end at start-up from the registry
// store, changed by menus, dialogs and builtins, written back by cfg_save_at_exit.
#pragma once

// What these accessors need from subsystems above them. Each link has a default until the
// owning subsystem sets it: full screen and the silent flag are asked through the window
// layer's state hooks, the desktop through the host; the window position is unknown (and then
// not written back).
struct cfg_links {
  int (*fullscreen_active)();                 // 1 while full screen is active
  void (*fullscreen_set_fit_mode)(int mode);  // applies the fit mode to full-screen presentation
  bool (*window_position)(int* left, int* top);  // the main window's screen position
  int (*release_mode)();                      // non-zero with release data (the silent flag)
  void (*desktop_size)(int* width, int* height);  // the screen's size in pixels
};
// Sets the links; a null member keeps its default.
void cfg_links_set(const cfg_links& links);

int cfg_fullscreen_refresh_get();
void cfg_fullscreen_refresh_set(int hz);
int cfg_fullscreen_bpp_get();
void cfg_fullscreen_bpp_set(int bits);
// The name is cut to 259 bytes.
void cfg_next_script_set(const char* name);
const char* cfg_next_script_get();
int cfg_difficulty_get();
void cfg_difficulty_set(int level);
int cfg_game_speed_get();
void cfg_game_speed_set(int speed);
int cfg_log_no_voice();
void cfg_log_no_voice_set(int on);
int cfg_log_no_pic();
void cfg_log_no_pic_set(int on);
int cfg_report_no_voice();
void cfg_report_no_voice_set(int on);
int cfg_report_no_pic();
void cfg_report_no_pic_set(int on);
int cfg_auto_open_error_line();
void cfg_auto_open_error_line_set(int on);
// 0 in release mode whatever was set.
int cfg_fast_voice_play();
void cfg_fast_voice_play_set(int on);

// 0 off, 1 first joystick, 2 both: writes "JoyUse", checks the menu item, selects the pads.
void cfg_joyuse_set(int use);
enum : int { CFG_MENU_JOYSTICK = 40039 };
// -1 reads "FullScreenFit" (default from "FITTOSCREEN"); the mode is written back and applied.
void cfg_fullscreen_fit_set(int mode);

int cfg_desktop_width();
int cfg_desktop_height();
// 0 (up to 4:3 and 5:4), 1 (16:10), 2 (wider); measured once.
int cfg_desktop_aspect_class();
int cfg_fullscreen_wide();
int cfg_window_shrink();
// 0 when unset, else clamped to 640..2560 (width) and 480..2560 (height).
int cfg_window_width();
int cfg_window_height();

// Writes the exit values back, in their fixed order.
void cfg_save_at_exit();

// Lets the window layer ask this module for difficulty, game speed, "MoviePlayMethod" and the
// environment file (platform_hooks); the front end calls it once at start-up.
void cfg_install_platform_hooks();

// Back to the start-up values, links and measurement (tests).
void cfg_reset();

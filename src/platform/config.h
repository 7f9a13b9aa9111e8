// Process-wide settings kept in memory: filled by the front end at start-up from the registry
// store, changed by menus, dialogs and builtins, written back by cfg_save_at_exit.
#pragma once

// Full screen, the fit mode, the window position and the silent flag come from the layers
// above through platform_upcalls (platform/upcalls.h); the desktop from the host.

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
// "JoyUse" as stored (0 when unset).
int cfg_joyuse_get();
// "MoviePlayMethod" 0..2 as stored (2 when unset): the movie player the menu checks.
int cfg_movie_play_method_get();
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

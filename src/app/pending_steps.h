// Steps of start-up, the run loop and shutdown that belong to subsystems not built yet.
// Each is called where the sequence needs it and does nothing for now; the work that builds
// the subsystem replaces the definition in pending_steps.cpp with the real one.
#pragma once

#include <cstdint>

// Display modes and presentation.
void window_set_free_client_area(int on);
void fullscreen_set_leave_hook(int (*hook)(int));
void fullscreen_set_fit_mode(int mode);
void fullscreen_set_wide_fallback(int level);
void fullscreen_set_aspect_preference(int aspect_class);
void fullscreen_set_width(int width);
void fullscreen_set_height(int height);
void fullscreen_set_refresh_and_bpp(int refresh, int bpp);
void fullscreen_set_toggle_hook_fs(void (*hook)());
void fullscreen_set_toggle_hook_win(void (*hook)());
void fullscreen_set_toggle_key(int vk);
void window_init_size(int width, int height, int status_bar);
void window_check_work_area();
void window_reapply_mode();
void window_set_fullscreen(int on);

// Sound and movies.
void dsound_init();
void movie_window_close();
void cfg_movie_method();

// Saved games.
void save_file_load();
void save_sound_restore();

// Script machine: debugger link.
void vm_debugger_connect(const char* command_line);

// Front end: HDD cache, start-up dialog, user settings.
void boot_dialog_open(const char* dialog);
void boot_dialog_close();
void app_archive_cache_sync(const char* name);
void user_settings_load();

// The development fast-read file (fastread.cpp): line 1 gives the user-data root, line 3 the
// editor command when none is set.
void app_fastread_read_root();
void app_fastread_read_editor();

#include "app/pending_steps.h"

// See pending_steps.h: each of these is a named step whose subsystem is not built yet.

void window_set_free_client_area(int) {}
void fullscreen_set_leave_hook(int (*)(int)) {}
void fullscreen_set_fit_mode(int) {}
void fullscreen_set_wide_fallback(int) {}
void fullscreen_set_aspect_preference(int) {}
void fullscreen_set_width(int) {}
void fullscreen_set_height(int) {}
void fullscreen_set_refresh_and_bpp(int, int) {}
void fullscreen_set_toggle_hook_fs(void (*)()) {}
void fullscreen_set_toggle_hook_win(void (*)()) {}
void fullscreen_set_toggle_key(int) {}
void window_init_size(int, int, int) {}
void window_check_work_area() {}
void window_reapply_mode() {}
void window_set_fullscreen(int) {}

void dsound_init() {}
void movie_window_close() {}
void cfg_movie_method() {}
void save_file_load() {}
void save_sound_restore() {}
void vm_debugger_connect(const char*) {}
void boot_dialog_open(const char*) {}
void boot_dialog_close() {}
void app_archive_cache_sync(const char*) {}
void user_settings_load() {}

#include "app/pending_steps.h"

// See pending_steps.h: each of these is a named step whose subsystem is not built yet.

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

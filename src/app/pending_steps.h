// Steps of start-up, the run loop and shutdown that belong to subsystems not built yet.
// Each is called where the sequence needs it and does nothing for now; the work that builds
// the subsystem replaces the definition in pending_steps.cpp with the real one.
#pragma once

#include <cstdint>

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

// The program as a game: start-up, the run loop around the script machine, and the exit paths.
#pragma once

#include <cstdint>

#include "host/window.h"

// The start-up sequence, then the run loop; returns only when the run loop ends.
int app_main(int argc, char** argv);

// Exit hook of the fatal boxes: clean up without writing the settings back.
void app_fatal_exit_cleanup();
// Runs last at process end.
void app_atexit_restore();
// Puts back machine-wide values an earlier run changed (none are changed here).
void app_mci_restore();
// Creates the folders of a path; 0 done, 1 a level could not be made.
int app_make_folders(const char* path);
// The front end's own message hook: the close question and the quit message.
int app_main_window_handler(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// The shutdown sequence shared by the exit paths: ends with the quit message posted.
void app_shutdown_sequence();
// Available physical memory in bytes; 1 GiB when the system reports all ones.
uint64_t os_free_physical_memory();

// 0 development data, 1 release data.
int app_data_mode();
// The folder in front of every save, log and glyph-cache path (Shift-JIS).
const char* app_user_data_root();

// The private quit message: ends the program without a question.
constexpr uint32_t kQuitMessage = 0xA00B;

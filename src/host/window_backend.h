// The desktop side of host/window.h and host/msgbox.h (internal to host/). The common code keeps
// the queue, the window record, the key state and the menu model; the SDL2 backend adds the
// desktop: a real window, its events, the clipboard and boxes.
#pragma once

#include <string>

#include "host/window.h"

namespace host::sdl_window {

bool init();      // SDL video; false when it cannot start
void shutdown();
bool create(const char* utf8_title, int client_w, int client_h);
void destroy();
// Turns pending SDL events into messages for the main window (main thread only).
void pump_events(HWND main);
void set_title(const char* utf8);
void set_topmost(bool on);
void raise();
void client_size(int* w, int* h);
void set_client_size(int w, int h);
void desktop_size(int* w, int* h);
void work_area(int* x, int* y, int* w, int* h);
bool clipboard_set(const std::string& utf8);
bool clipboard_get(std::string* utf8);
// Shows a box on the calling (main) thread; returns the Win32 result id.
int message_box(const std::string& utf8_text, const std::string& utf8_caption, unsigned style);

}  // namespace host::sdl_window

namespace host::window_internal {
// Queue access for the backend (already translated desktop events).
void push(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// The backend reports a key so key_is_down and the LPARAM's previous-state bit follow it.
// Returns whether the key was down before.
bool note_key(uint32_t vk, bool down);
void push_dropped_file(const std::string& sjis);
// Serves the main-thread work queued by other threads (called first by peek_message).
void serve_main_thread_work();
}  // namespace host::window_internal

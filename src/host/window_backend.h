// The desktop side of host/window.h and host/msgbox.h (internal to host/). The common code keeps
// the queue, the window record, the key state and the menu model; the SDL2 backend adds the
// desktop: a real window, its events, the clipboard and boxes.
#pragma once

#include <string>

#include "host/window.h"

namespace host::sdl_window {

bool init();      // SDL video; false when it cannot start
// The SDL_Window* of the main window (nullptr before it exists), for the renderer and dialogs.
void* native();
// Sees every SDL event (a const SDL_Event*) before it becomes a message; returning true keeps
// it from the engine (the dialogs layer takes the events its controls use).
using EventObserver = bool (*)(const void* sdl_event);
void set_event_observer(EventObserver fn);
// Rows at the top of the SDL window that are not client area (the menu bar the dialogs layer
// draws there). Mouse coordinates and client sizes leave them out.
void set_client_top(int rows);
int client_top();
void shutdown();
bool create(const char* utf8_title, int client_w, int client_h);
void destroy();
// Turns pending SDL events into messages for the main window (main thread only).
void pump_events(HWND main);
void set_title(const char* utf8);
std::string title();  // as the desktop shows it (UTF-8)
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
// The answer of a box the desktop could not show: its Escape answer (Cancel, No), else its
// first button. Never Retry, so a caller that repeats on Retry cannot loop without a box.
int message_box_unshown_answer(unsigned style);

// Desktop tests: called once per drawn box, before it first shows, with the box window's id
// and its pixels (ARGB8888, w*h; 0x0 when they could not be read). It may push the events
// that answer the box (SDL_PushEvent with that window id). nullptr: none.
using BoxFrameHook = void (*)(uint32_t window_id, int w, int h, const uint32_t* argb);
void set_box_frame_hook(BoxFrameHook fn);

// Desktop tests: put SDL events in SDL's own queue (SDL_PushEvent), as the desktop would.
bool push_test_key(uint32_t vk, bool down, bool repeat);
bool push_test_mouse_motion(int x, int y);
bool push_test_mouse_button(int button_mk_flag, bool down, int clicks, int x, int y);
bool push_test_wheel(int dy);
bool push_test_window_event(int which);  // 0 expose, 1 close, 2 focus gained, 3 focus lost
bool push_test_drop(const char* utf8_path);
// The same aimed at any window of the process by its SDL window id (a box, say).
bool push_test_key_to(uint32_t window_id, uint32_t vk, bool down, bool repeat);
bool push_test_click_to(uint32_t window_id, int x, int y);  // left button down and up
bool push_test_close_to(uint32_t window_id);                // the close button
bool test_window_exists(uint32_t window_id);

}  // namespace host::sdl_window

namespace host::window_internal {
// Queue access for the backend (already translated desktop events).
void push(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// The backend reports a key so key_is_down and the LPARAM's previous-state bit follow it.
// Returns whether the key was down before.
bool note_key(uint32_t vk, bool down);
// The keyboard as the desktop last reported it (ahead of what the queue has handed out).
bool async_key_down(uint32_t vk);
void push_dropped_file(const std::string& sjis);
// Serves the main-thread work queued by other threads (called first by peek_message).
void serve_main_thread_work();
}  // namespace host::window_internal

// Desktop tests (tests/xvfb): events put in SDL's own queue as the desktop would, and a look at
// every box the SDL backend draws. Main thread.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// Ends the backend: destroys the main window and closes the desktop (the desktop tests end
// each suite with it; the program's exit leaves that to the end of the process).
void shutdown_backend();
// Closes the pads that were opened.
void joystick_shutdown();

}  // namespace host

namespace host::sdl {

// Called once per drawn box (and drawn file chooser), before it first shows, with the box window's
// id and its pixels (ARGB8888, w*h; 0x0 when they could not be read). It may push the events that
// answer the box (SDL_PushEvent with that window id). nullptr: none; host::reset_all removes it.
using BoxFrameHook = void (*)(uint32_t window_id, int w, int h, const uint32_t* argb);
void set_box_frame_hook(BoxFrameHook fn);

// Aimed at the main window (false before it exists).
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
// A termination request from outside (SIGINT, the session ending), with or without a window.
bool push_test_quit();
// The main window's picture as the renderer last composed it (ARGB8888, w x h, the menu rows
// included); false before anything was presented.
bool read_presented_pixels(std::vector<uint32_t>* argb, int* w, int* h);

}  // namespace host::sdl

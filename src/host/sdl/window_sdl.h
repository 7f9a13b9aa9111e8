// The SDL2 main window as the rest of the SDL backend (the cursor, the boxes, the dialogs layer
// to come) and the desktop tests reach it. Internal to host/sdl/ and its tests; SDL types cross
// as void* so that this header needs no SDL header.
#pragma once

#include <string>

namespace host::sdl {

// Starts SDL's video and events; false (with a line on stderr) when there is no desktop.
bool start_video();
bool video_up();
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
// The title as the desktop shows it (UTF-8).
std::string title();
// The desktop's clipboard as it holds it (UTF-8); main thread.
bool clipboard_set_utf8(const std::string& utf8);
bool clipboard_get_utf8(std::string* utf8);

}  // namespace host::sdl

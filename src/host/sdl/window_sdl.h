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
// In the desktop-sized full screen: the client size shown scaled to the display.
bool emulated_client(int* w, int* h);
// The renderer the main window's picture is shown with (an SDL_Renderer*), made on first use;
// null without a window. Dialogs and the menu bar draw with it (ImGui's SDL_Renderer backend)
// from their overlay, so they appear over the game picture in the same frame.
void* renderer();
// Called with the renderer in every frame after the game picture is copied and before the frame
// is shown; null: none.
using PresentOverlay = void (*)(void* sdl_renderer);
void set_present_overlay(PresentOverlay fn);
// Shows the client area again without a paint (an overlay that changed on its own).
void present_again();
// The renderer's textures were lost (a device reset): the next paint uploads everything.
void renderer_lost();
// The renderer and its texture go before the window does.
void release_renderer();
// The title as the desktop shows it (UTF-8).
std::string title();
// The desktop's clipboard as it holds it (UTF-8); main thread.
bool clipboard_set_utf8(const std::string& utf8);
bool clipboard_get_utf8(std::string* utf8);

}  // namespace host::sdl

// Message boxes drawn with Dear ImGui in a small window of their own, so Japanese text shows
// with a Japanese font (the desktop's own SDL box draws with core X fonts). Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Renderer;
struct SDL_Window;
union SDL_Event;

namespace host::sdl {

// Shows the box over `owner` (may be null) and returns the Win32 result id; -1 when the window,
// the renderer or the font cannot be set up, so the caller falls back to the desktop's box.
int imgui_message_box(SDL_Window* owner, const std::string& utf8_text,
                      const std::string& utf8_caption, unsigned style);

// Shared with the drawn file chooser: the file (and face index) fontconfig gives for a Japanese
// gothic face, and the window an event belongs to (0: none).
bool imgui_japanese_font(std::string* file, int* index);
uint32_t event_window_id(const SDL_Event& ev);
// Hands the frame just drawn to the desktop tests' hook (host/sdl/window_testing.h), if any.
void imgui_frame_to_test_hook(SDL_Renderer* renderer, uint32_t window_id);

}  // namespace host::sdl

// Message boxes drawn with Dear ImGui in a small window of their own, so Japanese text shows
// with a Japanese font (the desktop's own SDL box draws with core X fonts). Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace host::sdl {

// Shows the box over `owner` (may be null) and returns the Win32 result id; -1 when the window,
// the renderer or the font cannot be set up, so the caller falls back to the desktop's box.
int imgui_message_box(SDL_Window* owner, const std::string& utf8_text,
                      const std::string& utf8_caption, unsigned style);

}  // namespace host::sdl

// Message boxes drawn with Dear ImGui in a small window of their own, so Japanese text shows
// with a Japanese font (the desktop's own SDL box draws with core X fonts). Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct ImFont;
struct ImGuiContext;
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
// A small window of its own with an ImGui context, shared by the boxes and the drawn chooser; the
// destructor (or close) takes both down and gives the previous context back.
struct ImguiWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ImGuiContext* previous = nullptr;
  ImGuiContext* context = nullptr;
  bool platform = false, render = false;
  ~ImguiWindow() { close(); }
  void close();
  // Makes a context of its own current, with the Japanese face at `size` (no ini or log file, the
  // pointer's shape left to the engine); null when no face can be had.
  ImFont* start(float size);
  // The window centred over `owner` (modal for it; the screen's centre without one), a renderer
  // (accelerated, else software) and ImGui's back ends, then raised; false when any part fails.
  bool open(SDL_Window* owner, const char* utf8_title, int w, int h, uint32_t flags);
};

// Hands the frame just drawn to the desktop tests' hook (host/sdl/window_testing.h), if any.
void imgui_frame_to_test_hook(SDL_Renderer* renderer, uint32_t window_id);

}  // namespace host::sdl

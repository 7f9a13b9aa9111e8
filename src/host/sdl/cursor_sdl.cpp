// SDL2 pointer and pads. The pointer calls act on the engine's main window only.
#include <SDL.h>

#include <array>

#include "host/cursor_backend.h"

namespace host {
namespace {

SDL_Window* g_window = nullptr;
bool g_captured = false;
bool g_clipped = false;
SDL_Cursor* g_blank = nullptr;
std::array<SDL_Joystick*, 2> g_pads{};
bool g_joy_init = false;

bool video_ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

SDL_Window* main_sdl_window() {
  if (g_window != nullptr) return g_window;
  if (!video_ready()) return nullptr;
  if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
  return SDL_GetMouseFocus();
}

}  // namespace

void cursor_attach_native_window(void* sdl_window) { g_window = static_cast<SDL_Window*>(sdl_window); }

namespace sdl_impl {

void cursor_capture(HWND) {
  if (!video_ready()) return;
  g_captured = SDL_CaptureMouse(SDL_TRUE) == 0;
}
void cursor_release_capture() {
  if (video_ready() && g_captured) SDL_CaptureMouse(SDL_FALSE);
  g_captured = false;
}
bool cursor_is_captured() { return g_captured; }

void cursor_clip_client(HWND, int left, int top, int right, int bottom) {
  SDL_Window* w = main_sdl_window();
  if (w == nullptr || right < left || bottom < top) return;
  SDL_Rect r{left, top, right - left + 1, bottom - top + 1};
  g_clipped = SDL_SetWindowMouseRect(w, &r) == 0;
}
void cursor_clip_release() {
  if (SDL_Window* w = main_sdl_window()) SDL_SetWindowMouseRect(w, nullptr);
  g_clipped = false;
}
bool cursor_is_clipped() { return g_clipped; }

void cursor_pos_client(HWND, int* x, int* y) {
  *x = 0;
  *y = 0;
  SDL_Window* w = main_sdl_window();
  if (w == nullptr) return;
  int gx = 0, gy = 0, wx = 0, wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
}
void cursor_warp_client(HWND, int x, int y) {
  if (SDL_Window* w = main_sdl_window()) SDL_WarpMouseInWindow(w, x, y);
}
// The window backend turns SDL's window-leave event into WM_MOUSELEAVE by itself.
void cursor_track_leave(HWND) {}

HCURSOR cursor_blank() {
  if (g_blank == nullptr && video_ready()) {
    static const Uint8 data[1] = {0};
    static const Uint8 mask[1] = {0};
    g_blank = SDL_CreateCursor(data, mask, 8, 1, 0, 0);
  }
  return reinterpret_cast<HCURSOR>(g_blank);
}
HCURSOR cursor_arrow() {
  return video_ready() ? reinterpret_cast<HCURSOR>(SDL_GetDefaultCursor()) : nullptr;
}
HCURSOR cursor_current() {
  return video_ready() ? reinterpret_cast<HCURSOR>(SDL_GetCursor()) : nullptr;
}
HCURSOR cursor_set(HCURSOR c) {
  HCURSOR before = cursor_current();
  if (video_ready() && c != nullptr) SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(c));
  return before;
}

bool joystick_read(int pad, JoyReading* out) {
  if (pad < 0 || pad >= static_cast<int>(g_pads.size())) return false;
  if (!g_joy_init) {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
    g_joy_init = true;
  }
  SDL_JoystickUpdate();
  SDL_Joystick*& j = g_pads[pad];
  if (j != nullptr && !SDL_JoystickGetAttached(j)) {
    SDL_JoystickClose(j);
    j = nullptr;
  }
  if (j == nullptr) {
    if (pad >= SDL_NumJoysticks()) return false;
    j = SDL_JoystickOpen(pad);
    if (j == nullptr) return false;
  }
  auto axis = [&](int a) -> uint32_t {
    if (a >= SDL_JoystickNumAxes(j)) return 32768;
    return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(j, a)) + 32768);
  };
  out->x = axis(0);
  out->y = axis(1);
  out->buttons = 0;
  int n = SDL_JoystickNumButtons(j);
  for (int b = 0; b < 4 && b < n; ++b) {
    if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
  }
  return true;
}

void joystick_shutdown() {
  for (SDL_Joystick*& j : g_pads) {
    if (j != nullptr) SDL_JoystickClose(j);
    j = nullptr;
  }
  if (g_joy_init) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_joy_init = false;
}

}  // namespace sdl_impl
}  // namespace host

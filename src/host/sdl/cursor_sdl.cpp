// SDL2 pointer and pads. The pointer calls act on the engine's main window only.
#include <SDL.h>

#include <array>

#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_sdl.h"

namespace host::sdl {
namespace {

// The pointer methods and the main-window lookup test this first, so a call made before video
// starts or after it quits does nothing or returns null.
bool video_ready() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The main window; without one, the window with keyboard or mouse focus.
SDL_Window* main_sdl_window() {
  if (auto* w = static_cast<SDL_Window*>(native())) return w;
  if (!video_ready()) return nullptr;
  if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
  return SDL_GetMouseFocus();
}

// The flags record what SDL accepted, not what was asked for: a refused capture or clip leaves its
// flag false. The HWND arguments are ignored.
class SdlCursor : public CursorBackend {
 public:
  void capture(HWND) override {
    if (!video_ready()) return;
    captured_ = SDL_CaptureMouse(SDL_TRUE) == 0;
  }
  void release_capture() override {
    if (video_ready() && captured_) SDL_CaptureMouse(SDL_FALSE);
    captured_ = false;
  }
  bool is_captured() override { return captured_; }

  void clip_client(HWND, int left, int top, int right, int bottom) override {
    SDL_Window* w = main_sdl_window();
    if (w == nullptr || right < left || bottom < top) return;
    // The edges are inclusive, hence the + 1: left 0 and right 639 give a width of 640, and equal
    // edges give one pixel. Reversed edges were turned away above and leave the present clip as it
    // was.
    SDL_Rect r{left, top, right - left + 1, bottom - top + 1};
    clipped_ = SDL_SetWindowMouseRect(w, &r) == 0;
  }
  void clip_release() override {
    if (SDL_Window* w = main_sdl_window()) SDL_SetWindowMouseRect(w, nullptr);
    clipped_ = false;
  }
  bool is_clipped() override { return clipped_; }

  void pos_client(HWND, int* x, int* y) override {
    *x = 0;
    *y = 0;
    SDL_Window* w = main_sdl_window();
    if (w == nullptr) return;
    int gx = 0, gy = 0, wx = 0, wy = 0;
    // Desktop position minus window position also works while the pointer is outside the window,
    // where the result can be negative or exceed the client size. A pointer at (500, 300) over a
    // window at (400, 200) gives (100, 100).
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(w, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
  }
  void warp_client(HWND, int x, int y) override {
    if (SDL_Window* w = main_sdl_window()) SDL_WarpMouseInWindow(w, x, y);
  }
  // The window backend turns SDL's window-leave event into WM_MOUSELEAVE by itself.
  void track_leave(HWND) override {}

  HCURSOR blank() override {
    if (blank_ == nullptr && video_ready()) {
      static const Uint8 data[1] = {0};
      static const Uint8 mask[1] = {0};
      // SDL packs eight pixels to a byte, so 8x1 is the smallest cursor it takes. A data bit and a
      // mask bit that are both 0 make a transparent pixel.
      blank_ = SDL_CreateCursor(data, mask, 8, 1, 0, 0);
    }
    return reinterpret_cast<HCURSOR>(blank_);
  }
  HCURSOR arrow() override {
    return video_ready() ? reinterpret_cast<HCURSOR>(SDL_GetDefaultCursor()) : nullptr;
  }
  HCURSOR current() override {
    return video_ready() ? reinterpret_cast<HCURSOR>(SDL_GetCursor()) : nullptr;
  }
  HCURSOR set(HCURSOR c) override {
    HCURSOR before = current();
    // A null handle changes nothing; the caller still gets the present cursor back.
    if (video_ready() && c != nullptr) SDL_SetCursor(reinterpret_cast<SDL_Cursor*>(c));
    return before;
  }

  // The blank cursor is kept: handles to it stay valid.
  void reset() override {
    release_capture();
    if (clipped_) clip_release();
    if (video_ready()) SDL_SetCursor(SDL_GetDefaultCursor());
  }

 private:
  bool captured_ = false;
  bool clipped_ = false;
  SDL_Cursor* blank_ = nullptr;
};

class SdlPads : public PadBackend {
 public:
  // Devices are opened lazily and kept between reads. On false, *out is left untouched.
  bool read(int pad, JoyReading* out) override {
    if (pad < 0 || pad >= static_cast<int>(pads_.size())) return false;
    if (!init_) {
      if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
      init_ = true;
    }
    SDL_JoystickUpdate();
    SDL_Joystick*& j = pads_[pad];
    // An unplugged device is closed here, so the same call can already open whatever now has this
    // index.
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
      // A missing axis reads as centred. SDL's signed range is shifted to unsigned: -32768 becomes
      // 0, 0 becomes 32768 and 32767 becomes 65535.
      if (a >= SDL_JoystickNumAxes(j)) return 32768;
      return static_cast<uint32_t>(static_cast<int>(SDL_JoystickGetAxis(j, a)) + 32768);
    };
    out->x = axis(0);
    out->y = axis(1);
    out->buttons = 0;
    int n = SDL_JoystickNumButtons(j);
    // The first four buttons become bits 0 to 3, so buttons 0 and 2 held together give 5.
    for (int b = 0; b < 4 && b < n; ++b) {
      if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    }
    return true;
  }

  void shutdown() override {
    // Devices are closed before the subsystem that owns them quits. The quit is matched to this
    // class's own successful init, since SDL counts them.
    for (SDL_Joystick*& j : pads_) {
      if (j != nullptr) SDL_JoystickClose(j);
      j = nullptr;
    }
    if (init_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    init_ = false;
  }

  // Pads are opened again on the next read.
  void reset() override { shutdown(); }

 private:
  std::array<SDL_Joystick*, 2> pads_{};
  bool init_ = false;
};

}  // namespace

CursorBackend* cursor_area() {
  static SdlCursor c;
  return &c;
}

PadBackend* pad_area() {
  static SdlPads p;
  return &p;
}

}  // namespace host::sdl

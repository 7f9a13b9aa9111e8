// The SDL2 presentation: the main window's renderer with one streaming texture the size of the
// client area. A paint uploads only the rectangle it changed; every frame copies the whole
// texture below the menu rows, lets the overlay (ImGui dialogs, the menu bar) draw on top with
// the same renderer, and shows it.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_sdl.h"
#include "host/sdl/window_testing.h"

namespace host::sdl {
namespace {

struct Presenter {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int tw = 0, th = 0;
  bool failed = false;  // the renderer could not be made: said once
  PresentOverlay overlay = nullptr;
};
Presenter g;

SDL_Renderer* ensure_renderer() {
  auto* win = static_cast<SDL_Window*>(native());
  if (win == nullptr) return nullptr;
  if (g.renderer == nullptr && !g.failed) {
    // The driver follows SDL_RENDER_DRIVER (software under Xvfb in the tests).
    g.renderer = SDL_CreateRenderer(win, -1, 0);
    if (g.renderer == nullptr) {
      g.failed = true;
      std::fprintf(stderr, "tessel: cannot draw in the window: %s\n", SDL_GetError());
    }
  }
  return g.renderer;
}

void drop_texture() {
  if (g.texture != nullptr) SDL_DestroyTexture(g.texture);
  g.texture = nullptr;
  g.tw = g.th = 0;
}

void show() {
  if (g.renderer == nullptr) return;
  // The desktop-sized full screen shows a client of the mode's size scaled to the display (the
  // pointer's coordinates follow the same mapping).
  int lw = 0, lh = 0;
  if (emulated_client(&lw, &lh)) {
    SDL_RenderSetLogicalSize(g.renderer, lw, lh + client_top());
  } else {
    SDL_RenderSetLogicalSize(g.renderer, 0, 0);
  }
  SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g.renderer);
  if (g.texture != nullptr) {
    SDL_Rect to{0, client_top(), g.tw, g.th};
    SDL_RenderCopy(g.renderer, g.texture, nullptr, &to);
  }
  if (g.overlay != nullptr) g.overlay(g.renderer);
}

class SdlPresent : public PresentBackend {
 public:
  void present(const uint32_t* pixels, int pitch, int w, int h, const RECT& dirty) override {
    if (w <= 0 || h <= 0 || ensure_renderer() == nullptr) return;
    int x0 = dirty.left, y0 = dirty.top, x1 = dirty.right, y1 = dirty.bottom;
    if (g.texture == nullptr || g.tw != w || g.th != h) {
      drop_texture();
      g.texture =
          SDL_CreateTexture(g.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (g.texture == nullptr) {
        std::fprintf(stderr, "tessel: cannot make the window's picture: %s\n", SDL_GetError());
        return;
      }
      g.tw = w;
      g.th = h;
      x0 = y0 = 0;
      x1 = w;
      y1 = h;
    }
    if (x1 > x0 && y1 > y0) {
      const SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
      const auto* first = reinterpret_cast<const uint8_t*>(pixels) +
                          static_cast<std::ptrdiff_t>(y0) * pitch +
                          static_cast<std::ptrdiff_t>(x0) * 4;
      SDL_UpdateTexture(g.texture, &area, first, pitch);
    }
    show();
    SDL_RenderPresent(g.renderer);
  }
  void reset() override {
    release_renderer();
    g.overlay = nullptr;
    g.failed = false;
  }
};

}  // namespace

PresentBackend* present_area() {
  static SdlPresent p;
  return &p;
}

void* renderer() { return ensure_renderer(); }

void set_present_overlay(PresentOverlay fn) { g.overlay = fn; }

void present_again() {
  if (g.renderer == nullptr) return;
  show();
  SDL_RenderPresent(g.renderer);
}

void renderer_lost() { drop_texture(); }

void release_renderer() {
  drop_texture();
  if (g.renderer != nullptr) SDL_DestroyRenderer(g.renderer);
  g.renderer = nullptr;
}

bool read_presented_pixels(std::vector<uint32_t>* argb, int* w, int* h) {
  argb->clear();
  *w = *h = 0;
  if (g.renderer == nullptr) return false;
  if (SDL_GetRendererOutputSize(g.renderer, w, h) != 0 || *w <= 0 || *h <= 0) return false;
  // The frame as the last present composed it, drawn again and read before it is shown.
  show();
  argb->resize(static_cast<size_t>(*w) * static_cast<size_t>(*h));
  bool ok = SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, argb->data(),
                                 *w * 4) == 0;
  SDL_RenderPresent(g.renderer);
  if (!ok) argb->clear();
  return ok;
}

}  // namespace host::sdl

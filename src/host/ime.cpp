#include "host/ime.h"

#include <SDL.h>

#include <atomic>

#include "host/window.h"

namespace host {
namespace {
std::atomic<bool> g_on{false};
}

void set_text_input(bool on) {
  g_on = on;
  if (headless() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

bool text_input_on() { return g_on; }

}  // namespace host

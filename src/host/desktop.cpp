#include "host/desktop.h"

#include <SDL.h>

#include "host/window.h"

namespace host {

void inhibit_screen_saver(bool on) {
  if (headless() || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  // SDL asks the desktop for an inhibition held by this process, dropped when it ends.
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

}  // namespace host

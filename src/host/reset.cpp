#include "host/reset.h"

#include "host/backend.h"
#include "host/state.h"

namespace host {

void reset_all() {
  const Backend& b = backend();
  // The root's window record first: the backend then forgets the desktop side of it.
  state::reset_window();
  b.window->reset();
  b.cursor->reset();
  b.pads->reset();
  state::reset_ime();
  b.ime->reset();
  b.desktop->reset();
  b.boxes->reset();
  b.fonts->reset();
  state::reset_present();
  b.present->reset();
  b.chooser->reset();
  state::reset_system();
  state::reset_settings();
}

}  // namespace host

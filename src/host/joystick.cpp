/*
 * Forwards pad reads and shutdown to the pad area of the active backend.
 */
#include "host/joystick.h"
#include "host/sdl/window_testing.h"

#include "host/backend.h"

namespace host {

bool joystick_read(int pad, JoyReading* out) { return backend().pads->read(pad, out); }
void joystick_shutdown() { backend().pads->shutdown(); }

}  // namespace host

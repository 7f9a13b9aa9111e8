// One reset for all of the host's process-wide state, for tests between cases.
#pragma once

namespace host {

// Forgets the main window (old handles stay allocated but destroyed), the queue, quit request,
// timers, keys, dropped files, main-thread work and menu model; the input method flag; the
// injected clock, local time and exit function, and the exit handlers; the settings store's
// root; and each area of the backend: the headless window record and input script, clipboard,
// fake cursor and pads, box answers (back to TESSEL_BOX), box log and last style, the fonts'
// added files, and the headless fonts' named files, fake and logs. With the SDL
// backend it closes the desktop window and lets go of capture, confinement and pads.
// The backend choice itself stays. A test that catches exit_process arms it again afterwards.
void reset_all();

}  // namespace host

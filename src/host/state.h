// The process-wide records of the host root files, one per file, reset only through
// host::reset_all (host/reset.h). Internal to host/.
#pragma once

namespace host::state {

void reset_window();    // window.cpp: queue, quit, timers, keys, main window, drops, menu
void reset_ime();       // ime.cpp: the input method flag
void reset_system();    // system.cpp: injected clock, local time and exit; exit handlers
void reset_settings();  // settings.cpp: the store's root
void reset_present();   // present.cpp: the paint surface and the capture requests

}  // namespace host::state

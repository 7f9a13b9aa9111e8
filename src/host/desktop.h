// What the engine asks of the desktop for the life of the process only.
#pragma once

namespace host {

// Keeps the screen saver from starting while the game runs; nothing persistent is changed.
void inhibit_screen_saver(bool on);

}  // namespace host

// The headless backend's input script: one desktop event a line, each with the time (in ms since
// the program started) at which it is delivered. Named by TESSEL_INPUT.
//
//   # comment
//   100 keydown RETURN        key down by virtual-key name or number (13, 0x0D)
//   150 keyup 13
//   200 move 320 240          mouse move to client pixels
//   250 down left 320 240     button down: left, right or middle
//   300 up left 320 240
//   350 wheel -120 320 240    wheel turn (120 per notch, negative toward the player)
//   400 close                 the window's close button
//   450 message 0xA00B 0 0    any window message with its two parameters
//   500 capture shot.bmp      writes the visible front page as a BMP file (the rest of the line)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/window.h"

namespace host {

struct TimedMessage {
  uint32_t at_ms;
  uint32_t message;
  WPARAM wparam;
  LPARAM lparam;
  std::string file = {};  // WM_TESSEL_CAPTURE: the capture's file name (UTF-8, as written)
};

// Parses a whole script; on a bad line returns false with "line N: ..." in error.
bool parse_input_script(std::string_view text, std::vector<TimedMessage>* out, std::string* error);
// Virtual-key code of a name such as "RETURN", "F5", "A", "NUMPAD3"; 0 when unknown.
uint32_t virtual_key_from_name(std::string_view name);

namespace headless {
// Reads the script and starts its clock: the headless backend calls it when it is made, at the
// program's start, so the times count from there.
void input_feed_start();
// Delivers the script's due events (the window backend's pump, on the main thread). Events for a
// window that does not exist yet wait for the main window in the host's queue.
void input_feed_pump();
// Forgets the script and its clock (host::reset_all, a fresh process for tests): it is read, and
// its clock started, again by the next start or pump.
void input_feed_reset();
}  // namespace headless

}  // namespace host

// The scheduler: the engine's heartbeat on the main thread. Each cycle fixes the script clock,
// gives every script thread one slice (newest first), settles the threads that end, lets the
// compositor draw when the frame gate allows, pumps window messages, runs a queued system
// command, hands decide, cancel and skip presses to the threads, and sleeps briefly.
#pragma once

#include <cstdint>

#include "vm/clock.h"

// Runs cycles until a saved game is to be loaded (2) or the run restarts from the start
// script (5). The return-to-title flag is cleared on entry.
int vm_run();
// One cycle: 0 to go on, 2 or 5 to leave.
int vm_run_cycle();
// Cycles until no thread is left, one asks to leave or max_cycles have run; returns the number
// of cycles run.
int vm_run_until_idle(int max_cycles);

// Run state: the frame counter (grows whenever the frame gate opens), the draw request of
// draw_wait, and the return-to-title request that makes the command step return 5.
int32_t vm_frame_counter();
int vm_draw_request_get();
void vm_draw_request_set(int flag);
void vm_return_to_title_set();

// Engine reset and shutdown: clock unfrozen, unscaled, no offset; then the hook that clears the
// skip-disable count, enables input, shows the cursor and empties the force-read list.
void vm_run_state_reset();

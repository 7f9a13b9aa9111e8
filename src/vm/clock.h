// The script clock: one time value fixed at the start of every scheduler cycle, which every
// builtin reads, over the host's millisecond timer with an offset, an optional time scale and a
// short freeze.
#pragma once

#include <cstdint>

// Script time fixed at the start of the current cycle.
int32_t vm_time_now();
// The clock as it would read at this moment (without freezing).
int32_t vm_time_live();

// Step 1 of a cycle: fixes now. While frozen now stays; a freeze older than 500 ms of real time
// ends (now still stays for this cycle).
void vm_clock_tick();
bool vm_clock_frozen();
// Freezes the clock from now on (the wait builtin); thawing ends it.
void vm_clock_freeze();
void vm_clock_thaw();
// A scale other than 1.0 makes script time run that much faster from now on; 1.0 continues
// unscaled from the current value.
void vm_clock_scale_set(float scale);
// Takes back up to 1000 ms that passed since the cycle began, so a long operation does not make
// script time jump.
void vm_clock_lag_drop();

// Script-time comparisons that survive the 32-bit wrap: true once now has reached the deadline,
// or when the deadline lies more than 12 hours ahead (a stale deadline).
bool vm_time_reached(int32_t deadline);
// now + ms as a wait deadline; 0 and -1 are reserved in the frame's deadline word and are moved
// to the neighbouring millisecond.
int32_t vm_deadline_at(int32_t when);

// The scheduler and the script clock. This is the minimum the interpreter's tests need: cycles
// that give every thread a slice and settle the threads that end.
#pragma once

#include <cstdint>

int32_t vm_time_now();
int32_t vm_time_live();

// One cycle: fixes the clock, gives every thread one slice (newest first), settles ending
// threads. Returns vm_status when it asks to leave (2 or 5), else 0.
int vm_run_cycle();
// Runs cycles until no thread is left, a cycle asks to leave or max_cycles have run.
// Returns the number of cycles run.
int vm_run_until_idle(int max_cycles);

void vm_scheduler_reset();

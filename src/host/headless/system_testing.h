// Tests: the clock, the local time, the final exit, the debug output and the pool's thread limit
// replaced, and the exit handlers forgotten. The state lives in host/system.cpp, shared by both
// backends; host::reset_all puts all of it back.
#pragma once

#include "host/system.h"

namespace host {

// nullptr restores the real clock.
using ClockFn = uint32_t (*)();
void set_clock(ClockFn fn);
// nullptr restores the real local time.
using LocalTimeFn = LocalTime (*)();
void set_local_time(LocalTimeFn fn);
// Replaces the final exit of exit_process (it must not return normally: throw or longjmp);
// nullptr restores _exit.
using ExitFn = void (*)(int code);
void set_exit_function(ExitFn fn);
// Receives debug_output's texts instead of stderr; nullptr restores stderr.
using DebugOutputFn = void (*)(const char* text);
void set_debug_output(DebugOutputFn fn);
// run_threads behaves as if only the first count pool workers could be started (the others'
// indices run on the calling thread); a negative count restores all 8.
void set_worker_limit(int count);
// Forgets the registered exit handlers (within a test, around a handler it registers).
void reset_exit_handlers();

}  // namespace host

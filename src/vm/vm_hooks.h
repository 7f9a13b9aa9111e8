// What the script machine needs from the subsystems above it (compositor, system commands,
// sound, skip modes, read marks, the developer tools, the shutdown sequence, the front end's
// dialogs). It reaches them only through this one table, so it builds and runs alone; the front
// end fills in the members at start-up (app/wiring.cpp). What the machine needs from below
// (window, boxes, input, environment, settings, files) it calls directly.
// Every member always holds a function (never nullptr): vm_reset_all puts back the
// fresh-engine defaults documented in docs/vm-hooks.md.
#pragma once

#include <cstdint>
#include <string>

struct vm_object;

struct vm_hooks {
  // ---- Scheduler, frame step (skipped while the clock is frozen) ----
  // Asked once per cycle whether a frame may be composed now (the draw-request flag is passed).
  int (*frame_gate)(int draw_request);
  // Composes one frame.
  void (*sprite_render_frame)();
  // While not 0 no frame is composed and the system-command step is skipped.
  int (*sprite_lock_count)();
  // In full screen the cursor position is passed to the menu band after a frame.
  int (*fullscreen_is_active)();
  void (*fsmenu_track_mouse)();
  // ---- Scheduler, command step ----
  void (*system_menu_leave_pending)();
  // Runs the queued system command; non-zero when a saved game is to be loaded.
  int (*system_command_run)();
  // ---- Engine reset: the run state of the skip modes and read marks (skip-disable count,
  // force-read list), cleared by vm_run_state_reset after the clock, input and cursor ----
  void (*run_state_reset)();
  // ---- Thread and control builtins ----
  void (*sound_reset_skip_once)();
  // The shutdown sequence of the end builtin.
  void (*exec_out)();
};

// The table in use. Members may be replaced at any time on the main thread.
vm_hooks& vm_hooks_get();
// The defaults themselves, for a caller that wants to chain to one.
const vm_hooks& vm_hooks_defaults();

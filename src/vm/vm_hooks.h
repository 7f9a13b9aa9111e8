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

#include "vm/text_file.h"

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
  // ---- Developer watch (status bar), refreshed each cycle and before each report ----
  void (*watch_refresh)();
  // ---- Skip modes ----
  // Whether text is being skipped at this moment (may change state; ask once per decision).
  int (*text_skip_now)();
  void (*skip_mode_set)(int mode);
  int (*choice_skip_active)();
  // ---- Read marks: links a freshly loaded object to its read-mark record ----
  void (*readmark_link)(vm_object* obj);
  // ---- Developer tools ----
  // Opens the source of an object (name as loaded, e.g. "SCENE01.TSO") in the editor at a line.
  void (*editor_open)(const char* object_name, int line);
  // The developer-mode recompile check for a script name, run before the object is loaded
  // (call, load_library, call_sub, call_sub_str, exec) and by script_next.
  void (*load_object_check)(const char* name);
  // ---- Thread and control builtins ----
  void (*sound_reset_skip_once)();
  // The shutdown sequence of the end builtin.
  void (*exec_out)();
  // ---- The save dialog in front of a text file a script writes ----
  textfile::DialogResult (*text_save_dialog)(const textfile::SaveDialog& request, std::string* chosen);
};

// The table in use. Members may be replaced at any time on the main thread.
vm_hooks& vm_hooks_get();
// The defaults themselves, for a caller that wants to chain to one.
const vm_hooks& vm_hooks_defaults();

// The script machine's calls into the subsystems above and beside it (compositor, input, sound,
// system commands, skip modes, settings, boxes). The machine only ever calls through this one
// table, so it builds and runs alone; the front end fills in the members at start-up.
// Every member always holds a function (never nullptr): vm_hooks_reset() puts back the
// fresh-engine defaults documented in docs/vm-hooks.md.
#pragma once

#include <cstdint>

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
  // ---- Scheduler, message and command step ----
  void (*joy_poll)();
  void (*pump_messages)();
  void (*system_menu_leave_pending)();
  // Runs the queued system command; non-zero when a saved game is to be loaded.
  int (*system_command_run)();
  // ---- Scheduler, press step ----
  void (*input_snapshot)();
  // The press time of a key role (130 decide, 131 cancel, 136 skip) taken from the snapshot, or 0.
  uint32_t (*input_key_press_take)(int key);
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
  // ---- Environment file ----
  int (*env_get_int)(const char* key, int fallback);
  // ---- Error reports ----
  // The topmost Retry/Cancel error box with the text also put on the clipboard; Cancel ends the
  // process with exit code -1 (through the exit hook); Retry returns.
  void (*error_box_retry)(const char* text);
  // The OK box with the error icon and the main window's title of debugout_dialog.
  void (*error_box_ok)(const char* text);
  void (*clipboard_set)(const char* text);
  int (*auto_open_error_line)();
  // Opens the source of an object (name as loaded, e.g. "SCENE01.TSO") in the editor at a line.
  void (*editor_open)(const char* object_name, int line);
  // Runs the before-modal hook and opens a file (native or game path) with the desktop's opener.
  void (*before_modal)();
  void (*open_document)(const char* path);
  // ---- Thread and control builtins ----
  void (*sound_reset_skip_once)();
  void (*next_script_set)(const char* name);
  // The developer-mode recompile check for a script name.
  void (*load_object_check)(const char* name);
  // The shutdown sequence, the settings write-back and the screen clean-up of the end builtin.
  void (*exec_out)();
  void (*settings_save_at_exit)();
  void (*cleanup_screen)();
  void (*post_quit)(int code);
};

// The table in use. Members may be replaced at any time on the main thread.
vm_hooks& vm_hooks_get();
// Every member back to its fresh-engine default.
void vm_hooks_reset();
// The defaults themselves, for a caller that wants to chain to one.
const vm_hooks& vm_hooks_defaults();

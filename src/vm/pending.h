// Stand-ins for pieces of the script machine itself not written yet: the skip modes, the read
// marks and the developer tools. They are the machine's own, not the layers above it, so they
// are not in vm_hooks; each becomes a direct call when its code lands, and its entry goes.
// Every member always holds a function; vm_reset_all puts back the defaults (docs/vm-hooks.md),
// which answer as a machine without those pieces. Tests replace single members.
#pragma once

struct vm_object;

struct vm_pending {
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
};

// The table in use. Members may be replaced at any time on the main thread.
vm_pending& vm_pending_get();
const vm_pending& vm_pending_defaults();

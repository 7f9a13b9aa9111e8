// Script error reports and the debug log. Script-level problems never stop the engine by
// themselves: they are reported with the script location in front, written to "debugout.log",
// and shown in a Retry/Cancel box (Cancel ends the program). With release data all of it is
// silent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Silent flag ----
// The data-source kind found at start-up: -2 undecided (-2), 0 loose folder (0, development),
// 2 version-3 archive (1, release); other kinds leave the flag alone. Initial value -1.
void vm_error_silent_set(int kind);
// 1 means release mode: no log lines, no error boxes, no developer tools.
int vm_error_silent_get();

// ---- Debug log ----
// Appends one entry "YYMMDD_HHMM text" to "debugout.log" under the user-data root; nothing when
// silent. A log that cannot be opened is skipped.
void vm_log_write(const char* text);
// Opens the log with the desktop's opener (main window menu).
void vm_log_open();

// ---- Reports ----
// printf-style; the message is formatted with its own arguments and the location is put in
// front as plain text, so a "%" in an object name or in a formatted argument stays a "%".
void vm_script_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vm_script_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a text that is already complete.
void vm_script_log_text(const char* message);
void vm_script_error_text(const char* message);

// Every report passes through this sink with its formatted message (before the location is put
// in front). The default is the full report: location, skip modes off, log line, Retry/Cancel
// box. Tests that only want to collect the reports put a quiet one in its place.
using vm_error_hook = void (*)(const char* text);
void vm_error_set_hook(vm_error_hook fn);
// The full report the default hook makes.
void vm_error_report(const char* message);
// Reports since the last call, oldest first (tests); at most 1000 are kept.
std::vector<std::string> vm_error_take();

// ---- Script locations ----
struct vm_location {
  bool in_object = false;       // the frame's ip lies inside a loaded object
  std::string object;           // the object's name as loaded ("SCENE01.TSO")
  int32_t line = 0;             // the frame's line word
  bool has_read_marks = false;  // the object has a read-mark record
};
// Where the reporter learns the call stack of the current thread: the current depth and the
// location of frame 0..depth. The machine installs its own; tests may feed their own.
struct vm_location_source {
  int (*depth)();
  void (*frame)(int index, vm_location* out);
};
void vm_location_source_set(const vm_location_source& source);

// The location prefix in front of a message (the message unchanged when the current frame lies
// in no object).
std::string vm_location_prefix(const std::string& message);
// The call-stack part of the debugout text: for each frame from the current one out to frame 0,
// a line break and "name(line)", lower-cased.
std::string vm_call_stack_text();
// Finishes a debugout text: appends the call stack and the dashed line, and names the source
// files (".tso" becomes ".tss").
std::string vm_debugout_finish(std::string text);

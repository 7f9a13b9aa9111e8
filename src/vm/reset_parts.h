// The pieces of vm_reset_all (vm/vm.h): one per file that owns process-wide state, each putting
// all of that file's state back to a fresh process. Internal to src/vm/: only vm.cpp calls
// them (and the run-state reset its clock), so no caller can pick a partial reset.
#pragma once

namespace vm_detail {

void clock_reset();           // clock.cpp: unscaled, unfrozen, no offset; now = the host clock
void builtin_extras_reset();  // dispatch.cpp: the extra builtins forgotten (the table stays)
void error_reset();           // error.cpp: no kept reports, default sink, silent -1, own stack
void event_reset();           // events.cpp: the handler list emptied, the lock cleared
void scheduler_reset();       // scheduler.cpp: run state, composition divisor and the clock
void text_files_reset();      // text_file.cpp: readers closed, writers dropped, handles from 1
void var_tables_reset();      // value.cpp: the eternal and global tables emptied
void hooks_reset();           // vm_hooks.cpp: every member back to its default
void pending_reset();         // pending.cpp: every stand-in back to its default

}  // namespace vm_detail

// interpreter.cpp: status, back ends and caches back to their defaults. Kept under its own
// name, outside vm_detail, only because that file is being reworked; it is one of the pieces.
void vm_interpreter_reset();

// The one reset of the script machine: every process-wide table of src/vm back to a fresh
// process (threads and the thread-id counter, objects and code, variables, the interpreter's
// status and caches, error reports and the silent flag, the clock and run state, events, text
// files, extra builtins, deferred callbacks, the user-data root and the hooks). The installed
// builtin table stays: it is the program's, installed once at start-up.
#pragma once

void vm_reset_all();

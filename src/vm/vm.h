// Resets every process-wide table of the script machine (threads, objects, variables, status,
// error reports, hooks back to their defaults), for tests and a fresh start.
#pragma once

void vm_reset_all();

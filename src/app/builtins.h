// The one builtin table, assembled at start-up from the script libraries of every subsystem.
#pragma once

#include <span>

#include "vm/builtin.h"

// Every library's entries in ascending key order (assembled on the first call). The assembler
// looks builtin names up here.
std::span<const vm_builtin> app_builtin_table();
// Installs the table in the dispatcher (once at start-up; tests' shared set-up does the same).
void app_register_builtins();

// Builtin dispatch: finds a builtin by key in the installed table and runs it under the calling
// protocol of vm/builtin.h. The table is assembled from the script libraries by the front end
// and installed once at start-up (app_register_builtins); it outlives every reset.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vm/builtin.h"

// Installs the table: keys in strictly ascending order, every signature valid. False (with the
// reason) otherwise, and the table installed before stays. The entries must outlive their use.
bool vm_builtins_install(std::span<const vm_builtin> table, std::string* why);

// Executes the builtin instruction whose key the current ip points at.
void vm_call_builtin(int discard);
// The same, its operands already read: the current ip lies just past them.
void vm_call_builtin_operands(uint32_t key, int16_t argc, int discard);
// The entry for a key or a script name (the installed table first, then the extras), or nullptr.
const vm_builtin* vm_builtin_by_key(uint32_t key);
const vm_builtin* vm_builtin_by_name(const char* name);
// The extras alone, by script name (the assembler finds the tests' own builtins here).
const vm_builtin* vm_builtin_extra_by_name(const char* name);

// Tests: extra builtins looked up after the table (a key of the table cannot be replaced; of
// two extras with one key the first stays). False for an invalid signature.
bool vm_builtin_add_extra(const vm_builtin& b);

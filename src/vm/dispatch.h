// Builtin dispatch: finds a builtin by key and runs it under the calling protocol.
//
// A handler is `int handler(int argc, int discard)`. Argument 1 is vm_top(), argument k is
// vm_arg(k) (k - 1 records below). Kinds:
// - regular: pushes exactly one result (vm_push_int, vm_push_float, vm_push_string, vm_push);
//   its return value is ignored. The dispatcher then puts the result where the arguments were.
// - retryable: returns 0 after pushing its result, or non-zero without pushing while it has to
//   run again; the same call then runs again next cycle with the same arguments and frame (the
//   frame's wait_deadline and wait_stamp keep the handler's state between attempts).
// - stack-managing: removes its own arguments and leaves one result at their base (discard 0)
//   or nothing (discard 1), e.g. with vm_stack_discard(base, sp, discard), or opens a frame.
#pragma once

#include <cstdint>

enum vm_builtin_kind : uint8_t { VM_BUILTIN_REGULAR, VM_BUILTIN_RETRYABLE, VM_BUILTIN_STACK };

using vm_builtin_fn = int (*)(int argc, int discard);

struct vm_builtin {
  const char* name;  // script name, with the result's type suffix
  uint32_t key;
  vm_builtin_kind kind;
  vm_builtin_fn handler;
};

// Executes the builtin instruction whose key the current ip points at.
void vm_call_builtin(int discard);
// The entry for a key or a script name, or nullptr.
const vm_builtin* vm_builtin_by_key(uint32_t key);
const vm_builtin* vm_builtin_by_name(const char* name);

// Tests: extra builtins looked up after the table (a key of the table cannot be replaced).
void vm_builtin_add_extra(const vm_builtin& b);
void vm_builtin_extras_reset();

#include "vm/builtin_table.h"

#include "vm/object_builtins.h"

namespace {

// One line per builtin: script name, key (as the compiler derives it), kind, handler.
constexpr vm_builtin kBuiltins[] = {
    {"call", 0xCD00D280, VM_BUILTIN_STACK, bi_call},
    {"load_library", 0x10DB0A43, VM_BUILTIN_STACK, bi_load_library},
    {"call_sub", 0x9627DDC3, VM_BUILTIN_STACK, bi_call_sub},
    {"call_sub_str", 0xEDEFB0B0, VM_BUILTIN_STACK, bi_call_sub_str},
    {"exec", 0x718EF651, VM_BUILTIN_STACK, bi_exec},
    {"exec_func", 0x1E24E1B6, VM_BUILTIN_STACK, bi_exec_func},
    {"thread_begin", 0xF2F9DAA8, VM_BUILTIN_RETRYABLE, bi_thread_begin},
};

}  // namespace

std::span<const vm_builtin> vm_builtin_table() { return kBuiltins; }

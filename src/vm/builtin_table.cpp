#include "vm/builtin_table.h"

#include "vm/builtins_thread.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/object_builtins.h"
#include "vm/scheduler.h"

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
    {"wait", 0xCF35F0E3, VM_BUILTIN_RETRYABLE, bi_wait},
    {"timer_sync", 0xFF75CD29, VM_BUILTIN_RETRYABLE, bi_timer_sync},
    {"draw_wait", 0x4662E95D, VM_BUILTIN_RETRYABLE, bi_draw_wait},
    {"clock_scale_set", 0x806261CE, VM_BUILTIN_REGULAR, bi_clock_scale_set},
    {"clock_lag_drop", 0x42F6FDDF, VM_BUILTIN_REGULAR, bi_clock_lag_drop},
    {"event_hook", 0x078A756E, VM_BUILTIN_REGULAR, bi_event_hook},
    {"event_hook_first", 0x1295BBDA, VM_BUILTIN_REGULAR, bi_event_hook_first},
    {"event_release", 0xA93C9856, VM_BUILTIN_REGULAR, bi_event_release},
    {"event_raise", 0x76EE6C90, VM_BUILTIN_STACK, bi_event_raise},
    {"event_raise_thread", 0x29F1AC40, VM_BUILTIN_STACK, bi_event_raise_thread},
    {"debugout", 0xF3679C34, VM_BUILTIN_REGULAR, bi_debugout},
    {"debugout_dialog", 0xDCC0D033, VM_BUILTIN_REGULAR, bi_debugout_dialog},
    {"thread_end", 0x4EF903F3, VM_BUILTIN_RETRYABLE, bi_thread_end},
    {"thread_is_alive", 0x9FB53FBE, VM_BUILTIN_REGULAR, bi_thread_is_alive},
    {"thread_begin_child", 0xAE497F1A, VM_BUILTIN_RETRYABLE, bi_thread_begin_child},
    {"thread_restart_at", 0x461EA516, VM_BUILTIN_REGULAR, bi_thread_restart_at},
    {"exit", 0x3704C919, VM_BUILTIN_REGULAR, bi_exit},
    {"script_next", 0x32530606, VM_BUILTIN_REGULAR, bi_script_next},
    {"system_end", 0x8D8FB32E, VM_BUILTIN_REGULAR, bi_system_end},
};

}  // namespace

std::span<const vm_builtin> vm_builtin_table() { return kBuiltins; }

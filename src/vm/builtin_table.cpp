/*
 * Holds the builtins as one constant array, grouped by subject, and hands it out as a read-only
 * view. Keys are written out as literals beside the names, so renaming an entry leaves its key as
 * it was, and a changed key has to be entered by hand. The kind must agree with how the handler
 * treats the stack: the dispatcher replaces a regular builtin's arguments with its result, while a
 * stack-managing one has already removed them itself. That is why entries that enter other script
 * code, such as call, exec and bi_area_poll, are VM_BUILTIN_STACK, and waits such as wait and
 * input_wait are VM_BUILTIN_RETRYABLE.
 */
#include "vm/builtin_table.h"

#include "vm/builtins_general.h"
#include "vm/builtins_thread.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/input_builtins.h"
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
    // Strings and dates.
    {"strmid$", 0x8aef9167, VM_BUILTIN_REGULAR, bi_strmid},
    {"strleft$", 0x06906970, VM_BUILTIN_REGULAR, bi_strleft},
    {"strright$", 0x25401a1f, VM_BUILTIN_REGULAR, bi_strright},
    {"strlen", 0xb0c8f550, VM_BUILTIN_REGULAR, bi_strlen},
    {"strcmp", 0x5c823701, VM_BUILTIN_REGULAR, bi_strcmp},
    {"stricmp", 0x45815f6d, VM_BUILTIN_REGULAR, bi_stricmp},
    {"itoa$", 0x6f769889, VM_BUILTIN_REGULAR, bi_itoa},
    {"atoi", 0x109ca5db, VM_BUILTIN_REGULAR, bi_atoi},
    {"strlwr$", 0xad74d9ac, VM_BUILTIN_REGULAR, bi_strlwr},
    {"strupr$", 0x266a3c79, VM_BUILTIN_REGULAR, bi_strupr},
    {"strstr", 0x69db4512, VM_BUILTIN_REGULAR, bi_strstr},
    {"strmatch", 0x4f62152a, VM_BUILTIN_REGULAR, bi_strmatch},
    {"strsplit$", 0x3fe05b39, VM_BUILTIN_REGULAR, bi_strsplit},
    {"bi_strsplit_count", 0x00d696cc, VM_BUILTIN_REGULAR, bi_strsplit_count},
    {"bi_strhash", 0x4694366a, VM_BUILTIN_REGULAR, bi_strhash},
    {"strdate$", 0xfed7bfe9, VM_BUILTIN_REGULAR, bi_strdate},
    {"strtime$", 0x0d389c2f, VM_BUILTIN_REGULAR, bi_strtime},
    // Mathematics, random and timers.
    {"rand", 0xc6282f19, VM_BUILTIN_REGULAR, bi_rand},
    {"bi_rand_float", 0x46b18379, VM_BUILTIN_REGULAR, bi_rand_float},
    {"timer", 0x6584f13e, VM_BUILTIN_REGULAR, bi_timer},
    {"timer_progress", 0xee6b328d, VM_BUILTIN_REGULAR, bi_timer_progress},
    {"max", 0x6cfc884a, VM_BUILTIN_REGULAR, bi_max},
    {"min", 0x3d053317, VM_BUILTIN_REGULAR, bi_min},
    {"abs", 0x959b0a16, VM_BUILTIN_REGULAR, bi_abs},
    {"sin%", 0xee2b6d92, VM_BUILTIN_REGULAR, bi_sin},
    {"cos%", 0x12877048, VM_BUILTIN_REGULAR, bi_cos},
    {"tan%", 0xbdaa8e96, VM_BUILTIN_REGULAR, bi_tan},
    // Arrays.
    {"dim_create#", 0x96b07aee, VM_BUILTIN_REGULAR, bi_dim_create_int},
    {"dim_create%#", 0xa6ac6ccc, VM_BUILTIN_REGULAR, bi_dim_create_float},
    {"dim_create$#", 0x1f57b724, VM_BUILTIN_REGULAR, bi_dim_create_string},
    {"dim_release#", 0x3a49e325, VM_BUILTIN_REGULAR, bi_dim_release_int},
    {"dim_release%#", 0xaab68e6d, VM_BUILTIN_REGULAR, bi_dim_release_float},
    {"dim_release$#", 0x134d5585, VM_BUILTIN_REGULAR, bi_dim_release_string},
    {"dim_copy#", 0x7fcf3c82, VM_BUILTIN_REGULAR, bi_dim_copy_int},
    {"dim_copy%#", 0xe2413ef9, VM_BUILTIN_REGULAR, bi_dim_copy_float},
    {"dim_copy$#", 0x5bbae511, VM_BUILTIN_REGULAR, bi_dim_copy_string},
    // Text files.
    {"file_write_open", 0xd1921ed9, VM_BUILTIN_REGULAR, bi_file_write_open},
    {"file_puts", 0x63b8cb23, VM_BUILTIN_REGULAR, bi_file_puts},
    {"file_open", 0xe4e3b40d, VM_BUILTIN_REGULAR, bi_file_open},
    {"file_close", 0xd6333b3c, VM_BUILTIN_REGULAR, bi_file_close},
    {"file_read", 0x2539d212, VM_BUILTIN_REGULAR, bi_file_read},
    {"file_read$", 0x55232561, VM_BUILTIN_REGULAR, bi_file_read_str},
    {"file_read_line$", 0x6008bebb, VM_BUILTIN_REGULAR, bi_file_read_line},
    {"bi_file_read_line_any", 0xe8a6a59f, VM_BUILTIN_REGULAR, bi_file_read_line_any},
    // Registry values.
    {"reg_write", 0x9a1aceca, VM_BUILTIN_REGULAR, bi_reg_write},
    {"reg_write_string", 0xedb64309, VM_BUILTIN_REGULAR, bi_reg_write_string},
    {"reg_read", 0x80177286, VM_BUILTIN_REGULAR, bi_reg_read},
    {"reg_read$", 0xa2e45c9c, VM_BUILTIN_REGULAR, bi_reg_read_string},
    // Variables by name.
    {"get_variable", 0x6e83677a, VM_BUILTIN_REGULAR, bi_get_variable},
    {"bi_get_variable_or_zero", 0xf9a3b675, VM_BUILTIN_REGULAR, bi_get_variable_or_zero},
    {"get_variable$", 0x160176be, VM_BUILTIN_REGULAR, bi_get_variable_str},
    {"bi_get_variable_str_or_empty", 0x86294bfe, VM_BUILTIN_REGULAR, bi_get_variable_str_or_empty},
    {"set_variable", 0xcd290aef, VM_BUILTIN_REGULAR, bi_set_variable},
    // Input state, pointer and joystick settings.
    {"bi_mouse_get_x", 0xefd49bc9, VM_BUILTIN_REGULAR, bi_mouse_get_x},
    {"bi_mouse_get_y", 0x72db7abf, VM_BUILTIN_REGULAR, bi_mouse_get_y},
    {"bi_input_bits", 0x2075c300, VM_BUILTIN_REGULAR, bi_input_bits},
    {"bi_key_press_count", 0xf65aa4c0, VM_BUILTIN_REGULAR, bi_key_press_count},
    {"bi_async_key_state", 0xd34e9b28, VM_BUILTIN_REGULAR, bi_async_key_state},
    {"bi_capslock_get", 0x929a367d, VM_BUILTIN_REGULAR, bi_capslock_get},
    {"bi_capslock_set", 0x125cfbdb, VM_BUILTIN_REGULAR, bi_capslock_set},
    {"bi_key_lock", 0xd5999d46, VM_BUILTIN_REGULAR, bi_key_lock},
    {"bi_input_reset", 0x05b1a6e8, VM_BUILTIN_REGULAR, bi_input_reset},
    {"bi_joyuse_set", 0xf9d94e91, VM_BUILTIN_REGULAR, bi_joyuse_set},
    {"bi_joyuse_get", 0xb1681699, VM_BUILTIN_REGULAR, bi_joyuse_get},
    {"set_joy", 0xca30043a, VM_BUILTIN_REGULAR, bi_set_joy},
    // Click areas.
    {"bi_area_add", 0xf8d18340, VM_BUILTIN_REGULAR, bi_area_add},
    {"bi_area_origin", 0xd538f7b5, VM_BUILTIN_REGULAR, bi_area_origin},
    {"bi_area_handlers", 0xa7c6e918, VM_BUILTIN_REGULAR, bi_area_handlers},
    {"bi_area_clear", 0x4e1eb9d0, VM_BUILTIN_REGULAR, bi_area_clear},
    {"bi_area_poll", 0x3a3bfb29, VM_BUILTIN_STACK, bi_area_poll},
    // Mouse gestures.
    {"bi_mouse_track_begin", 0xa909a32a, VM_BUILTIN_REGULAR, bi_mouse_track_begin},
    {"bi_mouse_track_end", 0xaf6571ab, VM_BUILTIN_REGULAR, bi_mouse_track_end},
    {"bi_mouse_left_handlers", 0x163c0878, VM_BUILTIN_REGULAR, bi_mouse_left_handlers},
    {"bi_mouse_right_handlers", 0xd215e29a, VM_BUILTIN_REGULAR, bi_mouse_right_handlers},
    {"bi_mouse_track_poll", 0xad0f8767, VM_BUILTIN_STACK, bi_mouse_track_poll},
    // The dispatcher's input waits, polls and pointer control.
    {"input_wait", 0x008ACBC0, VM_BUILTIN_RETRYABLE, bi_input_wait},
    {"input_poll", 0x892E9B20, VM_BUILTIN_REGULAR, bi_input_poll},
    {"input_release_wait", 0x1204D7E8, VM_BUILTIN_RETRYABLE, bi_input_release_wait},
    {"mouse_enable", 0x44BC7555, VM_BUILTIN_REGULAR, bi_mouse_enable},
    {"mouse_disable", 0x60085FA4, VM_BUILTIN_REGULAR, bi_mouse_disable},
    {"mouse_move", 0xD4590BD3, VM_BUILTIN_REGULAR, bi_mouse_move},
    {"mouse_pos_set", 0xB84C9953, VM_BUILTIN_REGULAR, bi_mouse_pos_set},
    {"mouse_in_window", 0x3670B283, VM_BUILTIN_REGULAR, bi_mouse_in_window},
    {"cursor_show", 0xAB13BE44, VM_BUILTIN_REGULAR, bi_cursor_show},
};

}  // namespace

// The span refers straight to the static array: nothing is copied, and it stays valid for the
// whole run of the program. Its length comes from the array type, so a new entry is included
// without a count to update. The array is a compile-time constant, so this can be called even
// while other files' globals are still being initialised. Entries come in the order they are
// written, not sorted by key: the first key is 0xCD00D280 and the second 0x10DB0A43. A caller that
// wants a binary search has to sort its own copy first.
std::span<const vm_builtin> vm_builtin_table() { return kBuiltins; }

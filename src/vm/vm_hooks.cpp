/*
 * Keeps one mutable hook table beside a constant set of do-nothing defaults, which fills it at
 * start-up and again on reset.
 */
#include "vm/vm_hooks.h"
#include "vm/reset_parts.h"

namespace {

int gate_closed(int) { return 0; }
void nothing() {}
int zero() { return 0; }
// Without the front end's dialog nothing is chosen.

const vm_hooks kDefaults = {
    .frame_gate = gate_closed,
    .sprite_render_frame = nothing,
    .sprite_lock_count = zero,
    .fullscreen_is_active = zero,
    .fsmenu_track_mouse = nothing,
    .system_menu_leave_pending = nothing,
    .system_command_run = zero,
    .run_state_reset = nothing,
    .sound_reset_skip_once = nothing,
    .exec_out = nothing,
};

vm_hooks g_hooks = kDefaults;

}  // namespace

vm_hooks& vm_hooks_get() { return g_hooks; }

// Overwrites the table in place, so references from vm_hooks_get stay valid, but every installed
// member is lost.
void vm_detail::hooks_reset() { g_hooks = kDefaults; }

const vm_hooks& vm_hooks_defaults() { return kDefaults; }

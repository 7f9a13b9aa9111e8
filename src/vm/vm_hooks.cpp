#include "vm/vm_hooks.h"

#include "host/system.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "vm/boxes.h"

namespace {

int gate_closed(int) { return 0; }
void nothing() {}
int zero() { return 0; }
void no_mode(int) {}
void no_text(const char*) {}
void no_editor(const char*, int) {}

// The texts are shown as they are: a "%" in them is never taken for a directive.
// Through the machine's own box seam, so one wiring serves every box the machine shows.
void retry_box(const char* text) { vm_box_retry(text); }
void error_box(const char* text) { win_error_box("%s", text); }
void clipboard(const char* text) { win_clipboard_set(text); }
void pump() { win_pump_messages(); }
uint32_t press_take(int key) { return static_cast<uint32_t>(input_key_press_take(key)); }
void post_quit(int code) { host::post_quit_message(code); }

void open_with_desktop(const char* path) { host::open_document(host::resolve_path(path)); }

const vm_hooks kDefaults = {
    .frame_gate = gate_closed,
    .sprite_render_frame = nothing,
    .sprite_lock_count = zero,
    .fullscreen_is_active = zero,
    .fsmenu_track_mouse = nothing,
    .joy_poll = joy_poll,
    .pump_messages = pump,
    .system_menu_leave_pending = nothing,
    .system_command_run = zero,
    .input_snapshot = input_snapshot,
    .input_key_press_take = press_take,
    .run_state_reset = nothing,
    .watch_refresh = nothing,
    .text_skip_now = zero,
    .skip_mode_set = no_mode,
    .choice_skip_active = zero,
    .env_get_int = env_get_int,
    .error_box_retry = retry_box,
    .error_box_ok = error_box,
    .clipboard_set = clipboard,
    .auto_open_error_line = cfg_auto_open_error_line,
    .editor_open = no_editor,
    .before_modal = win_modal_hook_call,
    .open_document = open_with_desktop,
    .sound_reset_skip_once = nothing,
    .next_script_set = cfg_next_script_set,
    .load_object_check = no_text,
    .exec_out = nothing,
    .settings_save_at_exit = cfg_save_at_exit,
    .cleanup_screen = win_cleanup_screen,
    .post_quit = post_quit,
};

vm_hooks g_hooks = kDefaults;

}  // namespace

vm_hooks& vm_hooks_get() { return g_hooks; }

void vm_hooks_reset() { g_hooks = kDefaults; }

const vm_hooks& vm_hooks_defaults() { return kDefaults; }

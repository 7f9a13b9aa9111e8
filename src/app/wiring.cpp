// Connects the layers at start-up: the one place that fills the interfaces through which lower
// layers reach the subsystems above them (docs/architecture.md), with the functions that exist.
#include "app/wiring.h"

#include "app/builtins.h"
#include "app/pending_steps.h"
#include "app/settings_access.h"
#include "graphics/compositor.h"
#include "graphics/display_modes.h"
#include "graphics/page.h"
#include "graphics/presentation.h"
#include "host/cursor.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/upcalls.h"
#include "platform/window.h"
#include "save/engine_reset.h"
#include "save/pending_save_steps.h"
#include "text/console.h"
#include "text/text_links.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/pending.h"
#include "vm/platform_links.h"
#include "vm/vm_hooks.h"

namespace {

// The release-mode silent flag: release data silences developer output.
int release_mode() { return vm_error_silent_get() == 1; }

// The menu band follows the pointer; in full screen the client area covers the screen, so
// client pixels are screen pixels.
void track_menu_band() {
  int x = 0, y = 0;
  host::cursor_pos_client(win_main_get(), &x, &y);
  fsmenu_track_mouse(x, y);
}

// The script machine's screen-mode request: switches at once, or with "IGNORESCREENMODE" leaves
// the choice to the scripts through the system commands (92 full screen, 93 window asked).
void screen_mode_request(int full) {
  if (env_ignore_screen_mode()) {
    system_command_queue(full ? 92 : 93);
    return;
  }
  window_set_fullscreen(full);
}

}  // namespace

void app_wire_layers() {
  // The one builtin table, from every subsystem's script libraries.
  app_register_builtins();
  // The script machine's calls upward: the end builtin runs the shutdown steps before the
  // process ends.
  vm_hooks& vm = vm_hooks_get();
  vm.exec_out = ExecOut;
  // The frame step: the gate, the compositor, the lock, and the menu band in full screen.
  vm.frame_gate = frame_gate;
  vm.sprite_render_frame = sprite_render_frame;
  vm.sprite_lock_count = sprite_lock_count;
  vm.fsmenu_track_mouse = track_menu_band;
  vm.fullscreen_is_active = fullscreen_is_active;

  // The platform's calls upward.
  platform_upcalls& up = platform_upcalls_get();
  // The window layer and the settings ask the script machine for the silent flag and position.
  up.silent = release_mode;
  up.script_position = vm_script_position;
  // Press times run on the script clock; skip modes and choice skip go through the script
  // machine's own hooks to the skip modes above it.
  up.vm_time_now = vm_time_now;
  up.vm_skip_mode_set = [](int mode) { vm_pending_get().skip_mode_set(mode); };
  up.vm_choice_skip_active = [] { return vm_pending_get().choice_skip_active(); };
  // The presentation: the pointer maps, the front page's detachment and the menu band's flag
  // around the screen clean-up.
  up.screen_to_client_x = screen_to_client_x;
  up.screen_to_client_y = screen_to_client_y;
  up.client_to_screen_x = client_to_screen_x;
  up.client_to_screen_y = client_to_screen_y;
  up.screen_point_in_client = screen_point_in_client;
  up.screen_detach_front_page = [] { screen_set_frontbuffer(nullptr); };
  up.menu_band_auto_show_get = fsmenu_is_enabled;
  up.menu_band_auto_show_set = fsmenu_set_enabled;
  // The display modes: the window layer's full-screen state, switch and fit mode, and the
  // screen-mode requests of the menu commands and the toggle hooks.
  up.fullscreen_active = fullscreen_is_active;
  up.fullscreen_set_fit_mode = fullscreen_set_fit_mode;
  up.window_set_fullscreen = [](int on) { window_set_fullscreen(on); };
  up.vm_screen_mode_set = screen_mode_request;
  // The window's place, remembered at exit while windowed.
  up.window_position = [](int* left, int* top) {
    RECT r{};
    if (!host::window_rect(win_main_get(), &r)) return false;
    *left = r.left;
    *top = r.top;
    return true;
  };

  // The renderer reads the player's bold, shadow and outline switches from the settings on each
  // text drawn; the engine's own font list waits for the font choice of the user settings.
  text_links& text = text_links_get();
  // The interpreter's three text instructions go to the message console.
  vm_set_message_ops({message_op_text, message_op_proc, message_op_ctrl});
  // Free text and a console without a live page fall back to the front page.
  text.front_page = []() -> int32_t {
    auto* p = static_cast<page*>(screen_get_frontbuffer());
    return p && page_alive(p) ? p->handle : 0;
  };
  text.font_bold = [] { return cfg_read_int("FontBold", 0); };
  text.font_shadow = [] { return cfg_read_int("FontShadow", 1); };
  text.fuchidori = [] { return cfg_read_int("Fuchidori", 1); };
}

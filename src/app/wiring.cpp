// Connects the layers at start-up: the one place that fills the interfaces through which lower
// layers reach the subsystems above them (docs/architecture.md), with the functions that exist.
#include "app/wiring.h"

#include "app/builtins.h"
#include "app/pending_steps.h"
#include "graphics/page.h"
#include "app/settings_access.h"
#include "platform/config.h"
#include "platform/upcalls.h"
#include "save/engine_reset.h"
#include "text/console.h"
#include "text/text_links.h"
#include "vm/interpreter.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/pending.h"
#include "vm/platform_links.h"
#include "vm/vm_hooks.h"

namespace {

// The release-mode silent flag: release data silences developer output.
int release_mode() { return vm_error_silent_get() == 1; }

}  // namespace

void app_wire_layers() {
  // The one builtin table, from every subsystem's script libraries.
  app_register_builtins();
  // The script machine's calls upward: the end builtin runs the shutdown steps before the
  // process ends.
  vm_hooks_get().exec_out = ExecOut;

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

// Connects the layers at start-up: the hooks through which lower layers reach the subsystems
// above them, filled with the functions that exist.
#include "app/wiring.h"

#include "app/settings_access.h"
#include "platform/config.h"
#include "save/engine_reset.h"
#include "text/text_links.h"
#include "vm/input_builtins.h"
#include "vm/platform_links.h"
#include "vm/vm_hooks.h"

void app_wire_layers() {
  // The end builtin runs the shutdown steps before the process ends.
  vm_hooks_get().exec_out = ExecOut;
  // The window layer and the settings ask the script machine for the silent flag and position.
  vm_platform_links_install();
  cfg_install_platform_hooks();
  // Press times, skip modes and choice skip of the input code come from the script machine.
  input_links_use_script_machine();
  // The renderer reads the player's bold, shadow and outline switches from the settings on each
  // text drawn; the engine's own font list waits for the font choice of the user settings.
  text_links& text = text_links_get();
  text.font_bold = [] { return cfg_read_int("FontBold", 0); };
  text.font_shadow = [] { return cfg_read_int("FontShadow", 1); };
  text.fuchidori = [] { return cfg_read_int("Fuchidori", 1); };
}

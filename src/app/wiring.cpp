// Connects the layers at start-up: the hooks through which lower layers reach the subsystems
// above them, filled with the functions that exist.
#include "app/wiring.h"

#include "app/builtins.h"
#include "platform/config.h"
#include "save/engine_reset.h"
#include "vm/platform_links.h"
#include "vm/vm_hooks.h"

void app_wire_layers() {
  // The one builtin table, from every subsystem's script libraries.
  app_register_builtins();
  // The end builtin runs the shutdown steps before the process ends.
  vm_hooks_get().exec_out = ExecOut;
  // The window layer and the settings ask the script machine for the silent flag and position.
  vm_platform_links_install();
  cfg_install_platform_hooks();
  // Press times, skip modes and choice skip of the input code come from the script machine.
  input_links_use_script_machine();
}

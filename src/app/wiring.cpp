// Connects the layers at start-up: the hooks through which lower layers reach the subsystems
// above them, filled with the functions that exist.
#include "app/wiring.h"

#include "platform/config.h"
#include "platform/platform_hooks.h"
#include "save/engine_reset.h"
#include "vm/error.h"
#include "vm/vm_hooks.h"

void app_wire_layers() {
  // The end builtin runs the shutdown steps before the process ends.
  vm_hooks_get().exec_out = ExecOut;

  platform_hooks().silent = vm_error_silent_get;
  cfg_install_platform_hooks();
  cfg_links links{};
  links.release_mode = vm_error_silent_get;
  cfg_links_set(links);
}

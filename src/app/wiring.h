#pragma once

// The one place the tables through which lower layers call upward (the script machine's
// vm_hooks, the platform's platform_upcalls) are filled with the subsystems that exist.
void app_wire_layers();

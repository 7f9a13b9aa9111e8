#pragma once

// Fills the hook tables of the lower layers with the subsystems that exist.
void app_wire_layers();

// The bridge's variable access over the script machine's eternal and global tables.
#pragma once

#include "mahjong/variables.h"

// The access the bridge uses by default (and again after mahjong_reset_all).
const mah_variable_access* mah_vm_variable_access();

// The sprite builtins: creating, moving, animating, stacking, rotating, scaling and releasing
// sprites, waiting for their motions, and the sprite lock (docs/sprite-builtins.md).
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> graphics_lib_sprites();

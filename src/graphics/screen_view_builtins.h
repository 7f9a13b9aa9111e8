// The screen view library (screen_view_builtins.cpp) and the engine reset's return of the
// image's shift to zero.
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> graphics_lib_screen_view();

// Not a builtin: screen_set_shift(0, 0), called by the engine reset.
void screen_shift_reset();

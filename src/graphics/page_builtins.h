// The graphics code's script library: the page builtins (pages, pictures, pixels, rectangles)
// and the two settings of the displayed view.
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> graphics_lib_pages();  // page_builtins.cpp

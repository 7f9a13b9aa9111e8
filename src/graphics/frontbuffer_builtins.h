// The script library of the front page: which page the window shows.
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> graphics_lib_frontbuffer();  // frontbuffer_builtins.cpp

// The text code's script library: the glyph-cache builtin.
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> text_lib_fonts();

// The text code's script libraries: the glyph-cache builtin, the text and font builtins with
// the message console's, and the backlog's.
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> text_lib_fonts();    // text_builtins.cpp
std::span<const vm_builtin> text_lib_console();  // console_builtins.cpp
std::span<const vm_builtin> text_lib_backlog();  // backlog_builtins.cpp

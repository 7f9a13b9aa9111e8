// The one table of builtins: every builtin's script name, key and handler.
#pragma once

#include <span>

#include "vm/dispatch.h"

std::span<const vm_builtin> vm_builtin_table();

// The builtins of the text code, for the builtin table: one entry each (script name, key,
// kind, handler).
#pragma once

#include <span>

#include "vm/dispatch.h"

// Saves the loaded glyph cache and loads another: face, height, width; returns 0.
int bi_font_cache_load(int argc, int discard);

std::span<const vm_builtin> text_builtin_entries();

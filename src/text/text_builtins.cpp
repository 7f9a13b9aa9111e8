// The glyph-cache builtin: scripts that change face or size load the matching cache.
#include "text/text_builtins.h"

#include <string>

#include "text/glyph_cache.h"

namespace {

// Saves the loaded glyph cache and loads another: face, height, width; returns 0.
int bi_font_cache_load(const vm_call& c) {
  font_cache_load(std::string(c.text_arg(1)), c.int_arg(2), c.int_arg(3));
  vm_push_int(0);
  return 0;
}

constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"bi_font_cache_load", 0x098399f2, VM_BUILTIN_REGULAR, "sii", bi_font_cache_load},
};

}  // namespace

std::span<const vm_builtin> text_lib_fonts() { return kTable; }

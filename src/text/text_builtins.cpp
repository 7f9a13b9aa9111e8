#include "text/text_builtins.h"

#include "text/glyph_cache.h"
#include "vm/builtin_args.h"

int bi_font_cache_load(int argc, int) {
  std::string face = bi_text(argc, 1);
  int32_t height = bi_int(argc, 2), width = bi_int(argc, 3);
  font_cache_load(face, height, width);
  vm_push_int(0);
  return 0;
}

std::span<const vm_builtin> text_builtin_entries() {
  static constexpr vm_builtin kEntries[] = {
      {"bi_font_cache_load", 0x098399f2, VM_BUILTIN_REGULAR, bi_font_cache_load},
  };
  return kEntries;
}

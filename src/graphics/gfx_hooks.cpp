#include "graphics/gfx_hooks.h"

#include <cstdio>

#include "graphics/page.h"
#include "graphics/pixel_ops.h"
#include "graphics/reset_parts.h"
#include "platform/sources.h"

namespace {

// Constant-initialised, so the table is ready before any other file's static initialisers run.
constexpr gfx_hook_table kDefaultHooks = {
    page_zoom_copy_nearest,
};

}  // namespace

gfx_hook_table gfx_hooks = kDefaultHooks;

void graphics_detail::hooks_reset() { gfx_hooks = kDefaultHooks; }

uint32_t gfx_file_size(const char* name) {
  int64_t size = src_file_size(name);
  if (size <= 0) return 0;
  return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

bool gfx_read_file(const char* name, std::vector<uint8_t>* out) {
  out->clear();
  // Opened first: the engine's opener may wait for the user to supply a missing file.
  FILE* f = Ffopen(name, "rb");
  if (!f) return false;
  uint32_t size = gfx_file_size(name);
  out->resize(size);
  size_t got = size ? std::fread(out->data(), 1, size, f) : 0;
  std::fclose(f);
  out->resize(got);
  return true;
}

#include "graphics/gfx_hooks.h"

#include <cstring>

#include "graphics/page.h"
#include "graphics/pixel_ops.h"
#include "host/system.h"

namespace {

FILE* default_open(const char* name, const char* mode) { return host::open_file(name, mode); }

int default_exists(const char* name) { return host::is_file(host::resolve_path(name)) ? 1 : 0; }

uint32_t default_file_size(const char* name) {
  uint64_t size = 0;
  if (!host::file_size(host::resolve_path(name), &size)) return 0;
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

void default_script_error(const char* text) { std::fprintf(stderr, "%s\n", text); }

// Until the engine wires its message boxes, boxes are written to stderr and return as if
// the first button had been chosen.
void default_error_box_retry(const char* text) { std::fprintf(stderr, "%s\n", text); }

void default_error_box_plain(const char* text, const char* caption) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

void default_page_invalidate(page*, const page_rect*) {}
void default_set_frontbuffer(page*) {}

// Constant-initialised, so the table is ready before any other file's static initialisers run.
constexpr gfx_hook_table kDefaultHooks = {
    {default_open, default_exists, default_file_size},
    default_script_error,
    default_error_box_retry,
    default_error_box_plain,
    default_page_invalidate,
    default_set_frontbuffer,
    page_zoom_copy_nearest,
};

}  // namespace

gfx_hook_table gfx_hooks = kDefaultHooks;

void gfx_hooks_reset() { gfx_hooks = kDefaultHooks; }

bool gfx_read_file(const char* name, std::vector<uint8_t>* out) {
  out->clear();
  uint32_t size = gfx_hooks.source.file_size(name);
  FILE* f = gfx_hooks.source.open(name, "rb");
  if (!f) return false;
  out->resize(size);
  size_t got = size ? std::fread(out->data(), 1, size, f) : 0;
  std::fclose(f);
  out->resize(got);
  return true;
}

#include "graphics/gfx_hooks.h"

#include <cstring>

#include "graphics/page.h"
#include "graphics/pixel_ops.h"
#include "host/msgbox.h"
#include "platform/msgbox.h"
#include "platform/sources.h"
#include "vm/error.h"

namespace {

FILE* default_open(const char* name, const char* mode) { return Ffopen(name, mode); }

int default_exists(const char* name) { return src_exists(name); }

uint32_t default_file_size(const char* name) {
  int64_t size = src_file_size(name);
  if (size <= 0) return 0;
  return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

void default_script_error(const char* text) { vm_script_error("%s", text); }

void default_error_box_retry(const char* text) { win_error_box_retry("%s", text); }

// Ownerless, with its own caption (the engine's boxes take the window title).
void default_error_box_plain(const char* text, const char* caption) {
  host::message_box(nullptr, text, caption, MB_ICONERROR);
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
  // Opened first: the engine's opener may wait for the user to supply a missing file.
  FILE* f = gfx_hooks.source.open(name, "rb");
  if (!f) return false;
  uint32_t size = gfx_hooks.source.file_size(name);
  out->resize(size);
  size_t got = size ? std::fread(out->data(), 1, size, f) : 0;
  std::fclose(f);
  out->resize(got);
  return true;
}

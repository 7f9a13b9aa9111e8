// Services the picture and page code takes from other subsystems, as replaceable hooks.
// Defaults: the data sources (Ffopen, src_exists, src_file_size), vm_script_error, the
// engine's boxes; the sprite layer and the presentation wire page_invalidate,
// screen_set_frontbuffer and the bilinear scaler when they exist.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct page;
struct page_rect;

struct gfx_file_source {
  // Opens a picture file positioned at its first byte. May return nullptr when the file
  // cannot be opened (the engine's own opener asks the user instead and never does).
  FILE* (*open)(const char* name, const char* mode);
  int (*exists)(const char* name);
  // Size of the file in bytes (0 when missing); reads never go past it, because a stream
  // into an archive continues into the next member.
  uint32_t (*file_size)(const char* name);
};

struct gfx_hook_table {
  gfx_file_source source;
  // A script-visible error (the interpreter's reporter); default: stderr.
  void (*script_error)(const char* text);
  // Retry/Cancel error box; Cancel ends the process. Returns when Retry was chosen.
  void (*error_box_retry)(const char* text);
  // Ownerless error box with its own caption.
  void (*error_box_plain)(const char* text, const char* caption);
  // Announces changed pixels of a page to sprites and the window.
  void (*page_invalidate)(page* p, const page_rect* r);
  // Detaches the front page from the window (null) before every page is freed at exit.
  void (*screen_set_frontbuffer)(page* p);
  // The bilinear zoomed copy used for unrotated zooms; default: nearest-neighbour stand-in.
  void (*hq_modify_copy)(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                         double xzoom, double yzoom);
};

// The process-wide table; assign members to wire them. gfx_hooks_reset restores the defaults.
extern gfx_hook_table gfx_hooks;
void gfx_hooks_reset();

// Reads a whole picture file through the source, bounded by its size. False when it cannot be
// opened; the bytes actually read are returned (a short read leaves a shorter buffer).
bool gfx_read_file(const char* name, std::vector<uint8_t>* out);

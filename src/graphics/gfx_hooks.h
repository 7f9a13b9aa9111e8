// Stand-ins for pieces of the graphics layer that are not written yet: the bilinear scaler.
// Each entry becomes a direct call when its code lands; none of them is an upward call. Files, script
// errors and boxes are direct calls into the data sources, the script machine and the platform
// boxes (tests steer those through the platform's file seam, the reporter's hook and the
// headless box answers).
#pragma once

#include <cstdint>
#include <vector>

struct page;
struct page_rect;

struct gfx_hook_table {
  // The bilinear zoomed copy used for unrotated zooms; default: nearest-neighbour stand-in.
  void (*hq_modify_copy)(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                         double xzoom, double yzoom);
};

// The process-wide table; assign members to wire them. graphics_reset_all restores the
// defaults.
extern gfx_hook_table gfx_hooks;

// The size of a picture file through the data sources, 0 when missing, at most 0xFFFFFFFF: reads
// never go past it, because a stream into an archive continues into the next member.
uint32_t gfx_file_size(const char* name);
// Reads a whole picture file through the data sources, bounded by its size. False when it cannot
// be opened; the bytes actually read are returned (a short read leaves a shorter buffer).
bool gfx_read_file(const char* name, std::vector<uint8_t>* out);

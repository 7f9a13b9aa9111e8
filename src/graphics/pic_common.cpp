/*
 * Holds what the picture readers share: the naming rule for alpha companions, the memory account
 * of one reader pass, and two test counters. A pass opens an account, takes and gives bytes
 * against its limit, and closing it raises the recorded peak. The reset clears the readers first
 * and then both counters.
 */
#include <cstring>

#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "host/encoding.h"
#include "platform/sources.h"

namespace {
int g_file_reads = 0;
uint64_t g_peak_bytes = 0;
}  // namespace

// The added dot lets one search serve names with and without an extension: "face_" and "face_.png"
// both give 1.
int pic_name_is_alpha(const char* name) {
  std::string s = std::string(name) + ".";
  return s.find("_.") != std::string::npos ? 1 : 0;
}

std::string pic_companion_path(const char* name, bool* want_alpha) {
  *want_alpha = false;
  std::string path(name);
  // Split into folder, base name and extension, minding double-byte characters.
  size_t folder_end = 0, dot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (host::sjis_lead(c) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      folder_end = i + 1;
      dot = std::string::npos;
    } else if (c == '.')
      dot = i;
  }
  size_t base_end = dot == std::string::npos ? path.size() : dot;
  // A file that exists under the full name wins. Otherwise "face_.png" becomes "face.png" with
  // alpha wanted. The folder check stops a folder's own trailing "_" from counting.
  if (base_end > folder_end && path[base_end - 1] == '_' && !src_exists(name)) {
    *want_alpha = true;
    path.erase(base_end - 1, 1);
  }
  return path;
}

void pic_readers_count_read() { ++g_file_reads; }
int pic_readers_file_reads() { return g_file_reads; }

uint64_t pic_claim_limit(uint64_t data_bytes, uint64_t expansion) {
  // Files are at most 4 GiB and expansions small, so the product cannot overflow.
  return data_bytes * expansion + PIC_CLAIM_ALLOWANCE;
}

void pic_account_open(pic_memory_account* a, uint64_t data_bytes, uint64_t expansion) {
  // For 1000 data bytes at expansion 1032 this is 8 * 1097536 + 1048576 = 9828864 bytes.
  a->limit = 8 * pic_claim_limit(data_bytes, expansion) + (uint64_t{1} << 20);
  a->held = 0;
  a->peak = 0;
}

bool pic_account_take(pic_memory_account* a, uint64_t bytes) {
  // Held never passes the limit, so the subtraction cannot wrap, whereas held + bytes could.
  if (bytes > a->limit - a->held) return false;
  a->held += bytes;
  if (a->held > a->peak) a->peak = a->held;
  return true;
}

void pic_account_give(pic_memory_account* a, uint64_t bytes) {
  // Giving back more than is held stops at 0 instead of wrapping.
  a->held -= bytes < a->held ? bytes : a->held;
}

void pic_account_close(const pic_memory_account* a) {
  if (a->peak > g_peak_bytes) g_peak_bytes = a->peak;
}

uint64_t pic_page_bytes(int64_t width, int64_t height, bool is_8bit) {
  if (!page_size_ok(width, height, is_8bit)) return 0;
  return static_cast<uint64_t>(page_pitch_for(width, is_8bit)) * static_cast<uint64_t>(height);
}

bool pic_page_is(const page* p, int64_t width, int64_t height) {
  return p && p->width == width && p->height == height;
}

uint64_t pic_readers_peak_bytes() { return g_peak_bytes; }

void graphics_detail::readers_reset() {
  png_reader_reset();
  jpeg_reader_reset();
  bmp_reader_reset();
  g_file_reads = 0;
  g_peak_bytes = 0;
}

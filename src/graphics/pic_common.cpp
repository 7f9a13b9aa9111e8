#include <cstring>

#include "graphics/gfx_hooks.h"
#include "graphics/pic_readers.h"
#include "graphics/reset_parts.h"
#include "host/encoding.h"
#include "platform/sources.h"

namespace {
int g_file_reads = 0;
}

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
    if (host::sjis_lead(c) && i + 1 < path.size()) { ++i; continue; }
    if (c == '\\' || c == '/' || c == ':') { folder_end = i + 1; dot = std::string::npos; }
    else if (c == '.') dot = i;
  }
  size_t base_end = dot == std::string::npos ? path.size() : dot;
  if (base_end > folder_end && path[base_end - 1] == '_' && !src_exists(name)) {
    *want_alpha = true;
    path.erase(base_end - 1, 1);
  }
  return path;
}

void pic_readers_count_read() { ++g_file_reads; }
int pic_readers_file_reads() { return g_file_reads; }

void graphics_detail::readers_reset() {
  png_reader_reset();
  jpeg_reader_reset();
  bmp_reader_reset();
  g_file_reads = 0;
}

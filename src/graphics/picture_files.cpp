#include "graphics/picture_files.h"

#include <cstdio>

#include "platform/sources.h"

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

// Picture files through the data sources: their size and their bytes, bounded by the size.
#pragma once

#include <cstdint>
#include <vector>

// The size of a picture file through the data sources, 0 when missing, at most 0xFFFFFFFF: reads
// never go past it, because a stream into an archive continues into the next member.
uint32_t gfx_file_size(const char* name);
// Reads a whole picture file through the data sources, bounded by its size. False when it cannot
// be opened; the bytes actually read are returned (a short read leaves a shorter buffer).
bool gfx_read_file(const char* name, std::vector<uint8_t>* out);

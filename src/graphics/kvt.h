// The engine's own picture files: KVT (24-bit; plain or scrambled, whole or difference) and
// KV8 (8-bit with a palette), with their one-file header cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct page;

// Magics: "八方" followed by the variant.
inline constexpr uint8_t KVT_MAGIC_TC00[8] = {0x94, 0xAA, 0x95, 0xFB, 'T', 'C', '0', '0'};
inline constexpr uint8_t KVT_MAGIC_TS00[8] = {0x94, 0xAA, 0x95, 0xFB, 'T', 'S', '0', '0'};
inline constexpr uint8_t KVT_MAGIC_TC01[8] = {0x94, 0xAA, 0x95, 0xFB, 'T', 'C', '0', '1'};
inline constexpr uint8_t KVT_MAGIC_TS01[8] = {0x94, 0xAA, 0x95, 0xFB, 'T', 'S', '0', '1'};
inline constexpr uint8_t KV8_MAGIC[8] = {0x94, 0xAA, 0x95, 0xFB, '8', '_', '0', '0'};
// The two bytes that end a scrambled block once it is descrambled (shared with the encoder).
inline constexpr uint8_t KVT_CHECK_VALUE[2] = {0x4B, 0xA7};
inline constexpr int KVT_MAX_BASE_NAME = 247;
inline constexpr size_t KVT_HEADER_CACHE_SIZE = 788;

// Displacements of the copy commands, in pixels (dx, dy).
struct kvt_displacement {
  int dx, dy;
};
extern const kvt_displacement kvt_displacements[32];
extern const kvt_displacement kv8_displacements[16];

// Decodes a block into `out` (width x height pixels of 3 bytes, or of 1 byte for KV8, packed).
// Every run and copy is checked against both buffers; false when the block is damaged.
bool kvt_decode_block(const uint8_t* in, size_t in_size, uint8_t* out, int width, int height,
                      bool kv8);

// New 24-bit page (keep 0). A damaged file gives a black page of the header's size (1 x 1 when
// the header itself is unusable); a scrambled block whose check value does not match likewise.
page* kvt_load(const char* name);
// New 8-bit page (keep 0) with the file's palette; damaged files as above.
page* kv8_load(const char* name);
void kvt_read_header(const char* name);
int kvt_width(const char* name);
int kvt_height(const char* name);
// The base picture named by the last loaded difference picture ("" for whole pictures).
const std::string& kvt_base_name_get();
void kvt_key_set(const char* text);

// Glyph caches: the finished 8-bit masks of one face at one size, kept in memory while the game
// runs and in ".fcd" files between runs (a game may ship its own in the data sources). One cache
// is loaded at a time; the start-up builder makes files of its own for the faces the
// environment names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text/font_record.h"

constexpr int32_t GLYPH_CACHE_HEADER_BYTES = 327960;
constexpr int GLYPH_CACHE_FACE_BYTES = 260;
constexpr int GLYPH_CACHE_CODES = 65536;
constexpr int32_t GLYPH_CACHE_STEP = 0x80000;  // the data block grows by this much

// The header image of a cache; the file holds the same fields in this order, little-endian.
struct glyph_cache_header {
  char face[GLYPH_CACHE_FACE_BYTES];   // NUL-terminated; empty: no cache
  int32_t cell_w4;                     // font width x 4
  int32_t cell_h4;                     // font height x 4
  uint8_t advance[GLYPH_CACHE_CODES];  // glyph width per character code, 0 none
  int32_t offset[GLYPH_CACHE_CODES];   // glyph offset in the data block, 0 none
  int32_t capacity;                    // bytes of the data block in memory
  int32_t used;                        // bytes of the data block in use (the first 4 hold no glyph)
  uint32_t pointer;                    // meaningless; written as read, 0 for our own caches
};

struct glyph_cache {
  glyph_cache_header header;
  uint8_t* data = nullptr;  // capacity bytes (mem_alloc)
  int dirty = 0;
};

// Rows of every glyph of the cache: cell_h4 / 4.
inline int32_t glyph_cache_rows(const glyph_cache& c) { return c.header.cell_h4 / 4; }
// True when the code has a glyph: an offset and a non-zero advance.
inline bool glyph_cache_has(const glyph_cache& c, uint32_t code) {
  return code < GLYPH_CACHE_CODES && c.header.offset[code] != 0 && c.header.advance[code] != 0;
}

// An empty cache for the face (cut to 259 bytes) and cell sizes: used 4, one step of capacity.
void glyph_cache_start(glyph_cache* c, std::string_view face, int32_t cell_w4, int32_t cell_h4);
// Adds a glyph of width w (1..255) from rows of `pitch` bytes; the block grows as needed.
void glyph_cache_store_in(glyph_cache* c, uint32_t code, int32_t w, const uint8_t* rows,
                          int32_t pitch);
void glyph_cache_free(glyph_cache* c);

// The whole file: header fields, then the used bytes of the data block.
std::vector<uint8_t> glyph_cache_file_bytes(const glyph_cache& c);
// Reads a file of `size` bytes from its current position, accepted only when it is the cache
// of this face and these cell sizes and every size and offset in it fits the file; glyphs that
// reach past the data read as absent. False (c untouched) for a short or damaged file.
bool glyph_cache_read(FILE* f, int64_t size, std::string_view face, int32_t cell_w4,
                      int32_t cell_h4, glyph_cache* c);

// "fc_%s_%03dx%03d.fcd" (or "fca_..." while FONTCACHESMART is set) without a folder. Separators
// and ":" in the face become "_", so a face never names a file outside the folder.
std::string glyph_cache_file_name(std::string_view face, int32_t cell_w4, int32_t cell_h4);

// The loaded cache (face empty when none).
const glyph_cache& glyph_cache_loaded();
// The renderer's store and fetch on the loaded cache.
void glyph_cache_store(uint32_t code, int32_t w, const uint8_t* rows, int32_t pitch);
void glyph_cache_fetch(uint32_t code, uint8_t* rows, int32_t pitch);

// True when the loaded cache holds this record's glyphs at factor m: oversampled (m = 4), the
// same face and cells of 4 x size by 4 x width. Checked at every use, so a record's flag that
// is older than the cache never reads another cache's glyphs.
bool glyph_cache_matches(const font_record& r, int m);
// The cache_match flag for a record whose face was just set, at the render mode's factor now.
int font_record_cache_match(const font_record& r);

// Writes the loaded cache when it is dirty and saving is allowed, then unloads it.
void font_cache_save();
// Saves the loaded cache, then loads the one for this face and size (cells of 4 x height by
// 4 x width) from the data sources, else from the user-data root, else starts it empty. An
// empty face loads nothing.
void font_cache_load(std::string_view face, int32_t height, int32_t width);

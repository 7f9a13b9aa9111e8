// Writer of KVT and KV8 files (the fixture tool and the tests use it in-process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kvt_encode_options {
  bool copies = true;       // false: literal runs only
  bool scrambled = false;   // TS variants: XOR with the current picture key table, check value appended
  std::string base_name;    // non-empty: a difference picture (TC01 / TS01) naming this base file
};

// The compressed block of packed pixels (3 bytes B,G,R per pixel, or 1 byte for KV8).
std::vector<uint8_t> kvt_encode_block(const uint8_t* packed, int width, int height, bool kv8, bool copies);

// Whole files. `packed` holds width x height pixels without row padding.
std::vector<uint8_t> kvt_encode_file(const uint8_t* packed, int width, int height, const kvt_encode_options& opt);
// palette: 256 entries of blue, green, red.
std::vector<uint8_t> kv8_encode_file(const uint8_t* packed, int width, int height, const uint8_t* palette768,
                                     bool copies);

// Builds ".arc" archives of the three versions; shared by the arcpack tool and the tests.
// Members are keyed like the engine looks them up: crc32_string (V1, V2) or crc64_string (V3) of
// the lower-cased key text. Damage options make archives the engine must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class arc_damage {
  none,
  bad_magic,        // the NUL that ends the magic becomes "!"
  short_index,      // the file ends inside the index
  trailing_byte,    // one byte after the end of the data
  short_data,       // the last byte of the data is missing
  v1_out_of_order,  // V1: the first two offsets swapped, so a size would be negative
  huge_count,       // the count claims 0x7FFFFFFF members
};

struct arc_member {
  std::string key_text;  // Shift-JIS; lower-cased by the builder
  std::vector<uint8_t> data;
};

// The archive's bytes; members are sorted by key and stored in that order. False (with a
// message) for an unknown version, two members with one key, or more than 4 GiB of data.
bool arc_build_bytes(std::vector<arc_member> members, int version, arc_damage damage,
                     std::vector<uint8_t>* out, std::string* error);

// Collects the files of a native folder (subfolders included, hidden entries skipped). A file's
// key text is the bracketed texts of its folders below `folder` followed by its file name, as a
// folder source keys it.
bool arc_collect_folder(const std::string& folder, std::vector<arc_member>* out, std::string* error);

// Parses a damage name: "none", "bad-magic", "short-index", "trailing-byte", "short-data",
// "v1-out-of-order", "huge-count".
bool arc_damage_from_name(const std::string& name, arc_damage* out);

/*
 * Turns a folder of files, or a ready list of members, into the bytes of one archive, and can
 * spoil the result in a chosen way. arc_collect_folder walks the folder and yields members with
 * Shift-JIS key texts, which arc_build_bytes hashes, sorts, checks and lays out as header, index
 * and data. Damage is applied last, to the finished bytes, so the layout steps need not know about
 * it. Failures return false with a message in the error string.
 */
#include "platform/arc_build.h"
#include "platform/sources.h"

#include <algorithm>
#include <cstring>

#include "host/encoding.h"
#include "host/system.h"
#include "platform/hash.h"

namespace {

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The low word goes first, so the eight bytes together are little-endian too.
void put64(std::vector<uint8_t>* out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}
// Overwrites in place without growing the vector; the four bytes from `at` must already exist.
void set32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Works depth first. relative_sjis starts empty and gains a backslash and a folder name per level,
// so files in a/b see "\a\b". On failure, members gathered so far stay in `out`.
bool collect(const std::string& native, const std::string& relative_sjis, std::vector<arc_member>* out,
             std::string* error) {
  std::vector<host::DirEntry> entries;
  if (!host::list_directory(native, &entries)) {
    *error = "cannot list " + native;
    return false;
  }
  // Sorting makes the collection order, and which unreadable file is reported first, independent
  // of the order the host lists entries in.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    if (e.hidden) continue;
    std::string sjis = host::utf8_to_sjis(e.name);
    if (e.is_dir) {
      if (!collect(native + "/" + e.name, relative_sjis + "\\" + sjis, out, error)) return false;
      continue;
    }
    arc_member m;
    m.key_text = src_bracket_texts(relative_sjis) + sjis;
    if (!host::read_file(native + "/" + e.name, &m.data)) {
      *error = "cannot read " + native + "/" + e.name;
      return false;
    }
    out->push_back(std::move(m));
  }
  return true;
}

}  // namespace

bool arc_damage_from_name(const std::string& name, arc_damage* out) {
  static const std::pair<const char*, arc_damage> kNames[] = {
      {"none", arc_damage::none},
      {"bad-magic", arc_damage::bad_magic},
      {"short-index", arc_damage::short_index},
      {"trailing-byte", arc_damage::trailing_byte},
      {"short-data", arc_damage::short_data},
      {"v1-out-of-order", arc_damage::v1_out_of_order},
      {"huge-count", arc_damage::huge_count},
  };
  // The match is exact and case-sensitive; an unknown name leaves *out untouched.
  for (const auto& [n, d] : kNames) {
    if (name == n) {
      *out = d;
      return true;
    }
  }
  return false;
}

bool arc_collect_folder(const std::string& folder, std::vector<arc_member>* out, std::string* error) {
  out->clear();
  return collect(folder, "", out, error);
}

bool arc_build_bytes(std::vector<arc_member> members, int version, arc_damage damage,
                     std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  if (version < 1 || version > 3) {
    *error = "version must be 1, 2 or 3";
    return false;
  }
  struct Keyed {
    uint64_t key;
    const arc_member* m;
  };
  // The entries point into `members`, which must not grow or be reordered from here on.
  std::vector<Keyed> keyed;
  for (auto& m : members) {
    std::string text = sjis_lower(m.key_text);
    uint64_t key = version == 3 ? crc64_string(text.c_str()) : crc32_string(text.c_str());
    keyed.push_back({key, &m});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  // After the sort equal keys are neighbours, so comparing adjacent pairs finds both repeated
  // names and different names whose hashes collide.
  for (size_t i = 1; i < keyed.size(); ++i) {
    if (keyed[i].key == keyed[i - 1].key) {
      *error = "two members share one key: " + host::sjis_to_utf8(keyed[i - 1].m->key_text) + " and " +
               host::sjis_to_utf8(keyed[i].m->key_text);
      return false;
    }
  }
  // V1 entries hold key and offset (4+4), V2 adds a size (4+4+4), V3 widens the key (8+4+4).
  const uint64_t entry_size = version == 1 ? 8 : version == 2 ? 12 : 16;
  // V1 stores no sizes, so one extra entry gives the last member an end offset to subtract from.
  const uint64_t entries = keyed.size() + (version == 1 ? 1 : 0);
  // The header is 16 bytes of magic and three 32-bit words. Two V2 members give 28 + 2 * 12 = 52
  // as the first data offset.
  uint64_t offset = 28 + entries * entry_size;
  uint64_t total = offset;
  for (const auto& k : keyed) total += k.m->data.size();
  // The sums are 64-bit, so this test comes before the offsets and sizes are narrowed to 32 bits
  // below.
  if (total > 0xFFFFFFFFull || keyed.size() > 0x7FFFFFFFull) {
    *error = "archive larger than 4 GiB";
    return false;
  }

  char magic[16] = {};
  std::snprintf(magic, sizeof magic, "TesselArcV%d.000", version);
  out->insert(out->end(), magic, magic + 16);
  put32(out, static_cast<uint32_t>(keyed.size()));
  put32(out, 0);
  put32(out, 0);
  for (const auto& k : keyed) {
    if (version == 3) {
      put64(out, k.key);
    } else {
      put32(out, static_cast<uint32_t>(k.key));
    }
    put32(out, static_cast<uint32_t>(offset));
    if (version != 1) put32(out, static_cast<uint32_t>(k.m->data.size()));
    offset += k.m->data.size();
  }
  if (version == 1) {
    put32(out, 0);
    put32(out, static_cast<uint32_t>(offset));
  }
  const size_t index_end = out->size();
  for (const auto& k : keyed) out->insert(out->end(), k.m->data.begin(), k.m->data.end());

  switch (damage) {
    case arc_damage::none:
      break;
    case arc_damage::bad_magic:
      (*out)[15] = '!';
      break;
    // Keeps half the index: two V2 members have 24 index bytes, so the file is cut to 28 + 12 =
    // 40.
    case arc_damage::short_index:
      out->resize(28 + (index_end - 28) / 2);
      break;
    case arc_damage::trailing_byte:
      out->push_back(0);
      break;
    case arc_damage::short_data:
      if (out->size() > index_end) out->pop_back();
      break;
    case arc_damage::v1_out_of_order:
      // An empty first member would give both entries the same offset, and swapping them would
      // change nothing.
      if (version != 1 || keyed.size() < 2 || keyed[0].m->data.empty()) {
        *error = "v1-out-of-order needs a V1 archive of two members, the first not empty";
        return false;
      }
      {
        // With members of 10 and 5 bytes, a is 52 and b is 62. After the swap the first size works
        // out as 52 - 62 = -10.
        uint32_t a = static_cast<uint32_t>(28 + entries * 8);
        uint32_t b = a + static_cast<uint32_t>(keyed[0].m->data.size());
        set32(out, 28 + 4, b);
        set32(out, 28 + 8 + 4, a);
      }
      break;
    case arc_damage::huge_count:
      // Byte 16 is the member count, the first word after the magic.
      set32(out, 16, 0x7FFFFFFFu);
      break;
  }
  return true;
}

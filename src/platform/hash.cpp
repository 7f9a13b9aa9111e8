#include "platform/hash.h"

#include <array>
#include <cstring>
#include <mutex>

#include "host/encoding.h"
#include "platform/reset_parts.h"

namespace {

struct Crc32Table {
  std::array<uint32_t, 256> entry{};
  Crc32Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
      entry[i] = v;
    }
  }
};

struct Crc64Table {
  std::array<uint64_t, 256> entry{};
  Crc64Table() {
    for (uint64_t i = 0; i < 256; ++i) {
      uint64_t v = i;
      for (int k = 0; k < 8; ++k) {
        // The XOR comes before the shift: this is what the data was hashed with.
        if (v & 1) v ^= 0x85E1C3D753D46D27ull;
        v >>= 1;
      }
      entry[i] = v;
    }
  }
};

// Function-local statics give the once-only construction the stream thread relies on.
const Crc32Table& crc32_table() {
  static const Crc32Table table;
  return table;
}
const Crc64Table& crc64_table() {
  static const Crc64Table table;
  return table;
}

// The fixed key table comes from our own generator: a xorshift stream from a fixed seed.
struct FixedKey {
  alignas(4) std::array<uint8_t, 1024> bytes{};
  FixedKey() {
    uint32_t s = 0x7E55E1u;
    for (size_t i = 0; i < bytes.size(); i += 4) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      bytes[i] = static_cast<uint8_t>(s);
      bytes[i + 1] = static_cast<uint8_t>(s >> 8);
      bytes[i + 2] = static_cast<uint8_t>(s >> 16);
      bytes[i + 3] = static_cast<uint8_t>(s >> 24);
    }
  }
};
const FixedKey& fixed_key() {
  static const FixedKey key;
  return key;
}

alignas(4) std::array<uint8_t, 1024> g_picture_key{};

uint32_t load_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void store_le32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Whole 1024-byte blocks a word at a time, then the tail byte by byte from the table's start.
void xor_with(uint8_t* buf, uint32_t length, const uint8_t* table) {
  uint32_t words[256];
  std::memcpy(words, table, sizeof words);
  uint32_t blocks = length / 1024;
  for (uint32_t b = 0; b < blocks; ++b, buf += 1024) {
    for (int i = 0; i < 256; ++i) {
      uint32_t w;
      std::memcpy(&w, buf + i * 4, 4);
      w ^= words[i];
      std::memcpy(buf + i * 4, &w, 4);
    }
  }
  for (uint32_t i = 0; i < length % 1024; ++i) buf[i] ^= table[i];
}

}  // namespace

uint32_t crc32_string(const char* text) {
  const auto& t = crc32_table().entry;
  uint32_t crc = 0xFFFFFFFFu;
  if (text == nullptr) return 0;  // hashes as the empty text
  for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    crc = t[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint64_t crc64_string(const char* text) {
  const auto& t = crc64_table().entry;
  uint64_t crc = ~0ull;
  if (text == nullptr) return 0;
  for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    crc = t[(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc ^ ~0ull;
}

const uint8_t* xor_fixed_key_table() { return fixed_key().bytes.data(); }

void xor_buffer_fixed_key(void* buffer, uint32_t length) {
  xor_with(static_cast<uint8_t*>(buffer), length, xor_fixed_key_table());
}

void xor_key_from_string(const char* key_text) {
  const uint8_t* fixed = xor_fixed_key_table();
  uint32_t h = crc32_string(key_text);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t w = load_le32(fixed + (((h & 0xFF) + i) % 256) * 4) ^ h;
    store_le32(&g_picture_key[i * 4], w);
  }
}

void xor_buffer_string_key(void* buffer, uint32_t length) {
  xor_with(static_cast<uint8_t*>(buffer), length, g_picture_key.data());
}

void platform_detail::hash_reset() { g_picture_key.fill(0); }

std::string sjis_lower(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (host::sjis_lead(c) && i + 1 < out.size()) {
      // The code page's pair mapping: full-width Latin, Greek and Cyrillic capitals.
      auto t = static_cast<unsigned char>(out[i + 1]);
      if (c == 0x82 && t >= 0x60 && t <= 0x79) {
        out[i + 1] = static_cast<char>(t + 0x21);
      } else if (c == 0x83 && t >= 0x9F && t <= 0xB6) {
        out[i + 1] = static_cast<char>(t + 0x20);
      } else if (c == 0x84 && t >= 0x40 && t <= 0x60) {
        int k = t - 0x40;  // small letters skip 0x847F, which is no character
        out[i + 1] = static_cast<char>(k < 15 ? 0x70 + k : 0x80 + (k - 15));
      }
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    }
  }
  return out;
}

std::string name_key_text(std::string_view name) {
  // Drop everything up to the last "\", "/" or drive colon, minding double-byte characters.
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (host::sjis_lead(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') start = i + 1;
  }
  return sjis_lower(name.substr(start));
}

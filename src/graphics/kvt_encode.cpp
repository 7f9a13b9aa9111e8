/*
 * Packs raw pixels into the block format that kvt_decode_block reads, and wraps such blocks in
 * complete KVT or KV8 files. The block encoder is greedy: at each position it takes the longest
 * match among the fixed displacements, and pixels without a usable match gather in a pending
 * literal run that is flushed before the next copy or at the end. The file writers put magic,
 * sizes and any base name or palette in front, in the order the loaders parse them.
 */
#include "graphics/kvt_encode.h"

#include <algorithm>
#include <cstring>

#include "graphics/kvt.h"
#include "platform/hash.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Longest run one literal command can state: the 16-bit field holds the length minus 128.
constexpr int64_t kMaxLiteral = 65535 + 128;

// Runs of 1 to 127 pixels take one byte, 0x00 to 0x7E; 0x7F announces a 16-bit length, so 300
// pixels give 7F AC 00. With n = 0 nothing is written, which lets callers flush unconditionally.
void emit_literal(std::vector<uint8_t>& out, const uint8_t* data, int64_t n, int bpp) {
  while (n > 0) {
    int64_t run = std::min(n, kMaxLiteral);
    if (run < 128) {
      out.push_back(static_cast<uint8_t>(run - 1));
    } else {
      out.push_back(0x7F);
      put16(out, static_cast<uint32_t>(run - 128));
    }
    out.insert(out.end(), data, data + run * bpp);
    data += run * bpp;
    n -= run;
  }
}

}  // namespace

std::vector<uint8_t> kvt_encode_block(const uint8_t* packed, int width, int height, bool kv8, bool copies) {
  std::vector<uint8_t> out;
  const int bpp = kv8 ? 1 : 3;
  const int64_t units = int64_t{width} * height;  // pixels (KVT) or bytes (KV8)
  if (units <= 0) return out;
  // The first pixel is stored bare, without a command, because a copy needs something before it;
  // both positions below therefore start at 1.
  out.insert(out.end(), packed, packed + bpp);
  const int ndisp = kv8 ? 16 : 32;
  const int64_t min_copy = kv8 ? 3 : 1;
  const int64_t max_copy = kv8 ? 65535 + 10 : 65535 + 4;
  int64_t disp[32];
  for (int k = 0; k < ndisp; ++k) {
    const kvt_displacement& d = kv8 ? kv8_displacements[k] : kvt_displacements[k];
    disp[k] = int64_t{d.dy} * width + d.dx;  // in units
  }
  int64_t pos = 1, lit_start = 1;
  while (pos < units) {
    int best_k = -1;
    int64_t best_len = 0;
    if (copies) {
      for (int k = 0; k < ndisp; ++k) {
        // In narrow pictures a displacement can point forward: (3, -1) at width 2 is +1. The
        // decoder rejects those and sources before the start.
        if (disp[k] >= 0 || pos + disp[k] < 0) continue;
        const int64_t src = pos + disp[k];
        int64_t len = 0;
        const int64_t limit = std::min(max_copy, units - pos);
        // The decoder copies forward, so an overlapping source sees what it has just written,
        // which equals the input wherever the match held so far.
        while (len < limit && std::memcmp(packed + (src + len) * bpp, packed + (pos + len) * bpp, bpp) == 0) ++len;
        // Strictly greater, so equal lengths keep the lowest index.
        if (len > best_len) { best_len = len; best_k = k; }
      }
    }
    if (best_k < 0 || best_len < min_copy) {
      ++pos;
      continue;
    }
    emit_literal(out, packed + lit_start * bpp, pos - lit_start, bpp);
    if (kv8) {
      if (best_len < 10) {
        out.push_back(static_cast<uint8_t>(0x80 | best_k << 3 | (best_len - 3)));
      } else {
        out.push_back(static_cast<uint8_t>(0x80 | best_k << 3 | 7));
        put16(out, static_cast<uint32_t>(best_len - 10));
      }
    } else {
      if (best_len < 4) {
        // Index 9 with length 2 gives A5; with length 10 it gives A7 06 00.
        out.push_back(static_cast<uint8_t>(0x80 | best_k << 2 | (best_len - 1)));
      } else {
        out.push_back(static_cast<uint8_t>(0x80 | best_k << 2 | 3));
        put16(out, static_cast<uint32_t>(best_len - 4));
      }
    }
    pos += best_len;
    lit_start = pos;
  }
  emit_literal(out, packed + lit_start * bpp, pos - lit_start, bpp);
  return out;
}

std::vector<uint8_t> kvt_encode_file(const uint8_t* packed, int width, int height, const kvt_encode_options& opt) {
  std::vector<uint8_t> block = kvt_encode_block(packed, width, height, false, opt.copies);
  if (opt.scrambled) {
    // The check value must go in before the XOR, and it counts in the stored block size, since the
    // loader looks for it in the last two descrambled bytes.
    block.push_back(KVT_CHECK_VALUE[0]);
    block.push_back(KVT_CHECK_VALUE[1]);
    xor_buffer_string_key(block.data(), static_cast<uint32_t>(block.size()));
  }
  const bool diff = !opt.base_name.empty();
  const uint8_t* magic = opt.scrambled ? (diff ? KVT_MAGIC_TS01 : KVT_MAGIC_TS00) : (diff ? KVT_MAGIC_TC01 : KVT_MAGIC_TC00);
  std::vector<uint8_t> out(magic, magic + 8);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));
  put32(out, static_cast<uint32_t>(block.size()));
  if (diff) {
    // kvt_load refuses longer names as damaged.
    size_t n = std::min<size_t>(opt.base_name.size(), KVT_MAX_BASE_NAME);
    put16(out, static_cast<uint32_t>(n));
    out.insert(out.end(), opt.base_name.begin(), opt.base_name.begin() + static_cast<std::ptrdiff_t>(n));
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<uint8_t> kv8_encode_file(const uint8_t* packed, int width, int height, const uint8_t* palette768,
                                     bool copies) {
  std::vector<uint8_t> block = kvt_encode_block(packed, width, height, true, copies);
  std::vector<uint8_t> out(KV8_MAGIC, KV8_MAGIC + 8);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));
  put32(out, static_cast<uint32_t>(block.size()));
  out.insert(out.end(), palette768, palette768 + 768);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

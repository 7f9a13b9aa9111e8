#include "graphics/kvt.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "platform/hash.h"
#include "platform/sources.h"
#include "vm/error.h"

const kvt_displacement kvt_displacements[32] = {
    {-1, 0},  {-2, 0},  {-3, 0},  {-4, 0},  {-5, 0},  {-6, 0}, {3, -1},  {2, -1},
    {1, -1},  {0, -1},  {-1, -1}, {-2, -1}, {-3, -1}, {3, -2}, {2, -2},  {1, -2},
    {0, -2},  {-1, -2}, {-2, -2}, {-3, -2}, {3, -3},  {2, -3}, {1, -3},  {0, -3},
    {-1, -3}, {-2, -3}, {-3, -3}, {2, -4},  {1, -4},  {0, -4}, {-1, -4}, {-2, -4},
};
const kvt_displacement kv8_displacements[16] = {
    {-1, 0},  {-2, 0},  {-3, 0},  {-4, 0}, {3, -1}, {2, -1}, {1, -1},  {0, -1},
    {-1, -1}, {-2, -1}, {-3, -1}, {2, -2}, {1, -2}, {0, -2}, {-1, -2}, {-2, -2},
};

namespace {

uint8_t g_header[KVT_HEADER_CACHE_SIZE];
std::string g_header_name;
bool g_header_named = false;
std::string g_base_name;

int32_t rd32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}
uint32_t rd16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

bool is_magic(const uint8_t* p, const uint8_t* magic) { return std::memcmp(p, magic, 8) == 0; }

bool any_magic(const uint8_t* p) {
  return is_magic(p, KVT_MAGIC_TC00) || is_magic(p, KVT_MAGIC_TS00) ||
         is_magic(p, KVT_MAGIC_TC01) || is_magic(p, KVT_MAGIC_TS01) || is_magic(p, KV8_MAGIC);
}

// Exact copy of n bytes between ranges that do not overlap; short lengths use fixed-size moves
// (two that may overlap each other) instead of a library call.
inline void copy_exact(uint8_t* d, const uint8_t* s, size_t n) {
  if (n >= 16) {
    if (n > 32) {
      std::memcpy(d, s, n);
    } else {
      uint8_t a[16], b[16];
      std::memcpy(a, s, 16);
      std::memcpy(b, s + n - 16, 16);
      std::memcpy(d, a, 16);
      std::memcpy(d + n - 16, b, 16);
    }
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

void store_header(const char* name, const uint8_t* bytes, size_t n) {
  std::memset(g_header, 0, sizeof g_header);
  std::memcpy(g_header, bytes, n < sizeof g_header ? n : sizeof g_header);
  g_header_name = name;
  g_header_named = true;
}

// Moves packed rows to their padded places, last row first (the packed data sits in front).
void spread_rows(page* p, int bytes_per_pixel) {
  size_t packed = static_cast<size_t>(p->width) * bytes_per_pixel;
  if (packed == static_cast<size_t>(p->pitch)) return;
  for (int i = p->height - 1; i > 0; --i)
    std::memmove(p->bits + static_cast<size_t>(i) * p->pitch,
                 p->bits + static_cast<size_t>(i) * packed, packed);
  // The padding bytes of each row keep whatever the move left there; clear them.
  for (int i = 0; i < p->height; ++i)
    std::memset(p->bits + static_cast<size_t>(i) * p->pitch + packed, 0, p->pitch - packed);
}

void report_damaged(const char* name) {
  char text[400];
  std::snprintf(text, sizeof text, "picture file %.300s is damaged", name);
  vm_script_error("%s", text);
}

// Bytes of picture one byte of a block can give at most: a copy command with its 16-bit length
// (3 bytes) repeats 65539 pixels, of 3 bytes in a KVT and of 1 byte in a KV8.
constexpr uint64_t KVT_EXPANSION = 65539;
constexpr uint64_t KV8_EXPANSION = 21849;

// True when `data` bytes of block could have given a picture of this size.
bool claim_fits(int64_t width, int64_t height, bool kv8, uint64_t data) {
  if (!page_size_ok(width, height, kv8)) return false;
  const uint64_t bytes =
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * (kv8 ? 1 : 3);
  return bytes <= pic_claim_limit(data, kv8 ? KV8_EXPANSION : KVT_EXPANSION);
}

// A load's pages, charged to its memory account.
page* new_page(pic_memory_account* memory, int32_t width, int32_t height, bool kv8) {
  if (!pic_account_take(memory, pic_page_bytes(width, height, kv8))) width = height = 1;
  return kv8 ? page_alloc_grey(width, height, 0) : page_alloc_rgb(width, height, 0);
}

// The black page of a damaged file: of the header's size when the bytes after the header could
// have held such a picture, else 1 x 1, so a header that lies costs nothing.
page* damaged_page(pic_memory_account* memory, const char* name, int32_t width, int32_t height,
                   bool kv8, uint64_t data) {
  report_damaged(name);
  if (!claim_fits(width, height, kv8, data)) width = height = 1;
  return new_page(memory, width, height, kv8);
}

// One load: its memory account is closed whatever the outcome.
struct load_account {
  pic_memory_account memory;
  load_account(uint64_t size, bool kv8) {
    pic_account_open(&memory, size, kv8 ? KV8_EXPANSION : KVT_EXPANSION);
  }
  ~load_account() { pic_account_close(&memory); }
};

}  // namespace

bool kvt_decode_block(const uint8_t* in, size_t in_size, uint8_t* out, int width, int height,
                      bool kv8) {
  if (width < 1 || height < 1) return false;
  const int bpp = kv8 ? 1 : 3;
  const int64_t total = int64_t{width} * height * bpp;
  if (in_size < static_cast<size_t>(bpp)) return false;
  std::memcpy(out, in, static_cast<size_t>(bpp));
  int64_t o = bpp;
  size_t ip = static_cast<size_t>(bpp);
  int64_t disp_bytes[32];
  const int ndisp = kv8 ? 16 : 32;
  for (int k = 0; k < ndisp; ++k) {
    const kvt_displacement& d = kv8 ? kv8_displacements[k] : kvt_displacements[k];
    disp_bytes[k] = (int64_t{d.dy} * width + d.dx) * bpp;
  }
  while (o < total) {
    if (ip >= in_size) return false;
    const uint8_t c = in[ip++];
    int64_t n;
    if (c < 0x80) {
      if (c < 0x7F) {
        n = c + 1;
      } else {
        if (in_size - ip < 2) return false;
        n = int64_t{rd16(in + ip)} + 128;
        ip += 2;
      }
      const int64_t bytes = n * bpp;
      if (bytes > total - o || static_cast<uint64_t>(bytes) > in_size - ip) return false;
      copy_exact(out + o, in + ip, static_cast<size_t>(bytes));
      ip += static_cast<size_t>(bytes);
      o += bytes;
    } else {
      int k;
      if (kv8) {
        k = (c >> 3) & 0x0F;
        if ((c & 7) < 7) {
          n = (c & 7) + 3;
        } else {
          if (in_size - ip < 2) return false;
          n = int64_t{rd16(in + ip)} + 10;
          ip += 2;
        }
      } else {
        k = (c >> 2) & 0x1F;
        if ((c & 3) < 3) {
          n = (c & 3) + 1;
        } else {
          if (in_size - ip < 2) return false;
          n = int64_t{rd16(in + ip)} + 4;
          ip += 2;
        }
      }
      const int64_t bytes = n * bpp;
      const int64_t disp = disp_bytes[k];
      // A copy must read bytes already written: before o and not before the start.
      if (disp >= 0 || o + disp < 0 || bytes > total - o) return false;
      uint8_t* dst = out + o;
      const uint8_t* src = dst + disp;
      const int64_t dist = -disp;
      if (dist >= bytes) {
        copy_exact(dst, src, static_cast<size_t>(bytes));
      } else {
        // The format copies byte by byte forward, so an overlapping source repeats the pattern
        // with period dist: once some periods are written, copy the largest whole number of
        // them at once (the two ranges never overlap).
        copy_exact(dst, src, static_cast<size_t>(dist));
        int64_t done = dist;
        while (done < bytes) {
          int64_t span = done / dist * dist;
          int64_t piece = bytes - done < span ? bytes - done : span;
          copy_exact(dst + done, dst + done - span, static_cast<size_t>(piece));
          done += piece;
        }
      }
      o += bytes;
    }
  }
  return true;
}

page* kvt_load(const char* name) {
  g_base_name.clear();
  std::vector<uint8_t> file;
  const bool opened = gfx_read_file(name, &file);
  load_account account(file.size(), false);
  pic_memory_account* memory = &account.memory;
  if (!opened || file.size() < 20) return damaged_page(memory, name, 1, 1, false, 0);
  const uint8_t* h = file.data();
  bool scrambled, diff;
  if (is_magic(h, KVT_MAGIC_TC00)) {
    scrambled = false;
    diff = false;
  } else if (is_magic(h, KVT_MAGIC_TS00)) {
    scrambled = true;
    diff = false;
  } else if (is_magic(h, KVT_MAGIC_TC01)) {
    scrambled = false;
    diff = true;
  } else if (is_magic(h, KVT_MAGIC_TS01)) {
    scrambled = true;
    diff = true;
  } else
    return damaged_page(memory, name, 1, 1, false, 0);
  store_header(name, h, 20);
  const int32_t width = rd32(h + 8), height = rd32(h + 12), block_size = rd32(h + 16);
  if (!page_size_ok(width, height, false)) return damaged_page(memory, name, 1, 1, false, 0);
  size_t pos = 20;
  if (diff) {
    if (file.size() < 22) return damaged_page(memory, name, width, height, false, 0);
    uint32_t n = rd16(h + 20);
    if (n > KVT_MAX_BASE_NAME || file.size() - 22 < n)
      return damaged_page(memory, name, width, height, false, file.size() - 22);
    const char* s = reinterpret_cast<const char*>(h + 22);
    // Recorded before the block is read: a merge still looks for the base of a picture whose
    // block turns out damaged or scrambled with another key.
    g_base_name.assign(s, strnlen(s, n));
    pos = 22 + n;
  }
  const uint64_t after_header = file.size() - pos;
  if (block_size < 0 || after_header < static_cast<uint64_t>(block_size))
    return damaged_page(memory, name, width, height, false, after_header);
  const size_t block_len = static_cast<size_t>(block_size);
  if (!claim_fits(width, height, false, block_len))
    return damaged_page(memory, name, 1, 1, false, 0);
  uint8_t* block = file.data() + pos;
  if (scrambled) {
    xor_buffer_string_key(block, static_cast<uint32_t>(block_len));
    if (block_len < 2 || block[block_len - 2] != KVT_CHECK_VALUE[0] ||
        block[block_len - 1] != KVT_CHECK_VALUE[1])
      return new_page(memory, width, height,
                      false);  // wrong key or damaged: black, without a message
  }
  page* p = new_page(memory, width, height, false);
  if (!pic_page_is(p, width, height)) return p;  // no memory for it (reported): black 1 x 1
  if (!kvt_decode_block(block, block_len, p->bits, width, height, false)) {
    page_destroy(p, 1);
    return damaged_page(memory, name, width, height, false, block_len);
  }
  spread_rows(p, 3);
  return p;
}

page* kv8_load(const char* name) {
  g_base_name.clear();
  std::vector<uint8_t> file;
  const bool opened = gfx_read_file(name, &file);
  load_account account(file.size(), true);
  pic_memory_account* memory = &account.memory;
  if (!opened || file.size() < KVT_HEADER_CACHE_SIZE || !is_magic(file.data(), KV8_MAGIC))
    return damaged_page(memory, name, 1, 1, true, 0);
  const uint8_t* h = file.data();
  store_header(name, h, KVT_HEADER_CACHE_SIZE);
  const int32_t width = rd32(h + 8), height = rd32(h + 12), block_size = rd32(h + 16);
  if (!page_size_ok(width, height, true)) return damaged_page(memory, name, 1, 1, true, 0);
  const size_t pos = KVT_HEADER_CACHE_SIZE;
  const uint64_t after_header = file.size() - pos;
  if (block_size < 0 || after_header < static_cast<uint64_t>(block_size))
    return damaged_page(memory, name, width, height, true, after_header);
  const size_t block_len = static_cast<size_t>(block_size);
  if (!claim_fits(width, height, true, block_len)) return damaged_page(memory, name, 1, 1, true, 0);
  page* p = new_page(memory, width, height, true);
  if (!pic_page_is(p, width, height)) return p;  // no memory for it (reported): black 1 x 1
  for (int i = 0; i < 256; ++i) p->palette[i] = {h[20 + 3 * i], h[21 + 3 * i], h[22 + 3 * i], 0};
  if (!kvt_decode_block(h + pos, block_len, p->bits, width, height, true)) {
    page_destroy(p, 1);
    return damaged_page(memory, name, width, height, true, block_len);
  }
  spread_rows(p, 1);
  return p;
}

void kvt_read_header(const char* name) {
  if (g_header_named && g_header_name == name) return;
  g_header_name = name;
  g_header_named = true;
  std::memset(g_header, 0, sizeof g_header);
  if (FILE* f = Ffopen(name, "rb")) {
    uint32_t size = gfx_file_size(name);
    size_t want = size < KVT_HEADER_CACHE_SIZE ? size : KVT_HEADER_CACHE_SIZE;
    size_t got = want ? std::fread(g_header, 1, want, f) : 0;
    std::fclose(f);
    if (got < want) std::memset(g_header + got, 0, sizeof g_header - got);
  }
  if (!any_magic(g_header)) {
    std::memset(g_header, 0, sizeof g_header);
    g_header_name.clear();
    g_header_named = false;
  }
}

// The stored values, whatever they are: only making a page refuses sizes out of range.
int kvt_width(const char* name) {
  kvt_read_header(name);
  return rd32(g_header + 8);
}

int kvt_height(const char* name) {
  kvt_read_header(name);
  return rd32(g_header + 12);
}

const std::string& kvt_base_name_get() { return g_base_name; }

void kvt_key_set(const char* text) {
  if (text && *text) xor_key_from_string(text);
}

void graphics_detail::kvt_reset() {
  std::memset(g_header, 0, sizeof g_header);
  g_header_name.clear();
  g_header_named = false;
  g_base_name.clear();
}

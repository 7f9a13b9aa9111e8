// Damaged picture files of every kind the engine reads: small valid files (PNG and JPEG made
// with the libraries, BMP written here, KVT and KV8 from the fixture encoder) are mutated many
// times over and each variant goes through the calls a script's picture commands make (lookup,
// size queries, full-colour test, load, companion). Every call must return, with a usable page
// of the size the reader reported or the 1 x 1 stand-in of a damaged file; the sanitizer builds
// catch any read or write out of bounds.
//
// TESSEL_SWEEP_ROUNDS=<n> multiplies the number of variants per seed (default 1), for long runs
// in the sanitizer builds, e.g. TESSEL_SWEEP_ROUNDS=400 test_graphics
// --gtest_filter='PictureSweep.*'. TESSEL_SWEEP_SEED=<n> varies the generator's seed.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// jpeglib.h uses FILE without including its header.
#include <jpeglib.h>
#include <png.h>

#include "fixtures/kvt_encode.h"
#include "gfx_test_util.h"

using namespace gfxtest;

namespace {

using bytes = std::vector<uint8_t>;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

bytes noise(std::mt19937& rng, size_t n) {
  bytes v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Pixels with flat areas and noise, so compressors use both runs and literals.
bytes patterned(std::mt19937& rng, size_t n, int period) {
  bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (rng() % 5 == 0) ? uint8_t(rng()) : uint8_t(i % period * 37);
  return v;
}

// ---- PNG in memory ----

struct PngSeed {
  int w, h, colour_type;
  bool interlace = false;
  int palette_size = 0;  // palette files: entries written (pixels may index past them)
  int trns = 0;          // palette alphas written
  bool trns_colour = false;
  int short_palette = 0;  // palette files: PLTE cut to this many entries after writing
};

void png_write_vec(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void png_flush_none(png_structp) {}

void cut_palette(bytes& f, int entries);

bytes make_png(std::mt19937& rng, const PngSeed& s) {
  bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_write_vec, png_flush_none);
  png_set_IHDR(png, info, s.w, s.h, 8, s.colour_type,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  for (int i = 0; i < s.palette_size; ++i)
    plte.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), int(plte.size()));
  bytes alphas = noise(rng, size_t(s.trns));
  if (s.trns) png_set_tRNS(png, info, alphas.data(), s.trns, nullptr);
  png_color_16 key{};
  key.red = key.green = key.blue = key.gray = 37;
  if (s.trns_colour) png_set_tRNS(png, info, nullptr, 0, &key);
  png_write_info(png, info);
  const int channels = s.colour_type == PNG_COLOR_TYPE_RGB         ? 3
                       : s.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : s.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
  bytes rows = patterned(rng, size_t(s.w) * s.h * channels, 5);
  if (s.colour_type == PNG_COLOR_TYPE_PALETTE)
    for (auto& b : rows) b = uint8_t(b % s.palette_size);
  std::vector<png_bytep> ptrs(size_t(s.h));
  for (int y = 0; y < s.h; ++y) ptrs[size_t(y)] = rows.data() + size_t(y) * s.w * channels;
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (s.short_palette) cut_palette(out, s.short_palette);
  return out;
}

uint32_t crc32_of(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static bool made = false;
  if (!made) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    made = true;
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put_be32(bytes& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Recomputes the CRC of every chunk whose length still fits the file, so a mutated PNG gets
// past the checksums into the header checks and the decoder.
void fix_png_crcs(bytes& f) {
  size_t pos = 8;
  while (pos + 12 <= f.size()) {
    uint32_t len = uint32_t{f[pos]} << 24 | uint32_t{f[pos + 1]} << 16 | uint32_t{f[pos + 2]} << 8 |
                   f[pos + 3];
    if (len > f.size() - pos - 12) break;
    uint32_t c = crc32_of(f.data() + pos + 4, len + 4);
    put_be32(f, pos + 8 + len, c);
    pos += 12 + len;
  }
}

// Cuts the PLTE chunk to its first `entries` colours (libpng writes no index past the palette;
// such files come from elsewhere).
void cut_palette(bytes& f, int entries) {
  size_t pos = 8;
  while (pos + 12 <= f.size()) {
    uint32_t len = uint32_t{f[pos]} << 24 | uint32_t{f[pos + 1]} << 16 | uint32_t{f[pos + 2]} << 8 |
                   f[pos + 3];
    if (std::memcmp(&f[pos + 4], "PLTE", 4) == 0) {
      const uint32_t keep = uint32_t(entries) * 3;
      f.erase(f.begin() + long(pos + 8 + keep), f.begin() + long(pos + 8 + len));
      put_be32(f, pos, keep);
      break;
    }
    pos += 12 + len;
  }
  fix_png_crcs(f);
}

// ---- JPEG in memory ----

bytes make_jpeg(std::mt19937& rng, int w, int h, int components, J_COLOR_SPACE space,
                bool progressive, int quality) {
  bytes px = patterned(rng, size_t(w) * h * components, 7);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = px.data() + size_t(c.next_scanline) * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  bytes out(buf, buf + size);
  std::free(buf);
  return out;
}

// ---- BMP ----

void put32(bytes& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void put16(bytes& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// header_size 12 (core), 40 or 56 (with bit fields); h < 0 is top-down.
bytes make_bmp(std::mt19937& rng, int w, int h, int bpp, uint32_t header_size, uint32_t clr_used) {
  const int rows = h < 0 ? -h : h;
  const int stride = bpp == 32 ? 4 * w : (w * (bpp / 8) + 3) & ~3;
  bytes dib;
  put32(dib, header_size);
  if (header_size == 12) {
    put16(dib, uint32_t(w));
    put16(dib, uint16_t(h));
    put16(dib, 1);
    put16(dib, uint32_t(bpp));
  } else {
    put32(dib, uint32_t(w));
    put32(dib, uint32_t(h));
    put16(dib, 1);
    put16(dib, uint32_t(bpp));
    put32(dib, header_size >= 52 ? 3 : 0);
    put32(dib, uint32_t(stride * rows));
    put32(dib, 2835);
    put32(dib, 2835);
    put32(dib, clr_used);
    put32(dib, 0);
    if (header_size >= 52) {
      put32(dib, 0xFF0000);
      put32(dib, 0xFF00);
      put32(dib, 0xFF);
    }
    while (dib.size() < header_size) dib.push_back(0);
  }
  if (bpp == 8) {
    const uint32_t entries = header_size != 12 && clr_used ? clr_used : 256;
    bytes table = noise(rng, entries * (header_size == 12 ? 3 : 4));
    dib.insert(dib.end(), table.begin(), table.end());
  }
  bytes pixels = patterned(rng, size_t(stride) * rows, 9);
  dib.insert(dib.end(), pixels.begin(), pixels.end());
  bytes f = {'B', 'M'};
  put32(f, uint32_t(14 + dib.size()));
  put32(f, 0);
  put32(f, uint32_t(14 + dib.size() - pixels.size()));
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

// ---- mutations ----

struct Seed {
  std::string label;
  std::string ext;  // with its dot
  bytes data;
  bool png = false;
  bool valid = true;  // false: made damaged on purpose
};

// Values that sit on the edges of the fields readers take sizes and counts from.
constexpr uint32_t kBoundary[] = {0,          1,          2,          0x7F,       0x80,
                                  0xFF,       0x100,      0x7FFF,     0x8000,     0xFFFF,
                                  0x10000,    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE,
                                  32767,      32768,      65535 * 3};

void put_field(bytes& f, size_t at, uint32_t v, int width, bool big_endian) {
  for (int i = 0; i < width && at + size_t(i) < f.size(); ++i) {
    int shift = big_endian ? 8 * (width - 1 - i) : 8 * i;
    f[at + size_t(i)] = uint8_t(v >> shift);
  }
}

// One to four damages of the kinds files really suffer and readers trip over.
bytes mutate(std::mt19937& rng, const Seed& seed) {
  bytes f = seed.data;
  const int count = 1 + int(rng() % 4);
  for (int k = 0; k < count; ++k) {
    if (f.empty()) f.push_back(0);
    const size_t at = rng() % f.size();
    switch (rng() % 9) {
      case 0:
        f[at] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1: {
        static const uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80};
        f[at] = kBytes[rng() % 4];
        break;
      }
      case 2:
      case 3: {
        // Header fields are where sizes live: favour the first 64 bytes.
        const size_t where = rng() % 2 ? at % std::min<size_t>(f.size(), 64) : at;
        uint32_t v = rng() % 6 == 0 ? uint32_t(f.size()) : kBoundary[rng() % std::size(kBoundary)];
        if (rng() % 4 == 0) v += uint32_t(int(rng() % 5) - 2);
        put_field(f, where, v, rng() % 2 ? 2 : 4, rng() % 2 == 0);
        break;
      }
      case 4:
        f.resize(rng() % (f.size() + 1));
        break;
      case 5: {
        bytes ins = noise(rng, 1 + rng() % 16);
        f.insert(f.begin() + long(at), ins.begin(), ins.end());
        break;
      }
      case 6: {
        const size_t n = std::min<size_t>(1 + rng() % 32, f.size() - at);
        f.erase(f.begin() + long(at), f.begin() + long(at + n));
        break;
      }
      case 7: {
        // A stretch of the file repeated elsewhere (a chunk, a marker segment, some rows).
        const size_t n = std::min<size_t>(1 + rng() % 64, f.size() - at);
        bytes piece(f.begin() + long(at), f.begin() + long(at + n));
        const size_t to = rng() % (f.size() + 1);
        f.insert(f.begin() + long(to), piece.begin(), piece.end());
        break;
      }
      default:
        for (size_t i = at; i < std::min(f.size(), at + 1 + rng() % 8); ++i) f[i] = uint8_t(rng());
        break;
    }
  }
  if (seed.png && rng() % 4 != 0) fix_png_crcs(f);
  return f;
}

class PictureSweep : public GfxTest {
 protected:
  // The calls a script's picture commands make on the file "v" + kind + ext, as they make them
  // (one base name per kind: a lookup tries the extensions in order).
  void feed(const Seed& seed, const bytes& f, const std::string& what, bool valid = false) {
    const std::string base = "v" + seed.ext.substr(1);
    const std::string file = base + seed.ext;
    write(file, f);
    graphics_reset_all();
    pic_cache_set_budget(rng_budget_ ? 1u << 20 : 0);
    kvt_key_set("sweep key");
    std::string found;
    ASSERT_EQ(pic_find(base.c_str(), &found), 0) << what;
    ASSERT_EQ(found, file) << what;
    int w = 0, h = 0;
    if (seed.ext == ".png") {
      w = png_width(file.c_str());
      h = png_height(file.c_str());
      png_exists((base + "_.png").c_str());
    } else if (seed.ext == ".bmp") {
      w = bmp_width(file.c_str());
      h = bmp_height(file.c_str());
      bmp_exists((base + "_.bmp").c_str());
    } else if (seed.ext == ".jpg") {
      w = jpeg_width(file.c_str());
      h = jpeg_height(file.c_str());
    } else {
      w = kvt_width(file.c_str());
      h = kvt_height(file.c_str());
    }
    pic_is_fullcolour(file.c_str());
    page* p = pic_load(file.c_str());
    ASSERT_NE(p, nullptr) << what;
    ASSERT_GE(p->width, 1) << what;
    ASSERT_GE(p->height, 1) << what;
    ASSERT_TRUE(page_size_ok(p->width, p->height, p->is_8bit != 0)) << what;
    if (valid) {
      EXPECT_EQ(p->width, w) << what;
      EXPECT_EQ(p->height, h) << what;
      EXPECT_GT(p->width * p->height, 1) << what;
      EXPECT_TRUE(errors().empty() && boxes().empty()) << what;
    }
    // A picture has the size its header gave, or it is the stand-in of a damaged file.
    if (p->width != 1 || p->height != 1) {
      EXPECT_EQ(p->width, w) << what;
      EXPECT_EQ(p->height, h) << what;
    }
    // Every byte of the rows is readable (the sanitizers watch this).
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(p->pitch) * size_t(p->height); ++i) sum += p->bits[i];
    (void)sum;
    page_destroy(p, 1);
    // The companion by its own name, as the alpha loaders ask for it.
    std::string companion;
    if (pic_find((base + "_").c_str(), &companion) == 0) {
      page* a = pic_load_shared(companion.c_str());
      ASSERT_NE(a, nullptr) << what;
      page_destroy(a, 0);
    }
    graphics_reset_all();
    errors().clear();
    boxes().clear();
  }

  std::vector<Seed> seeds() {
    std::mt19937 rng(77);
    std::vector<Seed> s;
    auto png = [&](const char* label, PngSeed kind) {
      s.push_back({label, ".png", make_png(rng, kind), true});
    };
    png("png rgb", {8, 6, PNG_COLOR_TYPE_RGB});
    png("png rgba interlaced", {9, 7, PNG_COLOR_TYPE_RGB_ALPHA, true});
    png("png palette trns", {7, 5, PNG_COLOR_TYPE_PALETTE, false, 6, 3});
    png("png palette interlaced", {11, 9, PNG_COLOR_TYPE_PALETTE, true, 16});
    png("png grey key", {6, 6, PNG_COLOR_TYPE_GRAY, false, 0, 0, true});
    png("png grey alpha", {5, 4, PNG_COLOR_TYPE_GRAY_ALPHA});
    png("png rgb key", {4, 9, PNG_COLOR_TYPE_RGB, true, 0, 0, true});
    png("png stray indices", {6, 4, PNG_COLOR_TYPE_PALETTE, false, 16, 0, false, 4});
    s.back().valid = false;
    auto jpg = [&](const char* label, int w, int h, int n, J_COLOR_SPACE cs, bool prog, int q) {
      s.push_back({label, ".jpg", make_jpeg(rng, w, h, n, cs, prog, q)});
    };
    jpg("jpeg rgb", 16, 8, 3, JCS_RGB, false, 50);
    jpg("jpeg grey", 9, 9, 1, JCS_GRAYSCALE, false, 60);
    jpg("jpeg progressive", 17, 10, 3, JCS_RGB, true, 40);
    jpg("jpeg cmyk", 8, 8, 4, JCS_CMYK, false, 50);
    auto bmp = [&](const char* label, int w, int h, int bpp, uint32_t hs, uint32_t used) {
      s.push_back({label, ".bmp", make_bmp(rng, w, h, bpp, hs, used)});
    };
    bmp("bmp 8", 5, 4, 8, 40, 0);
    bmp("bmp 8 few colours", 6, -3, 8, 40, 5);
    bmp("bmp 8 core", 3, 3, 8, 12, 0);
    bmp("bmp 24", 5, 3, 24, 40, 0);
    bmp("bmp 24 top-down", 3, -4, 24, 40, 0);
    bmp("bmp 32 alpha", 4, 3, 32, 40, 0);
    bmp("bmp 32 bit fields", 3, 2, 32, 56, 0);
    auto pic = patterned(rng, 12 * 7 * 3, 4);
    kvt_key_set("sweep key");
    kvt_encode_options plain, literal, scrambled, diff;
    literal.copies = false;
    scrambled.scrambled = true;
    diff.base_name = "base.kvt";
    s.push_back({"kvt", ".kvt", kvt_encode_file(pic.data(), 12, 7, plain)});
    s.push_back({"kvt literal", ".kvt", kvt_encode_file(pic.data(), 5, 3, literal)});
    s.push_back({"kvt scrambled", ".kvt", kvt_encode_file(pic.data(), 12, 7, scrambled)});
    s.push_back({"kvt difference", ".kvt", kvt_encode_file(pic.data(), 12, 7, diff)});
    // A difference picture naming itself: the merge follows the loop to its depth limit.
    diff.base_name = "vkvt.kvt";
    s.push_back({"kvt own difference", ".kvt", kvt_encode_file(pic.data(), 6, 4, diff)});
    s.back().valid = false;
    auto idx = patterned(rng, 10 * 6, 3);
    auto pal = noise(rng, 768);
    s.push_back({"kv8", ".kv8", kv8_encode_file(idx.data(), 10, 6, pal.data(), true)});
    return s;
  }

  void sweep(int variants_per_seed, uint32_t generator_seed) {
    // The base picture difference files name, and a companion for the PNG and BMP lookups.
    std::mt19937 base_rng(5);
    auto base = patterned(base_rng, 9 * 5 * 3, 6);
    write("base.kvt", kvt_encode_file(base.data(), 9, 5, kvt_encode_options{}));
    std::mt19937 rng(generator_seed);
    for (const Seed& seed : seeds()) {
      if (HasFatalFailure()) return;
      // Every valid seed loads to its own size first.
      feed(seed, seed.data, seed.label + " (as made)", seed.valid);
      if (HasFatalFailure()) return;
      // Cut at every length (the seeds are small), then the random damages.
      for (size_t n = 0; n < seed.data.size(); n += 1 + seed.data.size() / 97) {
        feed(seed, bytes(seed.data.begin(), seed.data.begin() + long(n)),
             seed.label + " cut at " + std::to_string(n));
        if (HasFatalFailure()) return;
      }
      for (int i = 0; i < variants_per_seed; ++i) {
        rng_budget_ = rng() % 2;
        bytes f = mutate(rng, seed);
        feed(seed, f, seed.label + " variant " + std::to_string(i));
        if (HasFatalFailure()) return;
      }
    }
  }

  bool rng_budget_ = false;
};

}  // namespace

TEST_F(PictureSweep, DamagedFilesOfEveryKindLoadOrFailCleanly) {
  const int rounds = std::max(1, env_int("TESSEL_SWEEP_ROUNDS", 1));
  sweep(60 * rounds, uint32_t(env_int("TESSEL_SWEEP_SEED", 20261219)));
}

namespace {

// A progressive greyscale file with `scans` scans: the encoder's own, then copies of its last
// scan (a repeated refinement is only warned about by the library).
bytes jpeg_with_scans(int scans) {
  std::mt19937 rng(3);
  bytes f = make_jpeg(rng, 16, 16, 1, JCS_GRAYSCALE, true, 75);
  size_t last = 0;
  int have = 0;
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xDA) {
      last = i;
      ++have;
    }
  const bytes scan(f.begin() + long(last), f.end() - 2);  // up to the end-of-image marker
  bytes out(f.begin(), f.end() - 2);
  for (; have < scans; ++have) out.insert(out.end(), scan.begin(), scan.end());
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace

// Each scan goes over the whole picture again and can be a dozen bytes, so a file of many scans
// is refused as damaged before they cost minutes (a 64 KiB file of 4096 x 4096 took seconds).
TEST_F(PictureSweep, JpegScansAreLimited) {
  const struct {
    int scans;
    bool loads;
  } cases[] = {{6, true}, {PIC_JPEG_MAX_SCANS, true}, {PIC_JPEG_MAX_SCANS + 1, false},
               {3000, false}};
  for (const auto& c : cases) {
    graphics_reset_all();
    errors().clear();
    write("s.jpg", jpeg_with_scans(c.scans));
    page* p = jpeg_load("s.jpg");
    EXPECT_EQ(p->width, c.loads ? 16 : 1) << c.scans;
    EXPECT_EQ(p->height, c.loads ? 16 : 1) << c.scans;
    EXPECT_EQ(errors().size(), c.loads ? 0u : 1u) << c.scans;
    // The header alone is not the decoding: its size stays readable either way.
    EXPECT_EQ(jpeg_width("s.jpg"), 16) << c.scans;
    page_destroy(p, 1);
  }
}

namespace {

// A flat KVT picture of w x h: the first pixel, then copies of the pixel before.
[[maybe_unused]] bytes flat_kvt(int w, int h) {
  bytes block = {0x40, 0x40, 0x40};  // the first pixel is stored as it is
  int64_t left = int64_t{w} * h - 1;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, 65539);
    if (n >= 4) {
      block.push_back(0x83);
      put16(block, uint32_t(n - 4));
    } else {
      block.push_back(uint8_t(0x80 | (n - 1)));
    }
    left -= n;
  }
  bytes f(KVT_MAGIC_TC00, KVT_MAGIC_TC00 + 8);
  put32(f, uint32_t(w));
  put32(f, uint32_t(h));
  put32(f, uint32_t(block.size()));
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

[[maybe_unused]] bytes flat_png(int w, int h) {
  bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, png_write_vec, png_flush_none);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  bytes row(size_t(w), 0x40);
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

[[maybe_unused]] bytes flat_jpeg(int w, int h) {
  bytes row(size_t(w), 0x40);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  bytes out(buf, buf + size);
  std::free(buf);
  return out;
}

// The process's address space is limited to what it uses plus `headroom` while it lives.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(uint64_t headroom) {
    getrlimit(RLIMIT_AS, &saved_);
    unsigned long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit lower = saved_;
    lower.rlim_cur = rlim_t(uint64_t{pages} * uint64_t(sysconf(_SC_PAGESIZE)) + headroom);
    ok_ = pages != 0 && setrlimit(RLIMIT_AS, &lower) == 0;
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace

// When memory runs out the page comes out 1 x 1 (reported); the reader must then give that
// stand-in instead of writing the picture's rows into it. The same file loads once memory is back.
TEST_F(PictureSweep, NoMemoryForThePageGivesTheStandIn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  const int w = 8000, h = 4000;  // a 96 MB page
  const struct {
    const char* name;
    bytes data;
  } cases[] = {{"big.kvt", flat_kvt(w, h)}, {"big.png", flat_png(w, h)},
               {"big.jpg", flat_jpeg(w, h)}};
  for (const auto& c : cases) {
    write(c.name, c.data);
    graphics_reset_all();
    errors().clear();
    page* p = nullptr;
    {
      AddressSpaceLimit limit(48u << 20);
      ASSERT_TRUE(limit.ok());
      p = pic_load(c.name);
    }
    EXPECT_EQ(p->width, 1) << c.name;
    EXPECT_EQ(p->height, 1) << c.name;
    ASSERT_FALSE(errors().empty()) << c.name;
    EXPECT_EQ(errors()[0], "page: out of memory; 1 x 1 used") << c.name;
    page_destroy(p, 1);
    graphics_reset_all();
    p = pic_load(c.name);
    EXPECT_EQ(p->width, w) << c.name;
    EXPECT_EQ(p->height, h) << c.name;
    EXPECT_NEAR(px(p, w - 1, h - 1)[0], 0x40, 1) << c.name;
    page_destroy(p, 1);
    graphics_reset_all();
  }
#endif
}

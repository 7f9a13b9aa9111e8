// PNG, JPEG and BMP files written by the test with libpng, libjpeg and a small BMP writer.
#include <cstddef>
#include <cstdio>

// jpeglib.h uses FILE without including its header.
#include <jpeglib.h>
#include <png.h>

#include "gfx_test_util.h"

using namespace gfxtest;

namespace {

// One PNG to be written. Nothing states the length of a row: write_png divides the size of rows by
// h, so rows must hold exactly h rows of equal length. A 9 x 7 RGB picture needs 189 bytes, 27 a
// row.
struct PngSpec {
  int w, h, colour_type, depth = 8;
  bool interlace = false;
  std::vector<uint8_t> rows;  // packed rows as PNG stores them (RGB order)
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;  // palette alphas
  // A tRNS chunk holds either palette alphas or, for grey and RGB, one colour that counts as
  // transparent. This flag selects the second form, because a colour of all zeros is a valid
  // choice and could not mean "none".
  bool has_trns_colour = false;
  png_color_16 trns_colour{};
};

// Writes the file in one go with libpng. The ASSERT inside leaves this helper alone, not the test
// that called it, so a file that cannot be created shows up there as a failed load as well.
void write_png(const std::string& path, const PngSpec& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, s.w, s.h, s.depth, s.colour_type,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The set calls merely store the palette and the transparency in info; png_write_info puts them
  // into the file, so they have to come before it.
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
  if (s.has_trns_colour) png_set_tRNS(png, info, nullptr, 0, &s.trns_colour);
  png_write_info(png, info);
  // Dividing gives the stride for any colour type and depth without a table of channels: 96 bytes
  // of 16-bit RGB in 4 rows make 24 bytes a row.
  size_t rowbytes = s.rows.size() / s.h;
  std::vector<png_bytep> ptrs(s.h);
  // libpng wants an array of writable row pointers, hence the cast. Handing over all rows at once
  // lets png_write_image make the several Adam7 passes itself when interlace is set.
  for (int y = 0; y < s.h; ++y) ptrs[y] = const_cast<png_bytep>(s.rows.data() + rowbytes * y);
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Keeps the low 8 bits of each draw. The tests seed their generators with constants, so a failing
// picture comes out the same on the next run.
std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// Compresses tightly packed pixels, w * components bytes a row with no padding. The result is
// lossy, so tests compare colours with a tolerance or use it for its size alone.
void write_jpeg(const std::string& path, int w, int h, int components, J_COLOR_SPACE space,
                const std::vector<uint8_t>& pixels, int quality = 95, bool progressive = false) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager has to be in place before jpeg_create_compress, which already reports
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = space;
  // The defaults are chosen from in_color_space and the component count, so both are set first.
  // Quality and progression change those defaults and therefore come after.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop. The cast to size_t
  // comes first so that the offset is not computed in int.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(c.next_scanline) * w * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// Little-endian, as BMP fields are stored: 40 becomes 28 00 00 00. A negative height arrives as
// its two's complement, so -3 becomes FD FF FF FF.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
// Low byte first; bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// One BMP to be written. The tests fill it by position, so the order of the fields matters: size,
// depth, header size, colour count, compression, table, rows.
struct BmpSpec {
  int w, h, bpp;  // h < 0: top-down
  uint32_t header_size = 40;
  uint32_t clr_used = 0;
  uint32_t compression = 0;
  std::vector<uint8_t> table;  // colour table bytes as stored
  std::vector<uint8_t> rows;   // stored rows, padded, in file order
};

// Builds header, colour table and rows first, because the 14-byte file header in front needs their
// total size. Nothing is checked against anything else, which lets a test describe a picture its
// rows do not hold.
std::vector<uint8_t> bmp_bytes(const BmpSpec& s) {
  std::vector<uint8_t> dib;
  put32(dib, s.header_size);
  // The 12-byte core header has 16-bit sizes and ends after the depth, so clr_used and compression
  // have no effect with it.
  if (s.header_size == 12) {
    put16(dib, s.w);
    put16(dib, uint16_t(s.h));
    put16(dib, 1);
    put16(dib, s.bpp);
  } else {
    put32(dib, uint32_t(s.w));
    put32(dib, uint32_t(s.h));
    put16(dib, 1);
    put16(dib, s.bpp);
    put32(dib, s.compression);
    put32(dib, 0);
    put32(dib, 2835);
    put32(dib, 2835);
    put32(dib, s.clr_used);
    put32(dib, 0);
    while (dib.size() < s.header_size) dib.push_back(0);
  }
  dib.insert(dib.end(), s.table.begin(), s.table.end());
  dib.insert(dib.end(), s.rows.begin(), s.rows.end());
  std::vector<uint8_t> f = {'B', 'M'};
  put32(f, uint32_t(14 + dib.size()));
  put32(f, 0);
  // Offset of the pixel rows from the start of the file: 54 for a 40-byte header without a table,
  // 62 when the table has two four-byte entries.
  put32(f, uint32_t(14 + s.header_size + s.table.size()));
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

}  // namespace

class Readers : public GfxTest {};

TEST_F(Readers, PngColourTypesAndAlphaRules) {
  std::mt19937 rng(1);
  const int w = 9, h = 7;
  // RGB without transparency: no companion.
  PngSpec rgb{w, h, PNG_COLOR_TYPE_RGB};
  rgb.rows = random_bytes(rng, size_t(w) * h * 3);
  write_png(tmp.path() + "/rgb.png", rgb);
  EXPECT_EQ(png_exists("rgb.png"), 1);
  EXPECT_EQ(png_exists("rgb_.png"), 0);
  EXPECT_EQ(png_width("rgb.png"), w);
  EXPECT_EQ(png_height("rgb.png"), h);
  EXPECT_EQ(png_width("rgb_.png"), 0);
  page* p = png_load("rgb.png");
  ASSERT_FALSE(p->is_8bit);
  // Page pixels are blue first and PNG samples red first, so byte k of the page is sample 2 - k:
  // for k = 0 the page's blue meets the third stored byte.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(px(p, x, y)[k], rgb.rows[(y * w + x) * 3 + (2 - k)]);
  // RGBA: the companion is the 8-bit alpha page, 255 - A.
  PngSpec rgba{w, h, PNG_COLOR_TYPE_RGB_ALPHA};
  rgba.rows = random_bytes(rng, size_t(w) * h * 4);
  write_png(tmp.path() + "/rgba.png", rgba);
  EXPECT_EQ(png_exists("rgba_.png"), 1);
  EXPECT_EQ(png_width("rgba_.png"), w);
  page* c = png_load("rgba.png");
  page* a = png_load("rgba_.png");
  ASSERT_TRUE(a->is_8bit);
  EXPECT_EQ(a->keep, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The companion holds the inverse of the alpha: an opaque sample of 255 becomes 0, a fully
      // transparent 0 becomes 255.
      const uint8_t* s = &rgba.rows[(y * w + x) * 4];
      ASSERT_EQ(px(c, x, y)[0], s[2]);
      ASSERT_EQ(px(c, x, y)[2], s[0]);
      ASSERT_EQ(*px(a, x, y), 255 - s[3]);
    }
  // Palette: without tRNS no companion; with tRNS 255 - alpha below the count, else 0.
  PngSpec pal{w, h, PNG_COLOR_TYPE_PALETTE};
  for (int i = 0; i < 16; ++i)
    pal.palette.push_back({uint8_t(i * 16), uint8_t(255 - i), uint8_t(i * 3)});
  // Indices stay below 16, the number of palette entries, so each pixel has a colour to be
  // compared with.
  for (int i = 0; i < w * h; ++i) pal.rows.push_back(uint8_t(rng() % 16));
  write_png(tmp.path() + "/pal.png", pal);
  EXPECT_EQ(png_exists("pal_.png"), 0);
  page* pp = png_load("pal.png");
  ASSERT_FALSE(pp->is_8bit);
  for (int i = 0; i < w * h; ++i) {
    const png_color& e = pal.palette[pal.rows[i]];
    ASSERT_EQ(px(pp, i % w, i / w)[0], e.blue);
    ASSERT_EQ(px(pp, i % w, i / w)[1], e.green);
    ASSERT_EQ(px(pp, i % w, i / w)[2], e.red);
  }
  pal.trns = {0, 100, 255, 7};
  write_png(tmp.path() + "/palt.png", pal);
  EXPECT_EQ(png_exists("palt_.png"), 1);
  page* pa = png_load("palt_.png");
  // Four alphas serve sixteen colours. Indices 0 to 3 give 255, 155, 0 and 248; the others have no
  // alpha of their own, count as opaque and give 0.
  for (int i = 0; i < w * h; ++i) {
    int idx = pal.rows[i];
    ASSERT_EQ(*px(pa, i % w, i / w), idx < 4 ? 255 - pal.trns[idx] : 0);
  }
  // Grey with a transparent grey value; grey with alpha.
  PngSpec grey{w, h, PNG_COLOR_TYPE_GRAY};
  // Each third pixel is 77. With 63 pixels i ends at 62, so no other pixel gets that value by
  // accident.
  for (int i = 0; i < w * h; ++i) grey.rows.push_back(uint8_t(i % 3 == 0 ? 77 : i));
  write_png(tmp.path() + "/grey.png", grey);
  EXPECT_EQ(png_exists("grey_.png"), 0);
  grey.has_trns_colour = true;
  grey.trns_colour.gray = 77;
  write_png(tmp.path() + "/greyt.png", grey);
  page* g = png_load("greyt.png");
  page* ga = png_load("greyt_.png");
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(px(g, i % w, i / w)[1], grey.rows[i]);
    ASSERT_EQ(*px(ga, i % w, i / w), grey.rows[i] == 77 ? 255 : 0);
  }
  PngSpec ga2{w, h, PNG_COLOR_TYPE_GRAY_ALPHA};
  ga2.rows = random_bytes(rng, size_t(w) * h * 2);
  write_png(tmp.path() + "/ga.png", ga2);
  page* gac = png_load("ga.png");
  page* gaa = png_load("ga_.png");
  for (int i = 0; i < w * h; ++i) {
    // Grey with alpha is stored in pairs: sample 2i is the grey, 2i + 1 its alpha.
    ASSERT_EQ(px(gac, i % w, i / w)[2], ga2.rows[2 * i]);
    ASSERT_EQ(*px(gaa, i % w, i / w), 255 - ga2.rows[2 * i + 1]);
  }
  // RGB with a transparent colour.
  rgb.has_trns_colour = true;
  // The colour of the top-left pixel is made the transparent one, so whatever the random bytes
  // are, the first byte of the companion has to be 255.
  rgb.trns_colour.red = rgb.rows[0];
  rgb.trns_colour.green = rgb.rows[1];
  rgb.trns_colour.blue = rgb.rows[2];
  write_png(tmp.path() + "/rgbt.png", rgb);
  page* rt = png_load("rgbt_.png");
  EXPECT_EQ(rt->bits[0], 255);
  EXPECT_TRUE(boxes().empty());
}

// The flat file serves as the expected result for the interlaced one. A size of 13 x 11 is no
// multiple of Adam7's 8 x 8 pattern, so the passes end in incomplete blocks at the right and
// bottom edges.
TEST_F(Readers, PngInterlacedEqualsItsTwin) {
  std::mt19937 rng(2);
  for (int ct : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_GRAY}) {
    PngSpec s{13, 11, ct};
    int ch = ct == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    if (ct == PNG_COLOR_TYPE_PALETTE) {
      // All 256 entries are filled because the rows are random bytes and may use any index.
      for (int i = 0; i < 256; ++i)
        s.palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    }
    s.rows = random_bytes(rng, size_t(13) * 11 * ch);
    write_png(tmp.path() + "/flat.png", s);
    s.interlace = true;
    write_png(tmp.path() + "/lace.png", s);
    page* a = png_load("flat.png");
    page* b = png_load("lace.png");
    EXPECT_EQ(bytes_of(a), bytes_of(b));
    if (ct == PNG_COLOR_TYPE_RGB_ALPHA) {
      EXPECT_EQ(bytes_of(png_load("flat_.png")), bytes_of(png_load("lace_.png")));
    }
    // The next colour type is written under the same names, and the readers remember what they
    // have read, so its files must not be answered from this round.
    graphics_reset_all();
  }
}

TEST_F(Readers, PngMemosReadTheFileOnce) {
  std::mt19937 rng(3);
  PngSpec s{5, 4, PNG_COLOR_TYPE_RGB_ALPHA};
  s.rows = random_bytes(rng, 80);
  write_png(tmp.path() + "/m.png", s);
  // The count starts here. The three size queries that follow, one of them for the companion, may
  // open the file once between them.
  FolderSource::opens.clear();
  EXPECT_EQ(png_width("m.png"), 5);
  EXPECT_EQ(png_height("M.PNG"), 4);  // the size memo ignores case
  EXPECT_EQ(png_height("m_.png"), 4);
  EXPECT_EQ(FolderSource::opens["m.png"], 1);
  png_load("m.png");
  png_load("m_.png");
  png_load("m.png");
  EXPECT_EQ(FolderSource::opens["m.png"], 2);  // one header pass, one decoding pass
  // A companion that exists as its own file is that file.
  PngSpec own{2, 2, PNG_COLOR_TYPE_GRAY};
  own.rows = {1, 2, 3, 4};
  write_png(tmp.path() + "/m_.png", own);
  page* o = png_load("m_.png");
  // The two candidates differ in type and size: a companion derived from m.png would be 8-bit and
  // 5 wide, while the grey file loads as a colour page 2 wide. It has to win although the derived
  // one was loaded before under this name.
  EXPECT_FALSE(o->is_8bit);
  EXPECT_EQ(o->width, 2);
}

TEST_F(Readers, PngFailuresShowTheBoxAndGiveOnePixel) {
  std::mt19937 rng(4);
  // A valid file in a depth the loader refuses: two bytes a sample, so six a pixel.
  PngSpec deep{4, 4, PNG_COLOR_TYPE_RGB, 16};
  deep.rows = random_bytes(rng, 4 * 4 * 6);
  write_png(tmp.path() + "/deep.png", deep);
  PngSpec good{16, 16, PNG_COLOR_TYPE_RGB};
  good.rows = random_bytes(rng, 16 * 16 * 3);
  write_png(tmp.path() + "/good.png", good);
  std::string bytes;
  {
    FILE* f = std::fopen((tmp.path() + "/good.png").c_str(), "rb");
    // Large enough for the whole file: 768 random sample bytes, which hardly grow in deflate, and
    // a few small chunks.
    char buf[4096];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    bytes.assign(buf, n);
  }
  tmp.write("cut.png", bytes.substr(0, bytes.size() / 2));
  // 20 bytes are the signature, the length and type of IHDR and its width; the height is already
  // missing.
  tmp.write("head.png", bytes.substr(0, 20));
  std::string garbage = bytes;
  // IHDR ends at byte 33, so starting at 40 leaves the header whole and damages what follows it.
  for (size_t i = 40; i < garbage.size(); i += 7) garbage[i] = char(rng());
  tmp.write("garbage.png", garbage);
  tmp.write("text.png", "hello, not a png");
  std::string huge = bytes;  // width in IHDR set to 100000, CRC left wrong: refused either way
  // The width is stored big-endian at bytes 16 to 19: 00 01 86 A0 is 100000.
  huge[16] = 0;
  huge[17] = 1;
  huge[18] = 0x86;
  huge[19] = 0xA0;
  tmp.write("huge.png", huge);
  for (const char* name :
       {"deep.png", "cut.png", "head.png", "garbage.png", "text.png", "huge.png"}) {
    boxes().clear();
    graphics_reset_all();
    page* p = png_load(name);
    ASSERT_NE(p, nullptr) << name;
    // Scrambled bytes may still decode (zlib and CRC permitting); they must only never crash.
    if (std::string(name) != "garbage.png") {
      EXPECT_EQ(p->width * p->height, 1) << name;
      ASSERT_EQ(boxes().size(), 1u) << name;
      EXPECT_EQ(boxes()[0], "PNG エラー|PNG エラー");
    }
    // With the load forgotten, the size query below has to judge the file by itself.
    graphics_reset_all();
    // A damaged header leaves no sizes; a damaged body still has its header's.
    std::string n(name);
    if (n != "garbage.png" && n != "cut.png") {
      EXPECT_EQ(png_width(name), 0) << name;
    }
    graphics_reset_all();
  }
}

TEST_F(Readers, JpegColourGreyCmykAndDamage) {
  const int w = 24, h = 16;
  std::vector<uint8_t> rgb;
  // One flat colour, so that the loss of compression stays within a few steps and any pixel can
  // stand for the picture.
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {200, 100, 30});
  write_jpeg(tmp.path() + "/c.jpg", w, h, 3, JCS_RGB, rgb);
  EXPECT_EQ(jpeg_width("c.jpg"), w);
  EXPECT_EQ(jpeg_height("c.jpg"), h);
  page* p = jpeg_load("c.jpg");
  ASSERT_FALSE(p->is_8bit);
  EXPECT_NEAR(px(p, 5, 5)[2], 200, 4);  // red
  EXPECT_NEAR(px(p, 5, 5)[1], 100, 4);
  EXPECT_NEAR(px(p, 5, 5)[0], 30, 4);
  std::vector<uint8_t> grey(size_t(w) * h, 90);
  write_jpeg(tmp.path() + "/g.jpg", w, h, 1, JCS_GRAYSCALE, grey);
  page* g = jpeg_load("g.jpg");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(px(g, w - 1, h - 1)[k], 90, 2);
  // CMYK (stored inverted, as Adobe files are): C M Y K = 255 - (R, G, B) components with K = 255.
  std::vector<uint8_t> cmyk;
  // With K at 255 nothing darkens the colour, so the page has to show the same 200, 100, 30 as the
  // RGB file.
  for (int i = 0; i < w * h; ++i) cmyk.insert(cmyk.end(), {200, 100, 30, 255});
  write_jpeg(tmp.path() + "/k.jpg", w, h, 4, JCS_CMYK, cmyk);
  page* k = jpeg_load("k.jpg");
  ASSERT_EQ(k->width, w);
  EXPECT_NEAR(px(k, 3, 3)[2], 200, 4);
  EXPECT_NEAR(px(k, 3, 3)[1], 100, 4);
  EXPECT_NEAR(px(k, 3, 3)[0], 30, 4);
  EXPECT_TRUE(errors().empty());
  // Damage: text, a cut header; a cut body still decodes (the library fills the rest).
  tmp.write("t.jpg", "no jpeg here");
  std::string body;
  {
    FILE* f = std::fopen((tmp.path() + "/c.jpg").c_str(), "rb");
    char buf[65536];
    // The arguments are evaluated before assign runs, so fread has filled buf by the time it is
    // copied, and its result is the length.
    body.assign(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
  }
  tmp.write("h.jpg", body.substr(0, 30));
  tmp.write("b.jpg", body.substr(0, body.size() - 2));  // without its end marker
  for (const char* name : {"t.jpg", "h.jpg"}) {
    errors().clear();
    page* d = jpeg_load(name);
    EXPECT_EQ(d->width, 1) << name;
    EXPECT_EQ(errors().size(), 1u) << name;
    // Asked after the error count was checked, so that a message from this query cannot disturb
    // it.
    EXPECT_EQ(jpeg_width(name), 0);
  }
  page* b = jpeg_load("b.jpg");
  EXPECT_EQ(b->width, w);
  // The size memo reads a file once, and is replaced by another name.
  FolderSource::opens.clear();
  jpeg_width("g.jpg");
  jpeg_height("G.JPG");
  // g.jpg was loaded earlier, but other files were read since. The memo no longer holds it, so the
  // first query opens it once and the second, in capitals, does not.
  EXPECT_EQ(FolderSource::opens["g.jpg"], 1);
}

TEST_F(Readers, BmpDepthsOrientationAndCompanions) {
  std::mt19937 rng(5);
  const int w = 5, h = 3;
  // 24-bit bottom-up and top-down load upright.
  std::vector<uint8_t> pic = random_bytes(rng, size_t(w) * h * 3);
  // Stores the same upright picture in either row order. With three rows, bottom-up writes y = 2,
  // 1, 0, so every variant must load to the same bytes as pic.
  auto rows24 = [&](bool top_down) {
    std::vector<uint8_t> r;
    for (int i = 0; i < h; ++i) {
      int y = top_down ? i : h - 1 - i;
      r.insert(r.end(), pic.begin() + y * w * 3, pic.begin() + (y + 1) * w * 3);
      r.insert(r.end(), {0});  // 15 bytes padded to 16
    }
    return r;
  };
  write("up.bmp", bmp_bytes({w, h, 24, 40, 0, 0, {}, rows24(false)}));
  write("down.bmp", bmp_bytes({w, -h, 24, 40, 0, 0, {}, rows24(true)}));
  write("core.bmp", bmp_bytes({w, h, 24, 12, 0, 0, {}, rows24(false)}));
  for (const char* name : {"up.bmp", "down.bmp", "core.bmp"}) {
    page* p = bmp_load(name);
    ASSERT_EQ(p->width, w) << name;
    EXPECT_EQ(packed_of(p), pic) << name;
    EXPECT_EQ(bmp_exists(name), 1);
    EXPECT_EQ(
        bmp_exists((std::string(name).substr(0, std::string(name).size() - 4) + "_.bmp").c_str()),
        0)
        << name;
  }
  // 8-bit with a short colour table: the missing entries are black.
  std::vector<uint8_t> table = {10, 20, 30, 0, 40, 50, 60, 0};
  std::vector<uint8_t> rows8;
  std::vector<uint8_t> idx;
  for (int i = 0; i < h; ++i)
    for (int x = 0; x < 8; ++x) {
      // The table has two entries but indices run from 0 to 2, so index 2 reaches a missing one.
      // Columns 5 to 7 pad the row to 8 bytes.
      uint8_t v = x < w ? uint8_t(rng() % 3) : 0;
      rows8.push_back(v);
    }
  write("e.bmp", bmp_bytes({w, h, 8, 40, 2, 0, table, rows8}));
  page* e = bmp_load("e.bmp");
  ASSERT_TRUE(e->is_8bit);
  // Entries are stored as blue, green, red and a spare byte, so entry 1 is 40, 50, 60.
  EXPECT_EQ(e->palette[1].blue, 40);
  EXPECT_EQ(e->palette[1].red, 60);
  EXPECT_EQ(e->palette[2].red, 0);
  // The rows are stored bottom-up with a stride of 8: the top row of the page, y = 0, starts at
  // byte 16.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(*px(e, x, y), rows8[(h - 1 - y) * 8 + x]);
  EXPECT_EQ(bmp_width("e.bmp"), w);
  // 32-bit: alpha = 255 - byte 3, companion only when some byte 3 is not 0.
  std::vector<uint8_t> rows32 = random_bytes(rng, size_t(w) * h * 4);
  // Written top-down so that the stored bytes can be indexed by y directly in the comparison
  // below.
  write("a.bmp", bmp_bytes({w, -h, 32, 40, 0, 0, {}, rows32}));
  EXPECT_EQ(bmp_exists("a_.bmp"), 1);
  EXPECT_EQ(bmp_height("a_.bmp"), h);
  page* ac = bmp_load("a.bmp");
  page* aa = bmp_load("a_.bmp");
  ASSERT_TRUE(aa->is_8bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(px(ac, x, y)[1], rows32[(y * w + x) * 4 + 1]);
      ASSERT_EQ(*px(aa, x, y), 255 - rows32[(y * w + x) * 4 + 3]);
    }
  // With byte 3 at 0 in all pixels the file counts as having no alpha, rather than as fully
  // transparent. Its companion then has no size, yet loading it still returns a page of one pixel.
  for (size_t i = 3; i < rows32.size(); i += 4) rows32[i] = 0;
  write("z.bmp", bmp_bytes({w, h, 32, 40, 0, 0, {}, rows32}));
  EXPECT_EQ(bmp_exists("z_.bmp"), 0);
  EXPECT_EQ(bmp_width("z_.bmp"), 0);
  EXPECT_EQ(bmp_load("z_.bmp")->width, 1);
  // V5 header with plain bit fields.
  BmpSpec v5{w, h, 32, 124, 0, 3, {}, rows32};
  auto f = bmp_bytes(v5);
  uint8_t masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  // The red, green and blue masks lie 40 bytes into the header, after the 14 of the file header.
  // bmp_bytes padded the long header with zeros, so they are patched in here: 0xFF0000, 0xFF00 and
  // 0xFF, the usual order of bytes.
  std::memcpy(&f[14 + 40], masks, 12);
  write("v5.bmp", f);
  EXPECT_EQ(bmp_width("v5.bmp"), w);
  // Size then load reads the file once.
  FolderSource::opens.clear();
  // up.bmp was loaded above; without the reset that load could answer and the count would not show
  // a first read.
  graphics_reset_all();
  bmp_width("up.bmp");
  bmp_height("UP.BMP");
  bmp_load("up.bmp");
  EXPECT_EQ(FolderSource::opens["up.bmp"], 1);
}

TEST_F(Readers, DamagedBmpFilesYieldNoPicture) {
  // Three rows of five 24-bit pixels: 15 bytes and one of padding each. The sound file is thus 54
  // + 48 = 102 bytes.
  std::vector<uint8_t> rows(16 * 3, 7);
  auto ok = bmp_bytes({5, 3, 24, 40, 0, 0, {}, rows});
  // Returns a copy of the sound file with the bytes at one offset replaced, so each case has a
  // single defect. The offsets used are 14 for the header size, 18 width, 22 height, 28 depth, 30
  // compression and 46 colour count.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    auto f = ok;
    std::copy(bytes.begin(), bytes.end(), f.begin() + at);
    return f;
  };
  std::vector<uint8_t> cut(ok.begin(), ok.end() - 3);
  // The values probe the limits of the arithmetic: FB FF FF FF is a width of -5, 7F in the top
  // byte gives the largest int, and a height of INT_MIN has no positive counterpart in 32 bits.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not BM", with(0, {'B', 'X'})},
      {"short", std::vector<uint8_t>(ok.begin(), ok.begin() + 20)},
      {"rows cut short", cut},
      {"header size past the file", with(14, {0xFF, 0xFF, 0, 0})},
      {"header size below 16", with(14, {8, 0, 0, 0})},
      {"negative width", with(18, {0xFB, 0xFF, 0xFF, 0xFF})},
      {"huge width", with(18, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"height INT_MIN", with(22, {0, 0, 0, 0x80})},
      {"16 bits", with(28, {16, 0})},
      {"RLE", with(30, {1, 0, 0, 0})},
      {"colour table past the file", with(46, {0xFF, 0xFF, 0xFF, 0x0F})},
  };
  for (const auto& [what, file] : cases) {
    write("bad.bmp", file);
    // All cases share one file name, so what was remembered of the previous one has to go first.
    graphics_reset_all();
    EXPECT_EQ(bmp_width("bad.bmp"), 0) << what;
    page* p = bmp_load("bad.bmp");
    EXPECT_EQ(p->width, 1) << what;
    EXPECT_EQ(bmp_exists("bad_.bmp"), 0) << what;
    graphics_reset_all();
  }
}

// The underscore counts when it is the last character of the name before the extension, or of the
// whole name if there is none.
TEST_F(Readers, AlphaNames) {
  EXPECT_EQ(pic_name_is_alpha("x_"), 1);
  EXPECT_EQ(pic_name_is_alpha("x_.png"), 1);
  EXPECT_EQ(pic_name_is_alpha("x_y.png"), 0);
  EXPECT_EQ(pic_name_is_alpha("x"), 0);
}

TEST_F(Readers, EightBitBmpCoreHeaderAndTopDown) {
  std::mt19937 rng(6);
  const int w = 3, h = 2;
  std::vector<uint8_t> idx = {0, 5, 255, 7, 1, 2};  // top row first
  auto stored = [&](bool top_down) {
    std::vector<uint8_t> r;
    for (int i = 0; i < h; ++i) {
      int y = top_down ? i : h - 1 - i;
      r.insert(r.end(), idx.begin() + y * w, idx.begin() + (y + 1) * w);
      r.push_back(0);  // 3 bytes padded to 4
    }
    return r;
  };
  // The core header's table holds 256 RGBTRIPLE entries right after its 12 bytes.
  std::vector<uint8_t> triples;
  // Each entry has three different channels, so a swapped order or a wrong entry size shows: entry
  // 255 is blue 255, green 0, red 127.
  for (int i = 0; i < 256; ++i)
    triples.insert(triples.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  write("core8.bmp", bmp_bytes({w, h, 8, 12, 0, 0, triples, stored(false)}));
  std::vector<uint8_t> quads;
  // The same colours in four-byte entries. The spare byte is 0xEE to show that it is not carried
  // over: the page's palette must have 0 there.
  for (int i = 0; i < 256; ++i)
    quads.insert(quads.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0xEE});
  write("down8.bmp", bmp_bytes({w, -h, 8, 40, 0, 0, quads, stored(true)}));
  for (const char* name : {"core8.bmp", "down8.bmp"}) {
    page* p = bmp_load(name);
    ASSERT_TRUE(p->is_8bit) << name;
    ASSERT_EQ(p->width, w);
    ASSERT_EQ(p->height, h);
    EXPECT_LT(p->bitmap_info->header.biHeight, 0);  // handed out with a positive height
    EXPECT_EQ(packed_of(p), idx) << name;
    EXPECT_EQ(p->palette[255].blue, 255);
    EXPECT_EQ(p->palette[255].green, 0);
    EXPECT_EQ(p->palette[255].red, 127);
    EXPECT_EQ(p->palette[255].reserved, 0);
    EXPECT_EQ(
        bmp_exists((std::string(name).substr(0, std::string(name).size() - 4) + "_.bmp").c_str()),
        0);
  }
}

// The counterpart of asking for the size first: the single open belongs to the load, and both
// sizes come from what it learned.
TEST_F(Readers, JpegLoadFillsTheSizeMemo) {
  std::vector<uint8_t> rgb(size_t(20) * 12 * 3, 128);
  write_jpeg(tmp.path() + "/m.jpg", 20, 12, 3, JCS_RGB, rgb);
  FolderSource::opens.clear();
  page* p = jpeg_load("m.jpg");
  EXPECT_EQ(p->width, 20);
  EXPECT_EQ(jpeg_width("m.jpg"), 20);
  EXPECT_EQ(jpeg_height("M.JPG"), 12);
  EXPECT_EQ(FolderSource::opens["m.jpg"], 1);
}

namespace {

// Returns an empty vector when the file cannot be opened, so a caller sees a size of 0 and no
// failure.
std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  uint8_t buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) v.insert(v.end(), buf, buf + n);
  std::fclose(f);
  return v;
}

// The CRC-32 that PNG chunks carry, computed bit by bit.
uint32_t crc32_of(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // applied or not without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Highest byte first, as PNG stores numbers: 16384 becomes 00 00 40 00.
void put_be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// Appends one chunk. The length counts the body alone, while the checksum covers type and body. An
// empty body, as in IEND, gives length 0 and a checksum of the four letters. The type must have at
// least four characters.
void png_chunk(std::vector<uint8_t>& v, const char* type, const std::vector<uint8_t>& body) {
  put_be32(v, uint32_t(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  v.insert(v.end(), typed.begin(), typed.end());
  put_be32(v, crc32_of(typed.data(), typed.size()));
}

// The IDAT data of a PNG file.
std::vector<uint8_t> idat_of(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> out;
  // Starts after the 8-byte signature. Each chunk takes 12 bytes besides its body: length, type
  // and checksum. The lengths are taken as they stand, so the input has to be a well-formed file
  // such as write_png makes.
  for (size_t pos = 8; pos + 12 <= png.size();) {
    uint32_t n = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                 uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
      out.insert(out.end(), &png[pos + 8], &png[pos + 8 + n]);
    pos += 12 + n;
  }
  return out;
}

// A JPEG file with the frame header's size replaced.
std::vector<uint8_t> with_frame_size(std::vector<uint8_t> jpg, int w, int h) {
  // Looks for the frame header, FF C0 in a baseline and FF C2 in a progressive file. Two length
  // bytes and the precision follow the marker, then height before width, both big-endian: 20000 is
  // 4E 20. The bound keeps the last byte written inside the file.
  for (size_t i = 2; i + 9 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
      jpg[i + 5] = uint8_t(h >> 8), jpg[i + 6] = uint8_t(h);
      jpg[i + 7] = uint8_t(w >> 8), jpg[i + 8] = uint8_t(w);
      return jpg;
    }
  }
  // ASSERT cannot be used in a function that returns a value. This marks the test as failed and
  // lets it go on with the unchanged file.
  ADD_FAILURE() << "no frame header";
  return jpg;
}

}  // namespace

// Headers that claim far more picture than their files hold are refused before anything is
// allocated for them: each load holds at most a bounded multiple of its file's size.
TEST_F(Readers, HeadersThatLieAboutTheirSizeCostLittle) {
  // An interlaced RGBA PNG claiming 16384 x 10922 around the compressed data of one pixel.
  PngSpec one{1, 1, PNG_COLOR_TYPE_RGB_ALPHA};
  one.rows = {1, 2, 3, 4};
  write_png(tmp.path() + "/one.png", one);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  put_be32(ihdr, 16384);
  put_be32(ihdr, 10922);
  // Depth 8, colour type 6 for RGBA, standard compression and filter, and 1 for Adam7. At four
  // bytes a pixel the claimed picture would take 715,784,192 bytes.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1});
  png_chunk(png, "IHDR", ihdr);
  // The data is a real stream and png_chunk computes correct checksums, so the file cannot be
  // refused for a damaged chunk; the claimed size is what gives it away.
  png_chunk(png, "IDAT", idat_of(read_all(tmp.path() + "/one.png")));
  png_chunk(png, "IEND", {});
  write("lie.png", png);
  // JPEG frames claiming 20000 x 20000 (beyond any page) and 3000 x 3000 (a page, but far more
  // than the data), progressive and baseline.
  std::vector<uint8_t> grey(8 * 8, 90);
  write_jpeg(tmp.path() + "/p.jpg", 8, 8, 1, JCS_GRAYSCALE, grey, 90, true);
  write_jpeg(tmp.path() + "/b.jpg", 8, 8, 1, JCS_GRAYSCALE, grey, 90, false);
  write("huge_p.jpg", with_frame_size(read_all(tmp.path() + "/p.jpg"), 20000, 20000));
  write("big_p.jpg", with_frame_size(read_all(tmp.path() + "/p.jpg"), 3000, 3000));
  write("big_b.jpg", with_frame_size(read_all(tmp.path() + "/b.jpg"), 3000, 3000));
  // A BMP claiming 30000 x 30000 24-bit pixels over 48 bytes of rows.
  write("lie.bmp", bmp_bytes({30000, 30000, 24, 40, 0, 0, {}, std::vector<uint8_t>(48, 7)}));
  struct Case {
    const char* name;
    page* (*load)(const char*);
  };
  const Case cases[] = {{"lie.png", png_load},
                        {"huge_p.jpg", jpeg_load},
                        {"big_p.jpg", jpeg_load},
                        {"big_b.jpg", jpeg_load},
                        {"lie.bmp", bmp_load}};
  for (const Case& c : cases) {
    graphics_reset_all();
    const uint64_t size = read_all(tmp.path() + "/" + c.name).size();
    page* p = c.load(c.name);
    EXPECT_EQ(p->width * p->height, 1) << c.name;
    // The limit grows with the file and leaves 2 MiB for fixed costs. The 102 bytes of lie.bmp
    // allow 3,117,152 bytes, against the 2.7 billion its header claims.
    EXPECT_LE(pic_readers_peak_bytes(), 10000 * size + (2u << 20)) << c.name;
    page_destroy(p, 1);
  }
  // Its sizes are not those of a page the loader could make.
  graphics_reset_all();
  EXPECT_EQ(png_width("lie.png"), 0);
  EXPECT_EQ(png_height("lie.png"), 0);
  graphics_reset_all();
  boxes().clear();
}

// The other side of the limit tested above: a bound on claimed size set too tight would refuse
// these honest files, and the width would be 1 instead of 1920.
TEST_F(Readers, FlatPicturesOfEveryKindStillLoad) {
  // The most compressible pictures files can hold (about 500 samples a JPEG byte, 1000 a PNG
  // byte) stay within what their data may claim.
  const int w = 1920, h = 1080;
  std::vector<uint8_t> rgb(size_t(w) * h * 3, 0), grey(size_t(w) * h, 0);
  write_jpeg(tmp.path() + "/fp.jpg", w, h, 3, JCS_RGB, rgb, 75, true);
  write_jpeg(tmp.path() + "/fb.jpg", w, h, 3, JCS_RGB, rgb, 75, false);
  write_jpeg(tmp.path() + "/gp.jpg", w, h, 1, JCS_GRAYSCALE, grey, 75, true);
  write_jpeg(tmp.path() + "/gb.jpg", w, h, 1, JCS_GRAYSCALE, grey, 75, false);
  for (const char* name : {"fp.jpg", "fb.jpg", "gp.jpg", "gb.jpg"}) {
    graphics_reset_all();
    page* p = jpeg_load(name);
    EXPECT_EQ(p->width, w) << name;
    page_destroy(p, 1);
  }
  PngSpec flat{w, h, PNG_COLOR_TYPE_PALETTE};
  // One byte a pixel, all index 0: over two million equal bytes, about the best case for deflate.
  // The palette then needs a single entry.
  flat.rows.assign(size_t(w) * h, 0);
  flat.palette = {{1, 2, 3}};
  flat.trns = {0};
  write_png(tmp.path() + "/f.png", flat);
  graphics_reset_all();
  page* p = png_load("f.png");
  EXPECT_EQ(p->width, w);
  EXPECT_TRUE(boxes().empty());
}

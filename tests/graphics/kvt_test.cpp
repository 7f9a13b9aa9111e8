#include "fixtures/kvt_encode.h"
#include "gfx_test_util.h"

using namespace gfxtest;

namespace {

std::vector<uint8_t> le32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

// A KVT file around a hand-built block.
std::vector<uint8_t> kvt_file(const uint8_t* magic, int w, int h, const std::vector<uint8_t>& block,
                              int block_size = INT32_MIN,
                              const std::vector<uint8_t>& name_part = {}) {
  std::vector<uint8_t> f(magic, magic + 8);
  for (auto v : {w, h, block_size == INT32_MIN ? int(block.size()) : block_size}) {
    auto b = le32(v);
    f.insert(f.end(), b.begin(), b.end());
  }
  f.insert(f.end(), name_part.begin(), name_part.end());
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

std::vector<uint8_t> kv8_file(int w, int h, const std::vector<uint8_t>& block,
                              int block_size = INT32_MIN) {
  std::vector<uint8_t> f(KV8_MAGIC, KV8_MAGIC + 8);
  for (auto v : {w, h, block_size == INT32_MIN ? int(block.size()) : block_size}) {
    auto b = le32(v);
    f.insert(f.end(), b.begin(), b.end());
  }
  for (int i = 0; i < 256; ++i) {
    f.push_back(uint8_t(i));
    f.push_back(uint8_t(255 - i));
    f.push_back(uint8_t(i ^ 0x55));
  }
  f.insert(f.end(), block.begin(), block.end());
  return f;
}

// Pictures with flat areas, repeats and noise, so both literal runs and every copy kind occur.
std::vector<uint8_t> test_picture(std::mt19937& rng, int w, int h, int bpp) {
  std::vector<uint8_t> p(size_t(w) * h * bpp);
  int style = int(rng() % 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < bpp; ++k) {
        uint8_t v;
        if (style == 0)
          v = uint8_t(rng());
        else if (style == 1)
          v = uint8_t(((x / 3) * 40 + (y / 2) * 17 + k * 60) & 0xF0);
        else
          v = (rng() % 8 == 0) ? uint8_t(rng()) : uint8_t((x % 4) * 50 + k);
        p[(size_t(y) * w + x) * bpp + k] = v;
      }
  return p;
}

}  // namespace

class KvtTest : public GfxTest {};

TEST_F(KvtTest, RoundTripsThroughTheEncoder) {
  std::mt19937 rng(2024);
  const int sizes[][2] = {{1, 1}, {1, 7}, {2, 3},   {3, 3},  {4, 4},  {5, 3},
                          {6, 5}, {8, 2}, {13, 11}, {64, 9}, {300, 4}};
  for (bool copies : {true, false})
    for (auto [w, h] : sizes)
      for (int rep = 0; rep < 3; ++rep) {
        auto pic = test_picture(rng, w, h, 3);
        kvt_encode_options opt;
        opt.copies = copies;
        write("a.kvt", kvt_encode_file(pic.data(), w, h, opt));
        graphics_reset_all();
        page* p = kvt_load("a.kvt");
        ASSERT_EQ(p->width, w);
        ASSERT_EQ(p->height, h);
        ASSERT_FALSE(p->is_8bit);
        ASSERT_EQ(packed_of(p), pic) << w << "x" << h;
        // Row padding is clear after the rows were moved to their places.
        for (int y = 0; y < h; ++y)
          for (int b = w * 3; b < p->pitch; ++b) ASSERT_EQ(p->bits[y * p->pitch + b], 0);
        auto idx = test_picture(rng, w, h, 1);
        uint8_t pal[768];
        for (auto& v : pal) v = uint8_t(rng());
        write("b.kv8", kv8_encode_file(idx.data(), w, h, pal, copies));
        page* q = kv8_load("b.kv8");
        ASSERT_TRUE(q->is_8bit);
        ASSERT_EQ(packed_of(q), idx) << w << "x" << h;
        EXPECT_EQ(q->palette[7].blue, pal[21]);
        EXPECT_EQ(q->palette[7].green, pal[22]);
        EXPECT_EQ(q->palette[7].red, pal[23]);
        EXPECT_EQ(q->palette[7].reserved, 0);
        EXPECT_TRUE(errors().empty());
        graphics_reset_all();
      }
}

TEST_F(KvtTest, EncoderUsesCopiesOnRepetitivePictures) {
  std::vector<uint8_t> flat(200 * 100 * 3, 0x40);
  auto with = kvt_encode_block(flat.data(), 200, 100, false, true);
  auto without = kvt_encode_block(flat.data(), 200, 100, false, false);
  EXPECT_LT(with.size() * 100, without.size());
}

TEST_F(KvtTest, CopyOfFivePixelsRepeatsTheFirstPixel) {
  // First pixel raw, then k = 0 (one pixel back), n = 5: c & 3 = 3 and v = 1.
  std::vector<uint8_t> block = {10, 20, 30, 0x80 | 0 << 2 | 3, 1, 0};
  write("x.kvt", kvt_file(KVT_MAGIC_TC00, 6, 1, block));
  page* p = kvt_load("x.kvt");
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(px(p, x, 0)[0], 10);
    EXPECT_EQ(px(p, x, 0)[1], 20);
    EXPECT_EQ(px(p, x, 0)[2], 30);
  }
}

TEST_F(KvtTest, LengthBoundaries) {
  // Decoded straight with kvt_decode_block: {block, width, kv8, expected pixel count}.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    int w;
    bool kv8;
  };
  std::vector<Case> cases;
  {  // literal of 127 pixels: c = 0x7E
    std::vector<uint8_t> b = {1, 2, 3, 0x7E};
    for (int i = 0; i < 127 * 3; ++i) b.push_back(uint8_t(i));
    cases.push_back({"lit127", b, 128, false});
  }
  {  // literal of 128 pixels: 0x7F then v = 0
    std::vector<uint8_t> b = {1, 2, 3, 0x7F, 0, 0};
    for (int i = 0; i < 128 * 3; ++i) b.push_back(uint8_t(i));
    cases.push_back({"lit128", b, 129, false});
  }
  cases.push_back({"kvt copy 3", {9, 8, 7, 0x80 | 2}, 4, false});
  cases.push_back({"kvt copy 4", {9, 8, 7, 0x80 | 3, 0, 0}, 5, false});
  cases.push_back({"kv8 copy 9", {5, 0x80 | 6}, 10, true});
  cases.push_back({"kv8 copy 10", {5, 0x80 | 7, 0, 0}, 11, true});
  {  // KV8 literal of 128 bytes
    std::vector<uint8_t> b = {1, 0x7F, 0, 0};
    for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i));
    cases.push_back({"kv8 lit128", b, 129, true});
  }
  for (const auto& c : cases) {
    int bpp = c.kv8 ? 1 : 3;
    std::vector<uint8_t> out(size_t(c.w) * bpp, 0xEE);
    EXPECT_TRUE(kvt_decode_block(c.block.data(), c.block.size(), out.data(), c.w, 1, c.kv8))
        << c.what;
    // One pixel fewer in the picture: the run would pass the end, which is refused.
    std::vector<uint8_t> small(size_t(c.w - 1) * bpp);
    EXPECT_FALSE(kvt_decode_block(c.block.data(), c.block.size(), small.data(), c.w - 1, 1, c.kv8))
        << c.what;
    if (std::string(c.what).find("copy") != std::string::npos) {
      for (int i = 0; i < c.w * bpp; ++i) EXPECT_EQ(out[i], c.block[i % bpp]) << c.what;
    }
  }
}

// Every copy code against the format's displacement table, with the source pixels worked out
// by hand: a picture 8 pixels wide, the copy written at pixel 36 (row 4, column 4) for KVT and
// at byte 20 (row 2, column 4) for KV8, where every code reaches back inside the picture. The
// source is pixel 36 + 8 dy + dx (KVT) or byte 20 + 8 dy + dx (KV8).
TEST_F(KvtTest, EachCopyCodeLandsAtItsOwnDisplacement) {
  const int kvt_source[32] = {
      35, 34, 33, 32, 31, 30,      // (-1, 0) .. (-6, 0): code 5 repeats the pixel 6 to the left
      31, 30, 29, 28, 27, 26, 25,  // dy -1, dx +3 .. -3
      23, 22, 21, 20, 19, 18, 17,  // dy -2
      15, 14, 13, 12, 11, 10, 9,   // dy -3
      6,  5,  4,  3,  2,           // dy -4, dx +2 .. -2
  };
  auto kvt_pixel = [](int i) {
    return std::vector<uint8_t>{uint8_t(i), uint8_t(100 + i), uint8_t(200 - i)};
  };
  for (int k = 0; k < 32; ++k) {
    SCOPED_TRACE(::testing::Message() << "KVT code " << k);
    std::vector<uint8_t> block = kvt_pixel(0);
    block.push_back(34);  // 35 literal pixels: 1 .. 35
    for (int i = 1; i <= 35; ++i)
      for (uint8_t b : kvt_pixel(i)) block.push_back(b);
    block.push_back(uint8_t(0x80 | k << 2 | 0));  // one pixel
    block.push_back(10);                          // 11 literal pixels: 37 .. 47
    for (int i = 37; i < 48; ++i)
      for (uint8_t b : kvt_pixel(i)) block.push_back(b);
    std::vector<uint8_t> out(8 * 6 * 3);
    ASSERT_TRUE(kvt_decode_block(block.data(), block.size(), out.data(), 8, 6, false));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 36 * 3, out.begin() + 37 * 3),
              kvt_pixel(kvt_source[k]));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 47 * 3, out.end()), kvt_pixel(47));
  }
  const int kv8_source[16] = {
      19, 18, 17, 16,             // (-1, 0) .. (-4, 0)
      15, 14, 13, 12, 11, 10, 9,  // dy -1, dx +3 .. -3
      6,  5,  4,  3,  2,          // dy -2, dx +2 .. -2
  };
  for (int k = 0; k < 16; ++k) {
    SCOPED_TRACE(::testing::Message() << "KV8 code " << k);
    std::vector<uint8_t> block = {100, 18};  // byte 0, then 19 literal bytes: 1 .. 19
    for (int i = 1; i <= 19; ++i) block.push_back(uint8_t(100 + i));
    block.push_back(uint8_t(0x80 | k << 3 | 0));  // three bytes
    block.push_back(24);                          // 25 literal bytes: 23 .. 47
    for (int i = 23; i < 48; ++i) block.push_back(uint8_t(100 + i));
    std::vector<uint8_t> out(8 * 6);
    ASSERT_TRUE(kvt_decode_block(block.data(), block.size(), out.data(), 8, 6, true));
    // Copied byte by byte: a source one or two bytes back repeats what was just written.
    const int s = kv8_source[k];
    const int want[3][3] = {{19, 19, 19}, {18, 19, 18}, {s, s + 1, s + 2}};
    const int* w = want[k == 0 ? 0 : k == 1 ? 1 : 2];
    for (int j = 0; j < 3; ++j) EXPECT_EQ(out[20 + j], 100 + w[j]) << "byte " << j;
    EXPECT_EQ(out[47], 147);
  }
}

// A copy may reach back to the first byte of the output but not before it; a block that does
// is damaged and the decode fails without reading outside the output. Pictures 4 x 2; each block
// fills the picture exactly when it decodes.
TEST_F(KvtTest, ACopyReachingBeforeTheStartFails) {
  struct Case {
    const char* what;
    bool kv8;
    std::vector<uint8_t> block;
    bool ok;
  } cases[] = {
      // After pixel 0, 7 pixels copied: code 0 (-1, 0) reads pixel 0, code 1 (-2, 0) pixel -1.
      {"kvt code 0 at pixel 1", false, {1, 2, 3, 0x80 | 0 << 2 | 3, 3, 0}, true},
      {"kvt code 1 at pixel 1", false, {1, 2, 3, 0x80 | 1 << 2 | 3, 3, 0}, false},
      // After pixels 0 .. 2, 5 pixels: code 6 (+3, -1) reads pixel 2, code 9 (0, -1) pixel -1.
      {"kvt code 6 at pixel 3",
       false,
       {1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 0x80 | 6 << 2 | 3, 1, 0},
       true},
      {"kvt code 9 at pixel 3",
       false,
       {1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 0x80 | 9 << 2 | 3, 1, 0},
       false},
      // After pixels 0 .. 3, 4 pixels: code 9 reads pixel 0.
      {"kvt code 9 at pixel 4",
       false,
       {1, 2, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x80 | 9 << 2 | 3, 0, 0},
       true},
      // KV8, after byte 0, 7 bytes: code 0 (-1) reads byte 0, code 1 (-2) byte -1.
      {"kv8 code 0 at byte 1", true, {7, 0x80 | 0 << 3 | 4}, true},
      {"kv8 code 1 at byte 1", true, {7, 0x80 | 1 << 3 | 4}, false},
      // After bytes 0 .. 3, 4 bytes: code 4 (+3, -1) reads byte 3, code 7 (0, -1) byte 0, code 8
      // (-1, -1) byte -1.
      {"kv8 code 4 at byte 4", true, {7, 2, 8, 9, 10, 0x80 | 4 << 3 | 1}, true},
      {"kv8 code 7 at byte 4", true, {7, 2, 8, 9, 10, 0x80 | 7 << 3 | 1}, true},
      {"kv8 code 8 at byte 4", true, {7, 2, 8, 9, 10, 0x80 | 8 << 3 | 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exactly the picture's size, so a read before the start would leave the buffer.
    std::vector<uint8_t> out(size_t(4 * 2 * (c.kv8 ? 1 : 3)));
    EXPECT_EQ(kvt_decode_block(c.block.data(), c.block.size(), out.data(), 4, 2, c.kv8), c.ok);
  }
}

TEST_F(KvtTest, FlatOffsetsWrapAtBothEdges) {
  // KVT, 5 wide: at row 1 column 3, k = 6 (dx +3, dy -1) is 2 pixels back in the packed data,
  // i.e. row 1 column 1, not a pixel of row 0.
  std::vector<uint8_t> block = {0, 0, 0, 3};
  for (int i = 1; i <= 4; ++i) block.insert(block.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  block.push_back(2);
  for (int i = 5; i <= 7; ++i) block.insert(block.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
  block.push_back(uint8_t(0x80 | 6 << 2 | 1));  // n = 2
  write("w.kvt", kvt_file(KVT_MAGIC_TC00, 5, 2, block));
  page* p = kvt_load("w.kvt");
  EXPECT_EQ(p->pitch, 16);
  const int row1[] = {5, 6, 7, 6, 7};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(px(p, x, 1)[0], row1[x]) << x;
  EXPECT_EQ(p->bits[16], 5);  // row 1 starts at byte 16
  // KV8, 4 wide: at row 2 column 0, k = 10 (dx -3, dy -1) lands at row 0 column 1.
  std::vector<uint8_t> b8 = {0, 6, 1, 2, 3, 4, 5, 6, 7, uint8_t(0x80 | 10 << 3 | 0)};
  b8.insert(b8.end(), {0x00, 99});  // one literal to finish the 12 bytes
  write("w.kv8", kv8_file(4, 3, b8));
  page* q = kv8_load("w.kv8");
  EXPECT_EQ(px(q, 0, 2)[0], 1);
  EXPECT_EQ(px(q, 1, 2)[0], 2);
  EXPECT_EQ(px(q, 2, 2)[0], 3);
  EXPECT_EQ(px(q, 3, 2)[0], 99);
}

TEST_F(KvtTest, RowsAreRepadded) {
  std::mt19937 rng(3);
  // 5-wide KVT: rows at 0, 16, 32; 6-wide KV8: pitch 8; 8-wide KV8 needs no move.
  auto pic = test_picture(rng, 5, 3, 3);
  write("p.kvt", kvt_encode_file(pic.data(), 5, 3, {}));
  page* p = kvt_load("p.kvt");
  ASSERT_EQ(p->pitch, 16);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(0, std::memcmp(p->bits + 16 * y, pic.data() + 15 * y, 15));
  for (int w : {6, 8}) {
    auto idx = test_picture(rng, w, 4, 1);
    uint8_t pal[768] = {};
    write("p.kv8", kv8_encode_file(idx.data(), w, 4, pal, true));
    page* q = kv8_load("p.kv8");
    ASSERT_EQ(q->pitch, 8);
    for (int y = 0; y < 4; ++y)
      EXPECT_EQ(0, std::memcmp(q->bits + 8 * y, idx.data() + w * y, size_t(w)));
  }
}

TEST_F(KvtTest, DamagedFilesGiveBlackPagesAndNoOverrun) {
  std::mt19937 rng(5);
  auto pic = test_picture(rng, 7, 5, 3);
  auto good = kvt_encode_file(pic.data(), 7, 5, {});
  std::vector<uint8_t> block(good.begin() + 20, good.end());
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int w, h;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
  std::vector<uint8_t> bad_magic = good;
  bad_magic[5] = 'X';
  auto name = [](int n, int have) {
    std::vector<uint8_t> v = {uint8_t(n), uint8_t(n >> 8)};
    for (int i = 0; i < have; ++i) v.push_back('a');
    return v;
  };
  std::vector<Case> cases = {
      {"empty file", {}, 1, 1},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 12), 1, 1},
      {"unknown magic", bad_magic, 1, 1},
      {"kv8 magic in a kvt", kvt_file(KV8_MAGIC, 7, 5, block), 1, 1},
      {"negative width", kvt_file(KVT_MAGIC_TC00, -7, 5, block), 1, 1},
      {"zero height", kvt_file(KVT_MAGIC_TC00, 7, 0, block), 1, 1},
      {"huge size", kvt_file(KVT_MAGIC_TC00, 0x7FFFFFFF, 0x7FFFFFFF, block), 1, 1},
      {"block past the file", truncated, 7, 5},
      {"negative block size", kvt_file(KVT_MAGIC_TC00, 7, 5, block, -1000), 7, 5},
      {"block size beyond the file", kvt_file(KVT_MAGIC_TC00, 7, 5, block, 0x7FFFFFF0), 7, 5},
      {"picture larger than the block", kvt_file(KVT_MAGIC_TC00, 7, 6, block), 7, 6},
      {"empty block", kvt_file(KVT_MAGIC_TC00, 7, 5, {}), 7, 5},
      {"first pixel only", kvt_file(KVT_MAGIC_TC00, 7, 5, {1, 2}), 7, 5},
      {"literal past the input", kvt_file(KVT_MAGIC_TC00, 7, 5, {1, 2, 3, 0x05, 1, 2, 3}), 7, 5},
      {"literal past the picture",
       kvt_file(KVT_MAGIC_TC00, 2, 1, {1, 2, 3, 0x01, 1, 2, 3, 4, 5, 6}), 2, 1},
      {"escape cut short", kvt_file(KVT_MAGIC_TC00, 7, 5, {1, 2, 3, 0x7F, 0}), 7, 5},
      {"copy before the start", kvt_file(KVT_MAGIC_TC00, 7, 5, {1, 2, 3, uint8_t(0x80 | 9 << 2)}),
       7, 5},
      {"copy from ahead",
       kvt_file(KVT_MAGIC_TC00, 2, 3, {1, 2, 3, 0, 4, 5, 6, uint8_t(0x80 | 6 << 2)}), 2, 3},
      {"copy onto itself (3 wide, dx +3)",
       kvt_file(KVT_MAGIC_TC00, 3, 3, {1, 2, 3, 1, 1, 1, 1, 2, 2, 2, uint8_t(0x80 | 6 << 2)}), 3,
       3},
      {"copy past the picture", kvt_file(KVT_MAGIC_TC00, 3, 1, {1, 2, 3, uint8_t(0x80 | 3), 0, 0}),
       3, 1},
      {"diff name too long", kvt_file(KVT_MAGIC_TC01, 7, 5, block, INT32_MIN, name(248, 248)), 7,
       5},
      {"diff name past the file", kvt_file(KVT_MAGIC_TC01, 7, 5, {}, 0, name(200, 10)), 7, 5},
      {"diff without name length", std::vector<uint8_t>(kvt_file(KVT_MAGIC_TC01, 7, 5, {}, 0)), 7,
       5},
  };
  for (const auto& c : cases) {
    errors().clear();
    write("d.kvt", c.file);
    graphics_reset_all();
    page* p = kvt_load("d.kvt");
    ASSERT_NE(p, nullptr) << c.what;
    EXPECT_EQ(p->width, c.w) << c.what;
    EXPECT_EQ(p->height, c.h) << c.what;
    for (int i = 0; i < p->pitch * p->height; ++i) ASSERT_EQ(p->bits[i], 0) << c.what;
    EXPECT_EQ(errors().size(), 1u) << c.what;
    EXPECT_EQ(kvt_base_name_get(), "") << c.what;
    graphics_reset_all();
  }
  // KV8 damage: short header, wrong magic, copy before the start.
  auto short_kv8 = kv8_file(4, 4, {1});
  short_kv8.resize(700);
  std::vector<std::pair<std::vector<uint8_t>, int>> kv8_cases = {
      {short_kv8, 1},
      {kvt_file(KVT_MAGIC_TC00, 4, 4, std::vector<uint8_t>(800, 0)), 1},
      {kv8_file(4, 4, {1, uint8_t(0x80 | 7 << 3)}), 4},
      {kv8_file(4, 4, {1, 0x7F}), 4},
  };
  for (const auto& [file, w] : kv8_cases) {
    write("d.kv8", file);
    page* p = kv8_load("d.kv8");
    EXPECT_TRUE(p->is_8bit);
    EXPECT_EQ(p->width, w);
    for (int i = 0; i < p->pitch * p->height; ++i) ASSERT_EQ(p->bits[i], 0);
    graphics_reset_all();
  }
}

TEST_F(KvtTest, RandomDamageNeverReadsOutOfBounds) {
  std::mt19937 rng(77);
  auto pic = test_picture(rng, 9, 7, 3);
  auto good = kvt_encode_file(pic.data(), 9, 7, {});
  for (int round = 0; round < 400; ++round) {
    auto f = good;
    int n = 1 + int(rng() % 4);
    for (int i = 0; i < n; ++i) f[20 + rng() % (f.size() - 20)] = uint8_t(rng());
    if (round % 3 == 0) f.resize(20 + rng() % (f.size() - 20));
    write("r.kvt", f);
    page* p = kvt_load("r.kvt");
    EXPECT_EQ(p->width, 9);
    graphics_reset_all();
  }
}

TEST_F(KvtTest, ScrambledPictures) {
  std::mt19937 rng(8);
  auto pic = test_picture(rng, 11, 6, 3);
  kvt_encode_options opt;
  opt.scrambled = true;
  // Before any key is set the table is all zero: files scrambled with it load.
  write("z.kvt", kvt_encode_file(pic.data(), 11, 6, opt));
  EXPECT_EQ(packed_of(kvt_load("z.kvt")), pic);
  kvt_key_set("secret key");
  write("s.kvt", kvt_encode_file(pic.data(), 11, 6, opt));
  EXPECT_EQ(packed_of(kvt_load("s.kvt")), pic);
  kvt_key_set("");  // an empty text keeps the key
  EXPECT_EQ(packed_of(kvt_load("s.kvt")), pic);
  // Another key: a black page of the header's size, without a message.
  kvt_key_set("other key");
  errors().clear();
  page* p = kvt_load("s.kvt");
  EXPECT_EQ(p->width, 11);
  EXPECT_EQ(p->height, 6);
  for (int i = 0; i < p->pitch * p->height; ++i) ASSERT_EQ(p->bits[i], 0);
  EXPECT_TRUE(errors().empty());
  // A scrambled difference picture keeps its base name through the check.
  kvt_key_set("secret key");
  opt.base_name = "base.kvt";
  write("sd.kvt", kvt_encode_file(pic.data(), 11, 6, opt));
  EXPECT_EQ(packed_of(kvt_load("sd.kvt")), pic);
  EXPECT_EQ(kvt_base_name_get(), "base.kvt");
}

TEST_F(KvtTest, DifferenceNamesAndHeaderCache) {
  std::vector<uint8_t> block = {1, 2, 3};
  std::vector<uint8_t> name = {8,   0,   'b', 'g', '.',
                               'k', 'v', 't', 0,   'z'};  // the zero ends it early
  write("d.kvt", kvt_file(KVT_MAGIC_TC01, 1, 1, block, INT32_MIN, name));
  kvt_load("d.kvt");
  EXPECT_EQ(kvt_base_name_get(), "bg.kvt");
  std::vector<uint8_t> whole = kvt_encode_file(block.data(), 1, 1, {});
  write("w.kvt", whole);
  kvt_load("w.kvt");
  EXPECT_EQ(kvt_base_name_get(), "");
  // Sizes: two queries read the file once; another letter case reads it again.
  std::vector<uint8_t> pic(30 * 3);
  write("size.kvt", kvt_encode_file(pic.data(), 6, 5, {}));
  graphics_reset_all();
  FolderSource::opens.clear();
  EXPECT_EQ(kvt_width("size.kvt"), 6);
  EXPECT_EQ(kvt_height("size.kvt"), 5);
  EXPECT_EQ(FolderSource::opens["size.kvt"], 1);
  tmp.write("SIZE.kvt",
            std::string(reinterpret_cast<const char*>(kvt_encode_file(pic.data(), 6, 5, {}).data()),
                        20 + 4));
  EXPECT_EQ(kvt_width("SIZE.kvt"), 6);
  EXPECT_EQ(FolderSource::opens["SIZE.kvt"], 1);
  // KV8 sizes, and a file that is neither: 0, and the next query reads it again.
  uint8_t pal[768] = {};
  std::vector<uint8_t> idx(12);
  write("e.kv8", kv8_encode_file(idx.data(), 4, 3, pal, true));
  EXPECT_EQ(kvt_width("e.kv8"), 4);
  EXPECT_EQ(kvt_height("e.kv8"), 3);
  tmp.write("n.kvt", "not a picture at all");
  EXPECT_EQ(kvt_width("n.kvt"), 0);
  EXPECT_EQ(kvt_height("n.kvt"), 0);
  EXPECT_EQ(FolderSource::opens["n.kvt"], 2);
  EXPECT_EQ(kvt_width("missing.kvt"), 0);
  // A load fills the cache too.
  FolderSource::opens.clear();
  kvt_load("size.kvt");
  EXPECT_EQ(kvt_width("size.kvt"), 6);
  EXPECT_EQ(FolderSource::opens["size.kvt"], 1);
}

TEST_F(KvtTest, SizeQueriesGiveTheStoredValues) {
  // Only making a page refuses such sizes; the queries report what the header holds.
  const std::pair<int32_t, int32_t> sizes[] = {{40000, 3}, {-5, 7}, {0, 0}, {6, -2147483647 - 1}};
  for (auto [w, h] : sizes) {
    write("q.kvt", kvt_file(KVT_MAGIC_TC00, w, h, {1, 2, 3}));
    graphics_reset_all();
    EXPECT_EQ(kvt_width("q.kvt"), w);
    EXPECT_EQ(kvt_height("q.kvt"), h);
  }
  write("q.kv8", kv8_file(70000, -1, {1}));
  EXPECT_EQ(kvt_width("q.kv8"), 70000);
  EXPECT_EQ(kvt_height("q.kv8"), -1);
}

TEST_F(KvtTest, AWrongCheckValueStillRecordsTheBaseName) {
  std::mt19937 rng(12);
  auto pic = test_picture(rng, 5, 4, 3);
  kvt_encode_options opt;
  opt.scrambled = true;
  opt.base_name = "base.kvt";
  kvt_key_set("the writer's key");
  write("sd.kvt", kvt_encode_file(pic.data(), 5, 4, opt));
  kvt_key_set("another key");
  page* p = kvt_load("sd.kvt");
  EXPECT_EQ(p->width, 5);
  EXPECT_EQ(kvt_base_name_get(), "base.kvt");
  page_destroy(p, 1);
  // The merge therefore still looks for the base: missing, it shows its box.
  page* q = pic_load("sd.kvt");
  EXPECT_EQ(boxes(), std::vector<std::string>{"|差分元画像[base.kvt]が存在しません"});
  page_destroy(q, 1);
}

TEST_F(KvtTest, HeadersThatLieAboutTheirSizeCostLittle) {
  // Each claims 8000 x 8000 pixels over a block of a few bytes, which could never give them.
  std::vector<uint8_t> scrambled_block = {KVT_CHECK_VALUE[0], KVT_CHECK_VALUE[1]};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool kv8;
  };
  const Case cases[] = {
      {"plain.kvt", kvt_file(KVT_MAGIC_TC00, 8000, 8000, {1, 2, 3, 0x83, 0xFF, 0xFF}), false},
      {"scrambled.kvt", kvt_file(KVT_MAGIC_TS00, 8000, 8000, scrambled_block), false},
      {"beyond.kvt", kvt_file(KVT_MAGIC_TC00, 8000, 8000, {1, 2, 3}, 0x7FFFFFF0), false},
      {"plain.kv8", kv8_file(8000, 8000, {1, 0x87, 0xFF, 0xFF}), true},
      {"beyond.kv8", kv8_file(8000, 8000, {1}, 0x7FFFFFF0), true},
  };
  for (const Case& c : cases) {
    graphics_reset_all();
    errors().clear();
    write(c.name, c.file);
    page* p = c.kv8 ? kv8_load(c.name) : kvt_load(c.name);
    EXPECT_EQ(p->width * p->height, 1) << c.name;
    EXPECT_EQ(errors().size(), 1u) << c.name;
    EXPECT_LE(pic_readers_peak_bytes(), 10000 * c.file.size() + (2u << 20)) << c.name;
    page_destroy(p, 1);
  }
  // The most a block can give still loads: a flat picture of long copies.
  std::vector<uint8_t> flat(size_t(1920) * 1080 * 3, 9);
  write("flat.kvt", kvt_encode_file(flat.data(), 1920, 1080, {}));
  std::vector<uint8_t> idx(size_t(1920) * 1080, 4);
  uint8_t pal[768] = {};
  write("flat.kv8", kv8_encode_file(idx.data(), 1920, 1080, pal, true));
  errors().clear();
  page* t = kvt_load("flat.kvt");
  page* e = kv8_load("flat.kv8");
  EXPECT_EQ(t->width, 1920);
  EXPECT_EQ(e->width, 1920);
  EXPECT_EQ(t->bits[0], 9);
  EXPECT_TRUE(errors().empty());
}

// Each operation against a plain per-pixel reference written here from the formulas.
#include <algorithm>
#include <cmath>
#include <functional>

#include "gfx_test_util.h"
#include "graphics/pixel_ops.h"
#include "graphics/scaler.h"
#include "graphics/sprite.h"
#include "platform/random.h"

using namespace gfxtest;

namespace {

// Source rectangles that touch every edge, lie outside, or carry extreme values; each is
// paired with destination points that do the same.
const page_rect kRects[] = {
    {2, 3, 9, 7},
    {-4, 1, 10, 6},
    {5, -3, 8, 9},
    {14, 10, 10, 10},
    {0, 0, 19, 13},
    {-50, -50, 200, 200},
    {18, 12, 1, 1},
    {3, 3, 0, 4},
    {3, 3, -2, 4},
    {19, 0, 3, 3},
    {INT32_MIN / 2, 0, 10, 10},
    {0, 0, INT32_MAX, INT32_MAX},
};
// Only x and y of a point are used; the size comes from the source rectangle it is paired with. On
// the 23 x 16 destination, {22, 15} is the last pixel, and a 9 x 7 rectangle at {20, 11} keeps
// just 3 columns and 5 rows.
const page_rect kPoints[] = {{0, 0, 0, 0},  {-3, 2, 0, 0},  {20, 11, 0, 0},
                             {4, -6, 0, 0}, {22, 15, 0, 0}, {8, 5, 0, 0}};

// Per-pixel reference over a copy between two pages: fn(dst pixel, src x, src y, dst x, dst y)
// for every source pixel whose source and destination both lie on their pages.
void ref_each(page* src, page_rect s, page* dst, page_rect d,
              const std::function<void(int, int, int, int)>& fn) {
  // Zero and negative sizes yield no calls, so for {3, 3, 0, 4} and {3, 3, -2, 4} the expected
  // page is the untouched duplicate.
  if (s.width <= 0 || s.height <= 0) return;
  // Offsets that reach no pixel of either page are skipped, so huge rectangles stay quick;
  // the per-pixel tests below still decide every pixel.
  const int64_t i0 = std::max<int64_t>({0, -int64_t{s.x} - 2, -int64_t{d.x} - 2});
  // Each start sits at most two pixels before the first offset that could land on both pages. For
  // x = INT32_MIN / 2 the column start becomes about 2^30, past the width of 10, so the loop body
  // never runs.
  const int64_t j0 = std::max<int64_t>({0, -int64_t{s.y} - 2, -int64_t{d.y} - 2});
  // A window of 64 offsets suffices while one of the two pages is at most 62 pixels in that
  // direction: the start may lie 2 before its first pixel, and 2 + 62 = 64. Larger pages in a test
  // need a larger window, or pixels would be left out of the reference without notice.
  const int64_t i1 = std::min<int64_t>({s.width, i0 + 64}),
                j1 = std::min<int64_t>({s.height, j0 + 64});
  for (int64_t j = j0; j < j1; ++j)
    for (int64_t i = i0; i < i1; ++i) {
      // Coordinates are formed in 64 bits because offsets may come from rectangles whose origin or
      // size is near the limits of int.
      int64_t sx = int64_t{s.x} + i, sy = int64_t{s.y} + j, dx = int64_t{d.x} + i,
              dy = int64_t{d.y} + j;
      if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
      if (dx < 0 || dy < 0 || dx >= dst->width || dy >= dst->height) continue;
      // The narrowing to int loses nothing here, since both pairs have just been shown to lie on
      // their pages.
      fn(int(sx), int(sy), int(dx), int(dy));
    }
}

// The colour channel k (0 blue, 1 green, 2 red) of a source pixel, via the palette for 8-bit pages.
int chan(page* p, int x, int y, int k) {
  // Pixels of a 24-bit page are stored blue first, so the channel number is also the byte offset.
  if (!p->is_8bit) return px(p, x, y)[k];
  const page_rgbquad& c = p->palette[*px(p, x, y)];
  return k == 0 ? c.blue : k == 1 ? c.green : c.red;
}

using Op = std::function<void(page*, const page_rect*, page*, const page_rect*)>;
using Ref = std::function<void(page* src, page* dst, int sx, int sy, int dx, int dy)>;

// Runs op and the reference on twin random pages for every rectangle pair and compares all bytes
// (padding included, so a write outside a row shows).
void check_two_page(bool src8, bool dst8, const Op& op, const Ref& ref, bool src_alpha = false,
                    bool dst_alpha = false, uint32_t seed = 1) {
  // One generator runs through all pairs of a call, so every pair sees fresh pixels while a
  // failure repeats exactly. Adding a page or changing the order of the random_page calls changes
  // the data of every later pair.
  std::mt19937 rng(seed);
  for (const auto& sr : kRects)
    for (const auto& dp : kPoints) {
      // Source and destination have different sizes, 19 x 13 against 23 x 16, so an operation that
      // clips to the wrong page or steps rows by the wrong page's width gives bytes that differ
      // from the reference.
      page* src = random_page(rng, 19, 13, src8);
      page* dst = random_page(rng, 23, 16, dst8);
      if (src_alpha) {
        src->alpha = random_page(rng, 19, 13, true);
        src->owns_alpha = 1;
      }
      if (dst_alpha) {
        dst->alpha = random_page(rng, 23, 16, true);
        dst->owns_alpha = 1;
      }
      page* want = page_duplicate(dst, 0);
      // The expected destination gets an alpha page of its own, or an explicit null. The reference
      // can then change want's alpha without touching the one the operation is about to work on.
      page* want_alpha = dst_alpha ? page_duplicate(dst->alpha, 0) : nullptr;
      want->alpha = want_alpha;
      page_rect d = {dp.x, dp.y, sr.width, sr.height};
      // The reference is computed before the operation runs, so it reads the source as generated
      // even if the operation were to alter it.
      ref_each(src, sr, dst, d,
               [&](int sx, int sy, int dx, int dy) { ref(src, want, sx, sy, dx, dy); });
      op(src, &sr, dst, &d);
      // An ASSERT that fails in this helper returns from the helper alone; the calling test
      // continues with its next check_two_page call.
      ASSERT_EQ(bytes_of(dst), bytes_of(want)) << "rect " << sr.x << "," << sr.y << "," << sr.width
                                               << "," << sr.height << " at " << dp.x << "," << dp.y;
      if (dst_alpha) {
        ASSERT_EQ(bytes_of(dst->alpha), bytes_of(want_alpha));
      }
      // The pages of a pair end here, so that 12 x 6 pairs do not pile up. No page pointer may be
      // carried from one pair to the next.
      page_free_unkept();
    }
}

}  // namespace

// Adds nothing to GfxTest but the suite name. The SIMD limit is set through a free function and so
// is not tied to one test object, which is why the tests that change it put it back to 2 before
// they end.
class PixelOps : public GfxTest {};

// The row blends' formulas in 64 bits, each result limited to a byte (only levels outside
// 0..255 can leave one).
uint8_t blend_ref(int64_t L, int d, int s) {
  // The weights L + 1 and 256 - L add up to 257, not 256, so equal inputs survive the shift: 257 x
  // 255 = 65535 and 65535 >> 8 = 255. The 64-bit L matters at INT32_MIN and INT32_MAX, where a
  // weight times 255 does not fit in 32 bits.
  return uint8_t(std::clamp<int64_t>(((L + 1) * d + (256 - L) * s) >> 8, 0, 255));
}
uint8_t blend_pal_ref(int64_t L, int d, int p) {
  // Each product is shifted on its own, so two fractions are dropped instead of one and the result
  // can be one lower than blend_ref. With L = 128 and d = p = 1 both halves shift to 0, while
  // blend_ref gives 257 >> 8 = 1.
  return uint8_t(std::clamp<int64_t>((((L + 1) * d) >> 8) + (((256 - L) * p) >> 8), 0, 255));
}

// Compares the three row functions with blend_ref and blend_pal_ref on buffers made from the same
// random bytes. The expected buffer and the tested one both start as copies of d, so every case
// begins from the same destination.
TEST_F(PixelOps, RowBlends) {
  std::mt19937 rng(3);
  // The 32-byte vector blend and the 16-byte one, with the plain tail after each. Levels
  // outside 0..255 follow the formula too: a negative level draws past the source, one
  // above 255 past the destination.
  for (int simd : {0, 2}) {
    pixel_ops_simd_limit(simd);
    for (int L : {0, 1, 100, 254, 255, -7, -1, 256, 300, INT32_MIN, INT32_MAX}) {
      // The lengths hit and miss the vector sizes: 1 and 5 bytes are all tail, 16 is one exact
      // 16-byte step, 17 and 33 leave one byte over. For the 24-bit blend the byte count is three
      // times as large, so 33 pixels are 99 bytes, or 3 x 32 + 3.
      for (int n : {1, 5, 16, 17, 33, 100}) {
        // The buffers hold 3n bytes even for the 8-bit blend, which should change the first n. The
        // other 2n bytes are compared as well, so a vector step running past n shows up.
        std::vector<uint8_t> d(n * 3), s(n * 3), idx(n);
        for (auto& v : d) v = uint8_t(rng());
        for (auto& v : s) v = uint8_t(rng());
        for (auto& v : idx) v = uint8_t(rng());
        auto want8 = d;
        for (int i = 0; i < n; ++i) want8[i] = blend_ref(L, d[i], s[i]);
        auto got8 = d;
        row_blend8(got8.data(), s.data(), n, L);
        EXPECT_EQ(got8, want8) << L;
        auto want24 = d;
        // The 24-bit blend treats every channel byte alike, so its reference is the 8-bit formula
        // run over 3n bytes with no regard to pixel borders.
        for (int i = 0; i < 3 * n; ++i) want24[i] = blend_ref(L, d[i], s[i]);
        auto got24 = d;
        row_blend24(got24.data(), s.data(), n, L);
        EXPECT_EQ(got24, want24) << L;
        page_rgbquad pal[256];
        for (auto& c : pal) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
        auto wantp = d;
        for (int i = 0; i < n; ++i) {
          // The palette entry is laid out as blue, green, red to match the byte order of a 24-bit
          // pixel in wantp.
          const uint8_t pc[3] = {pal[idx[i]].blue, pal[idx[i]].green, pal[idx[i]].red};
          for (int k = 0; k < 3; ++k) wantp[3 * i + k] = blend_pal_ref(L, d[3 * i + k], pc[k]);
        }
        auto gotp = d;
        row_blend_pal(gotp.data(), idx.data(), pal, n, L);
        EXPECT_EQ(gotp, wantp) << L;
      }
    }
  }
  pixel_ops_simd_limit(2);
  uint8_t d = 0, s = 255;
  // Level 0 would replace d by s, so a single byte written in error would turn the 0 into 255.
  row_blend24(&d, &s, 0, 0);  // n = 0 writes nothing
  EXPECT_EQ(d, 0);
  uint8_t d3[3] = {0, 0, 0}, s3[3] = {255, 255, 255};
  // At level 0 the source must arrive without loss: (1 x 0 + 256 x 255) >> 8 = 255. This is why
  // the source weight starts at 256 rather than 255.
  row_blend24(d3, s3, 1, 0);
  EXPECT_EQ(d3[0], 255);
  uint8_t e3[3] = {255, 255, 255}, z3[3] = {0, 0, 0};
  // At level 255 the sum is 256 d + s, and as s is below 256 the shift gives back d exactly,
  // whatever the source is.
  row_blend24(e3, z3, 1, 255);
  EXPECT_EQ(e3[0], 255);
  // Level -64 over grey 100 and 200: 200 + 64 (200 - 100) / 256 = 225, past the source.
  uint8_t g = 100, w = 200;
  // With the exact weights this is (-63 x 100 + 320 x 200) >> 8 = 57700 >> 8 = 225.
  row_blend8(&g, &w, 1, -64);
  EXPECT_EQ(g, 225);
}

// Numbers worked out by hand from the formulas, so a formula read the same wrong way in the
// operation and in the references above is still caught. Each case is one pixel (one channel
// shown); "d", "s", "a" and "L" are as in the formulas.
TEST_F(PixelOps, WorkedNumbersFromTheFormulas) {
  // One rectangle serves as source and destination for all the single-pixel pages below, so
  // clipping plays no part in these numbers.
  const page_rect one = {0, 0, 1, 1};
  // A 24-bit pixel with all three channels v, an 8-bit pixel v.
  auto rgb = [](int v) {
    page* p = page_new_rgb(1, 1, 0);
    std::memset(p->bits, v, 3);
    return p;
  };
  auto grey = [](int v) {
    page* p = page_new_grey(1, 1, 0);
    p->bits[0] = uint8_t(v);
    return p;
  };
  // Returns the page it was given, so a picture and its alpha can be built inside the argument
  // list of the operation under test.
  auto with_alpha = [&](page* p, int a) {
    p->alpha = grey(a);
    p->owns_alpha = 1;
    return p;
  };
  auto row8 = [](int d, int s, int L) {
    uint8_t dv = uint8_t(d), sv = uint8_t(s);
    row_blend8(&dv, &sv, 1, L);
    return int(dv);
  };
  // Returns the last channel, while row_pal returns the middle one and the page helpers the first.
  // All channels hold the same value, so each helper may look at a different byte and still expect
  // the same number.
  auto row24 = [](int d, int s, int L) {
    uint8_t dv[3] = {uint8_t(d), uint8_t(d), uint8_t(d)},
            sv[3] = {uint8_t(s), uint8_t(s), uint8_t(s)};
    row_blend24(dv, sv, 1, L);
    return int(dv[2]);
  };
  // Entry 7 is the only one that is not black. A lookup through a wrong index would blend with 0:
  // for d = 10 and L = 37 the result would be 1 and not 214.
  auto row_pal = [](int d, int p, int L) {
    page_rgbquad pal[256] = {};
    pal[7] = {uint8_t(p), uint8_t(p), uint8_t(p), 0};
    uint8_t dv[3] = {uint8_t(d), uint8_t(d), uint8_t(d)}, idx = 7;
    row_blend_pal(dv, &idx, pal, 1, L);
    return int(dv[1]);
  };
  // Takes the operation as a function pointer, because blend, add, lighten and multiply share one
  // signature with the level as last argument.
  auto two_page = [&](void (*op)(page*, const page_rect*, page*, const page_rect*, int), int d,
                      int s, int L) {
    page* dst = rgb(d);
    op(rgb(s), &one, dst, &one, L);
    return int(dst->bits[0]);
  };
  auto alpha_copy = [&](int d, int s, int a, int L) {
    page* dst = rgb(d);
    page_alpha_copy(with_alpha(rgb(s), a), &one, dst, &one, L);
    return int(dst->bits[0]);
  };
  // Both pictures are black and the level is 0, so the value returned depends on the two alpha
  // bytes alone.
  auto alpha_copy_dest_alpha = [&](int da, int a) {
    page* dst = with_alpha(rgb(0), da);
    page_alpha_copy(with_alpha(rgb(0), a), &one, dst, &one, 0);
    return int(dst->alpha->bits[0]);
  };
  // The grey page acts as the source here, and the colour repeats c in its three low bytes, so
  // channel order cannot affect the result.
  auto mask = [&](int d, int m, int c) {
    page* dst = rgb(d);
    page_colour_through_mask(grey(m), &one, dst, &one,
                             uint32_t(c) << 16 | uint32_t(c) << 8 | uint32_t(c));
    return int(dst->bits[0]);
  };
  auto eight = [&](void (*op)(page*, const page_rect*, page*, const page_rect*), int d, int s) {
    page* dst = grey(d);
    op(grey(s), &one, dst, &one);
    return int(dst->bits[0]);
  };
  // For an 8-bit page c is passed on unmasked, which lets a case use 0x100 and reach the bits
  // above the low byte. For a 24-bit page c must stay within 0..255, or the shifted copies would
  // run into each other.
  auto blend_colour = [&](bool is8, int p, int c, int b) {
    page* q = is8 ? grey(p) : rgb(p);
    // 8-bit pages take the colour as a level.
    page_blend_colour_rect(
        q, &one, is8 ? uint32_t(c) : uint32_t(c) << 16 | uint32_t(c) << 8 | uint32_t(c), b);
    return int(q->bits[0]);
  };
  // The selector page holds 0, so table entry 0 decides what happens to the pixel. The top byte of
  // the entry is the mode, and the three bytes below it repeat one colour value.
  auto fuchidori = [&](uint32_t entry, int d, int s) {
    page* dst = rgb(d);
    uint32_t table[256] = {};
    table[0] = entry;
    page_fuchidori_copy(rgb(s), dst, grey(0), &one, &one, table);
    return int(dst->bits[0]);
  };
  // The operations run while this array is being initialised, since got is filled by the helper
  // calls in the list. The loop after it only compares, and the pages made by the helpers stay
  // until the call to page_free_unkept at the end.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      // ((L + 1) d + (256 - L) s) >> 8
      {"blend8 L 128: 129 x 100 + 128 x 200 = 38500", row8(100, 200, 128), 150},
      {"blend8 L 37: 38 x 10 + 219 x 250 = 55130", row8(10, 250, 37), 215},
      {"blend24 L 0: 256 x 255", row24(0, 255, 0), 255},
      {"blend24 L 255: 256 x 255", row24(255, 0, 255), 255},
      {"blend24 L 37", row24(10, 250, 37), 215},
      // Two products rounded apart: 380 >> 8 = 1, 54750 >> 8 = 213.
      {"blend_pal L 37", row_pal(10, 250, 37), 214},
      {"blend_rect L 128", two_page(page_blend_rect, 100, 200, 128), 150},
      // t = a + L; 2 .. 253 blends ((t + 1) d + (256 - t) s) >> 8.
      {"alpha a 253: 254 x 100 + 3 x 200 = 26000", alpha_copy(100, 200, 253, 0), 101},
      {"alpha t 150: 151 x 100 + 106 x 200 = 36300", alpha_copy(100, 200, 100, 50), 141},
      {"alpha t 2: 3 x 10 + 254 x 20 = 5110", alpha_copy(10, 20, 0, 2), 19},
      {"alpha t 1 copies", alpha_copy(10, 20, 0, 1), 20},
      {"alpha t 254 keeps", alpha_copy(100, 200, 254, 0), 100},
      {"alpha t 300 keeps", alpha_copy(100, 200, 100, 200), 100},
      {"destination alpha: 200 x 101 >> 8", alpha_copy_dest_alpha(200, 100), 78},
      // Add: L 0 saturates; else d + ((255 - L) s >> 8).
      {"add L 0: 200 + 100", two_page(page_add_rect, 200, 100, 0), 255},
      {"add L 0: 50 + 60", two_page(page_add_rect, 50, 60, 0), 110},
      {"add L 128: 50 + (127 x 200 >> 8)", two_page(page_add_rect, 50, 200, 128), 149},
      {"add L 255 keeps", two_page(page_add_rect, 50, 200, 255), 50},
      // Lighten: (L d + (256 - L) max(d, s)) >> 8.
      {"lighten L 0: max", two_page(page_lighten_rect, 50, 200, 0), 200},
      {"lighten L 64: 64 x 50 + 192 x 200 = 41600", two_page(page_lighten_rect, 50, 200, 64), 162},
      {"lighten L 64, d brighter", two_page(page_lighten_rect, 200, 50, 64), 200},
      // Multiply: b = L + 1; (b d + (256 - b) ((d (s + 1)) >> 8)) >> 8; 200 x 101 >> 8 = 78.
      {"multiply L 0: 200 + 255 x 78 = 20090", two_page(page_multiply_rect, 200, 100, 0), 78},
      {"multiply L 127: 128 x 200 + 128 x 78 = 35584", two_page(page_multiply_rect, 200, 100, 127),
       139},
      // Mask m: ((m + 1) d + (256 - m) c) >> 8 between 2 and 253.
      {"mask 100: 101 x 10 + 156 x 250 = 40010", mask(10, 100, 250), 156},
      {"mask 1 paints", mask(10, 1, 250), 250},
      {"mask 254 keeps", mask(10, 254, 250), 10},
      // 8-bit multiply (d (s + 1)) >> 8 and reverse multiply 255 - (((255 - d)(256 - s)) >> 8).
      {"mul8: 200 x 101 >> 8", eight(page_mul_rect8, 200, 100), 78},
      {"mul8 by 255 keeps", eight(page_mul_rect8, 200, 255), 200},
      {"screen8: 255 - (155 x 206 >> 8)", eight(page_screen_rect8, 100, 50), 131},
      {"screen8 by 0 keeps", eight(page_screen_rect8, 100, 0), 100},
      {"screen8 by 255", eight(page_screen_rect8, 100, 255), 255},
      // Colour blend: 24-bit (c (257 - b) + b p) >> 8, 8-bit (b p + (257 - b) c) >> 8.
      {"blend colour 24: 200 x 157 + 100 x 50 = 36400", blend_colour(false, 50, 200, 100), 142},
      {"blend colour 8", blend_colour(true, 50, 200, 100), 142},
      // Bits above the low byte take part: (256 x 10 + 1 x 0x100) >> 8 = 11.
      {"blend colour 8, colour 0x100, b 256", blend_colour(true, 10, 0x100, 256), 11},
      {"blend colour 8, colour 0x100, b 1", blend_colour(true, 10, 0x100, 1), 0},
      {"blend colour b 1: 200 x 256 + 50", blend_colour(false, 50, 200, 1), 200},
      {"blend colour b 256 keeps", blend_colour(false, 50, 200, 256), 50},
      // Fuchidori: M 0 copies; G 0 O 0 mixes (N d + (15 - N) s) / 15; O 1 and 2 add and take
      // the colour from s, G 1 from d; G 2 paints; G 3 keeps.
      {"fuchidori 0x00", fuchidori(0x00000000, 30, 90), 90},
      {"fuchidori 0x05: (5 x 30 + 10 x 90) / 15", fuchidori(0x05000000, 30, 90), 70},
      {"fuchidori 0x07: (700 + 88) / 15", fuchidori(0x07000000, 100, 11), 52},
      {"fuchidori 0x0F keeps", fuchidori(0x0F000000, 30, 90), 30},
      {"fuchidori 0x10: s + c", fuchidori(0x10141414, 30, 90), 110},
      {"fuchidori 0x10 saturates", fuchidori(0x10646464, 30, 200), 255},
      {"fuchidori 0x20: s - c", fuchidori(0x20141414, 30, 90), 70},
      {"fuchidori 0x20 floors", fuchidori(0x20646464, 30, 90), 0},
      {"fuchidori 0x50: d + c", fuchidori(0x50141414, 30, 90), 50},
      {"fuchidori 0x60: d - c", fuchidori(0x60141414, 30, 90), 10},
      {"fuchidori 0x90 paints", fuchidori(0x90414141, 30, 90), 0x41},
      {"fuchidori 0xC5 keeps", fuchidori(0xC5414141, 30, 90), 30},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  page_free_unkept();
}

// Three depth pairs copy and the fourth, 24-bit onto 8-bit, must leave the destination alone.
// Between two 8-bit pages the index itself is copied with no look at either palette; onto a 24-bit
// page the source palette supplies the three channels.
TEST_F(PixelOps, CopyAllDepths) {
  auto op = [](page* s, const page_rect* sr, page* d, const page_rect* dr) {
    page_copy_rect(s, sr, d, dr);
  };
  auto ref = [](page* s, page* d, int sx, int sy, int dx, int dy) {
    if (d->is_8bit)
      *px(d, dx, dy) = *px(s, sx, sy);
    else
      for (int k = 0; k < 3; ++k) px(d, dx, dy)[k] = uint8_t(chan(s, sx, sy, k));
  };
  check_two_page(false, false, op, ref);
  check_two_page(true, false, op, ref);
  check_two_page(true, true, op, ref);
  check_two_page(false, true, op, [](page*, page*, int, int, int, int) {});  // 24 to 8: nothing
}

// Swapping changes both pages, so both have an expected twin and both are compared, unlike
// check_two_page, which looks at the destination only.
TEST_F(PixelOps, SwapSameDepthsOnly) {
  for (bool is8 : {false, true}) {
    std::mt19937 rng(11);
    for (const auto& sr : kRects)
      for (const auto& dp : kPoints) {
        page* a = random_page(rng, 19, 13, is8);
        page* b = random_page(rng, 23, 16, is8);
        page* wa = page_duplicate(a, 0);
        page* wb = page_duplicate(b, 0);
        page_rect d = {dp.x, dp.y, sr.width, sr.height};
        int bpp = is8 ? 1 : 3;
        // The reference reads the untouched a and b and writes to the duplicates, so it needs no
        // temporary pixel, and the order of the pixels does not matter.
        ref_each(a, sr, b, d, [&](int sx, int sy, int dx, int dy) {
          std::memcpy(px(wa, sx, sy), px(b, dx, dy), bpp);
          std::memcpy(px(wb, dx, dy), px(a, sx, sy), bpp);
        });
        page_swap_rect(a, &sr, b, &d);
        ASSERT_EQ(bytes_of(a), bytes_of(wa));
        ASSERT_EQ(bytes_of(b), bytes_of(wb));
        page_free_unkept();
      }
  }
  std::mt19937 rng(12);
  page* a = random_page(rng, 8, 8, true);
  page* b = random_page(rng, 8, 8, false);
  auto before_a = bytes_of(a), before_b = bytes_of(b);
  page_rect r = {0, 0, 8, 8};
  // The depths differ, so the call must leave both pages as they were; copying in just one
  // direction would already fail one of the two comparisons.
  page_swap_rect(a, &r, b, &r);
  EXPECT_EQ(bytes_of(a), before_a);
  EXPECT_EQ(bytes_of(b), before_b);
}

// Runs the blend through every depth pair with levels inside and outside 0..255. At 37 a pixel's
// two rounding rules give different results for many inputs, so using the wrong one for a depth is
// noticed.
TEST_F(PixelOps, BlendAllDepths) {
  for (int L : {0, 37, 128, 255, -40, 300}) {
    auto op = [L](page* s, const page_rect* sr, page* d, const page_rect* dr) {
      page_blend_rect(s, sr, d, dr, L);
    };
    auto ref = [L](page* s, page* d, int sx, int sy, int dx, int dy) {
      // The depth pair selects the rounding. Two 8-bit pages blend their indices as plain levels
      // with one shift, a palette source onto 24 bits shifts the two products separately, and two
      // 24-bit pages use one shift per channel.
      if (d->is_8bit) {
        uint8_t& v = *px(d, dx, dy);
        v = blend_ref(L, v, *px(s, sx, sy));
      } else if (s->is_8bit) {
        for (int k = 0; k < 3; ++k) {
          uint8_t& v = px(d, dx, dy)[k];
          v = blend_pal_ref(L, v, chan(s, sx, sy, k));
        }
      } else {
        for (int k = 0; k < 3; ++k) {
          uint8_t& v = px(d, dx, dy)[k];
          v = blend_ref(L, v, chan(s, sx, sy, k));
        }
      }
    };
    check_two_page(false, false, op, ref);
    check_two_page(true, false, op, ref);
    check_two_page(true, true, op, ref);
    check_two_page(false, true, op, [](page*, page*, int, int, int, int) {});
  }
}

// The moves shift a rectangle down, up, right, left and along both diagonals by a few pixels, so
// source and destination share most of their area. A fixed row or byte order would read pixels
// already overwritten in at least one of them.
TEST_F(PixelOps, OverlapOnOnePageEqualsCopyThroughATemporary) {
  struct Move {
    page_rect s;
    int dx, dy;
  } moves[] = {
      {{0, 10, 30, 20}, 0, 12}, {{0, 12, 30, 20}, 0, 10}, {{10, 0, 20, 30}, 12, 0},
      {{12, 0, 20, 30}, 10, 0}, {{5, 5, 20, 20}, 7, 3},   {{7, 3, 20, 20}, 5, 5},
  };
  for (bool is8 : {false, true})
    for (const auto& m : moves)
      for (int op = 0; op < 3; ++op) {
        // The seed is fixed inside the loops, so each move and operation starts from the same
        // picture for a given depth.
        std::mt19937 rng(5);
        page* p = random_page(rng, 40, 40, is8);
        // tmp keeps the original pixels for the reference: copying or blending from it to want is
        // the same operation between two separate pages, where overlap cannot occur. The in-place
        // call on p has to give the same bytes.
        page* tmp = page_duplicate(p, 0);
        page* want = page_duplicate(p, 0);
        page_rect d = {m.dx, m.dy, m.s.width, m.s.height};
        if (op == 0) page_copy_rect(tmp, &m.s, want, &d);
        if (op == 1) page_blend_rect(tmp, &m.s, want, &d, 90);
        if (op == 0) page_copy_rect(p, &m.s, p, &d);
        if (op == 1) page_blend_rect(p, &m.s, p, &d, 90);
        if (op == 2) {
          // Swapping overlapping rectangles: the destination row is saved, the source copied on
          // it, then the saved row copied onto the source, row by row in the chosen order.
          page_swap_rect(p, &m.s, p, &d);
          int bpp = is8 ? 1 : 3;
          std::vector<uint8_t> buf(m.s.width * bpp);
          // Rows run top to bottom when the destination lies above the source, else bottom to top.
          // Where rows overlap, a swap depends on this order, as a row can be a destination first
          // and a source later. When both start on the same row the direction has no effect.
          bool down = d.y < m.s.y;
          for (int k = 0; k < m.s.height; ++k) {
            int i = down ? k : m.s.height - 1 - k;
            std::memcpy(buf.data(), px(want, d.x, d.y + i), buf.size());
            // memmove is required because for the sideways moves both spans lie in one row:
            // columns 10..29 and 12..31 share 18 columns. The saved row is written last, so the
            // source span ends up holding the old destination bytes in full.
            std::memmove(px(want, d.x, d.y + i), px(want, m.s.x, m.s.y + i), buf.size());
            std::memmove(px(want, m.s.x, m.s.y + i), buf.data(), buf.size());
          }
        }
        ASSERT_EQ(bytes_of(p), bytes_of(want)) << "op " << op << " move " << m.s.x << "," << m.s.y;
        page_free_unkept();
      }
}

// Covers the alpha copy at three SIMD limits, with and without an alpha page on either side. Low
// alpha means opaque: the reference copies the source where alpha plus level is at most 1 and
// leaves the destination where it is 254 or more.
TEST_F(PixelOps, AlphaCopy) {
  for (int simd : {2, 1, 0}) {
    pixel_ops_simd_limit(simd);
    for (int L : {0, 1, 2, 100, 200, 254, 255, 400, -3, -100, -254, -100000}) {
      auto op = [L](page* s, const page_rect* sr, page* d, const page_rect* dr) {
        page_alpha_copy(s, sr, d, dr, L);
      };
      auto ref = [L](page* s, page* d, int sx, int sy, int dx, int dy) {
        // A source without an alpha page counts as alpha 0 everywhere, so the level alone decides
        // the blend.
        int a = s->alpha ? *px(s->alpha, sx, sy) : 0;
        // Above 254 the sum t would be at least 254 for every alpha, so skipping the colour gives
        // the same picture. The destination alpha below is still updated at such levels.
        if (L <= 254) {
          int64_t t = int64_t{a} + L;  // a negative level lowers t as well
          for (int k = 0; k < 3; ++k) {
            uint8_t& v = px(d, dx, dy)[k];
            int sv = chan(s, sx, sy, k);
            // The two ends are rules of their own and not results of the formula. For t = 254, d =
            // 100 and s = 200 the formula would give (255 x 100 + 2 x 200) >> 8 = 101, but the
            // pixel must stay 100.
            if (t >= 254) continue;
            v = t <= 1 ? uint8_t(sv) : uint8_t(((t + 1) * v + (256 - t) * sv) >> 8);
          }
        }
        if (d->alpha) {
          uint8_t& da = *px(d->alpha, dx, dy);
          // The level plays no part in this product. Source alpha 255 keeps the destination alpha,
          // as da x 256 >> 8 = da, and source alpha 0 makes it 0, that is opaque.
          da = uint8_t((da * (a + 1)) >> 8);
        }
      };
      check_two_page(false, false, op, ref, true, false, 21);
      check_two_page(false, false, op, ref, true, true, 22);
      check_two_page(true, false, op, ref, true, true, 23);
      // With no source alpha, a is 0 for every pixel, so each destination alpha byte under the
      // rectangle must drop to 0 while those outside keep their random value.
      check_two_page(false, false, op, ref, false, true, 24);
      // An 8-bit destination never receives 24-bit pixels.
      check_two_page(
          false, true, op, [](page*, page*, int, int, int, int) {}, true, false, 25);
      // Two 8-bit pages are refused as well, so this operation draws onto 24-bit destinations
      // alone.
      check_two_page(
          true, true, op, [](page*, page*, int, int, int, int) {}, true, false, 26);
    }
  }
  pixel_ops_simd_limit(2);
}

// Pins the limits of t = a + L one step to each side: 253 still blends and 254 keeps, 2 blends and
// 1 copies. Both a and L are used to reach the limits, so testing the alpha without the level
// would fail.
TEST_F(PixelOps, AlphaCopyThresholds) {
  struct Case {
    int a, L, d, s, want;
  } cases[] = {
      {253, 0, 100, 200, (254 * 100 + 3 * 200) >> 8},
      {254, 0, 100, 200, 100},
      {1, 0, 100, 200, 200},
      {100, 200, 100, 200, 100},
      {0, 1, 10, 20, 20},
      {0, 2, 10, 20, (3 * 10 + 254 * 20) >> 8},
      // A negative level lowers t: 150 - 100 blends with t = 50; 10 - 20 copies.
      {150, -100, 100, 200, (51 * 100 + 206 * 200) >> 8},
      {10, -20, 100, 200, 200},
  };
  for (const auto& c : cases) {
    page* s = page_new_rgb(1, 1, 0);
    page* d = page_new_rgb(1, 1, 0);
    s->alpha = page_new_grey(1, 1, 0);
    s->alpha->bits[0] = uint8_t(c.a);
    std::memset(s->bits, c.s, 3);
    std::memset(d->bits, c.d, 3);
    page_rect r = {0, 0, 1, 1};
    page_alpha_copy(s, &r, d, &r, c.L);
    EXPECT_EQ(d->bits[0], c.want) << c.a << " " << c.L;
    page_free_unkept();
  }
}

TEST_F(PixelOps, AlphaCopyLongRowsWithRunsOfEveryKind) {
  // Rows long enough for the chunked fast paths: opaque runs, transparent runs and ramps.
  // Row 4 has random alpha; rows 5 and 6 start at odd columns, so every chunk size meets
  // every alignment, and the widths leave tails of 16 and fewer pixels.
  for (int simd : {2, 1, 0})
    for (int L : {3, 0, 100, 250, -50}) {
      // Each limit has to give the same bytes, as the expected page is built by the plain loop
      // below and does not depend on the limit.
      pixel_ops_simd_limit(simd);
      std::mt19937 rng(99 + L);
      page* s = random_page(rng, 307, 7, false);
      page* d = random_page(rng, 307, 7, false);
      s->alpha = page_new_grey(307, 7, 0);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 307; ++x)
          *px(s->alpha, x, y) = y >= 4 ? uint8_t(rng())
                                       : uint8_t(x < 64    ? 0
                                                 : x < 128 ? 255
                                                 : x < 200 ? (x * 7) & 255
                                                           : (x & 1) * 255);
      page* want = page_duplicate(d, 0);
      for (int y = 0; y < 7; ++y)
        for (int x = (y >= 5 ? y : 0); x < 307; ++x) {
          // The level shifts which runs count as opaque or clear. At L = 3 an alpha of 0 gives t =
          // 3 and must blend, not copy; at L = -50 an alpha of 255 gives 205 and must blend, not
          // be skipped. A fast path that tests the alpha byte alone would fail here.
          int t = *px(s->alpha, x, y) + L;
          for (int k = 0; k < 3; ++k) {
            uint8_t& v = px(want, x, y)[k];
            int sv = px(s, x, y)[k];
            if (t >= 254) continue;
            v = t <= 1 ? uint8_t(sv) : uint8_t(((t + 1) * v + (256 - t) * sv) >> 8);
          }
        }
      // Rows 0 to 4 go in one call over the full width. Rows 5 and 6 follow one by one with widths
      // 302 and 301, and their columns left of the start must keep the old destination, which the
      // expected page allows for.
      page_rect r = {0, 0, 307, 5};
      page_alpha_copy(s, &r, d, &r, L);
      for (int y : {5, 6}) {
        page_rect rr = {y, y, 307 - y, 1};
        page_alpha_copy(s, &rr, d, &rr, L);
      }
      EXPECT_EQ(bytes_of(d), bytes_of(want)) << simd << " " << L;
      page_free_unkept();
    }
  pixel_ops_simd_limit(2);
}

// Each reference lambda states one operation's formula with its own rule for levels out of range;
// these rules differ between the three. Both source depths are checked against 24-bit
// destinations, and 8-bit destinations must stay unchanged.
TEST_F(PixelOps, AddLightenMultiply) {
  for (int L : {0, 1, 80, 254, 255, 256, 300, -1, -300, -70000, INT32_MIN}) {
    auto none = [](page*, page*, int, int, int, int) {};
    auto add = [L](page* s, page* d, int sx, int sy, int dx, int dy) {
      // Level 255 leaves the destination alone, and level 0 adds the source in full. The general
      // factor at level 0 would be 255 and lose one: (255 x 100) >> 8 = 99.
      if (L == 255) return;
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = px(d, dx, dy)[k];
        int sv = chan(s, sx, sy, k);
        if (L == 0)
          v = uint8_t(std::min(255, v + sv));
        else {
          // Computed in 64 bits, because 255 - INT32_MIN does not fit in an int. Levels above 255
          // make c negative and draw nothing; level -1 makes c = 256 and adds exactly the source.
          int64_t c = 255 - int64_t{L};  // a negative level adds more than the source
          if (c >= 0) v = uint8_t(std::min<int64_t>(255, v + ((c * sv) >> 8)));
        }
      }
    };
    auto lighten = [L](page* s, page* d, int sx, int sy, int dx, int dy) {
      if (L == 255 || L < 0) return;  // below 0 nothing is drawn
      // Capping at 256 turns every higher level into the identity, as (256 v + 0 x m) >> 8 = v.
      // Without the cap the weight of m would become negative.
      int l = std::min(L, 256);
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = px(d, dx, dy)[k];
        int m = std::max<int>(v, chan(s, sx, sy, k));
        v = l == 0 ? uint8_t(m) : uint8_t((l * v + (256 - l) * m) >> 8);
      }
    };
    auto multiply = [L](page* s, page* d, int sx, int sy, int dx, int dy) {
      // The weight is held within 1..256, so a negative level acts like level 0 and anything from
      // 255 up keeps the destination. The sum L + 1 is formed in 64 bits before the clamp.
      int b = int(std::clamp(int64_t{L} + 1, int64_t{1}, int64_t{256}));
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = px(d, dx, dy)[k];
        // Adding 1 to the source makes 255 neutral: v x 256 >> 8 = v. Source 0 gives v >> 8 = 0.
        int m = (v * (chan(s, sx, sy, k) + 1)) >> 8;
        v = uint8_t((b * v + (256 - b) * m) >> 8);
      }
    };
    auto op_add = [L](page* s, const page_rect* sr, page* d, const page_rect* dr) {
      page_add_rect(s, sr, d, dr, L);
    };
    auto op_li = [L](page* s, const page_rect* sr, page* d, const page_rect* dr) {
      page_lighten_rect(s, sr, d, dr, L);
    };
    auto op_mu = [L](page* s, const page_rect* sr, page* d, const page_rect* dr) {
      page_multiply_rect(s, sr, d, dr, L);
    };
    for (bool src8 : {false, true}) {
      check_two_page(src8, false, op_add, add);
      check_two_page(src8, false, op_li, lighten);
      check_two_page(src8, false, op_mu, multiply);
      check_two_page(src8, true, op_add, none);
      check_two_page(src8, true, op_li, none);
      check_two_page(src8, true, op_mu, none);
    }
  }
  // 200 + 100 saturates.
  page* s = page_new_rgb(1, 1, 0);
  page* d = page_new_rgb(1, 1, 0);
  std::memset(s->bits, 100, 3);
  std::memset(d->bits, 200, 3);
  page_rect r = {0, 0, 1, 1};
  page_add_rect(s, &r, d, &r, 0);
  EXPECT_EQ(d->bits[0], 255);
}

// The source page is a mask and not a picture: its byte takes the role that alpha has in the alpha
// copy, with no level added. The mask must be 8-bit and the destination 24-bit; the last two calls
// check that other pairs draw nothing.
TEST_F(PixelOps, ColourThroughMask) {
  const uint32_t colour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  auto op = [&](page* s, const page_rect* sr, page* d, const page_rect* dr) {
    page_colour_through_mask(s, sr, d, dr, colour);
  };
  auto ref = [&](page* s, page* d, int sx, int sy, int dx, int dy) {
    int m = *px(s, sx, sy);
    // In channel order blue, green, red, which for this colour is the value read from its highest
    // used byte down to its lowest.
    const int c[3] = {0x33, 0x66, 0x99};
    if (m < 254)
      for (int k = 0; k < 3; ++k) {
        uint8_t& v = px(d, dx, dy)[k];
        v = m <= 1 ? uint8_t(c[k]) : uint8_t(((m + 1) * v + (256 - m) * c[k]) >> 8);
      }
    // The destination alpha changes even where the mask keeps the colour. Mask 254 takes an alpha
    // of 200 to (200 x 255) >> 8 = 199, while 255 leaves it at 200.
    if (d->alpha) {
      uint8_t& da = *px(d->alpha, dx, dy);
      da = uint8_t((da * (m + 1)) >> 8);
    }
  };
  check_two_page(true, false, op, ref, false, false, 31);
  check_two_page(true, false, op, ref, false, true, 32);
  check_two_page(
      true, true, op, [](page*, page*, int, int, int, int) {}, false, false, 33);
  check_two_page(
      false, false, op, [](page*, page*, int, int, int, int) {}, false, false, 34);
}

TEST_F(PixelOps, MulAndScreen8) {
  auto mul = [](page* s, page* d, int sx, int sy, int dx, int dy) {
    uint8_t& v = *px(d, dx, dy);
    // Source 255 is neutral and source 0 gives 0, through the same + 1 as in the 24-bit multiply.
    v = uint8_t((v * (*px(s, sx, sy) + 1)) >> 8);
  };
  auto scr = [](page* s, page* d, int sx, int sy, int dx, int dy) {
    uint8_t& v = *px(d, dx, dy);
    // The multiply applied to inverted values. Source 0 leaves v, since (255 - v) x 256 >> 8 is
    // 255 - v again, and source 255 gives 255, since 255 - v is below 256 and shifts to 0.
    v = uint8_t(255 - (((255 - v) * (256 - *px(s, sx, sy))) >> 8));
  };
  auto none = [](page*, page*, int, int, int, int) {};
  check_two_page(
      true, true,
      [](page* s, const page_rect* a, page* d, const page_rect* b) { page_mul_rect8(s, a, d, b); },
      mul);
  check_two_page(
      true, true,
      [](page* s, const page_rect* a, page* d, const page_rect* b) {
        page_screen_rect8(s, a, d, b);
      },
      scr);
  // Both operations need 8-bit pages on both sides. The multiply is tried with two 24-bit pages
  // and the screen with an 8-bit source on a 24-bit page; neither may change a byte.
  check_two_page(
      false, false,
      [](page* s, const page_rect* a, page* d, const page_rect* b) { page_mul_rect8(s, a, d, b); },
      none);
  check_two_page(
      true, false,
      [](page* s, const page_rect* a, page* d, const page_rect* b) {
        page_screen_rect8(s, a, d, b);
      },
      none);
}

// Checks mapping into an existing page, mapping into a new one, and the refusal of 24-bit pages
// for both.
TEST_F(PixelOps, MapTable) {
  std::mt19937 rng(41);
  uint8_t table[256];
  for (auto& t : table) t = uint8_t(rng());
  page* s = random_page(rng, 17, 9, true);
  page* d = random_page(rng, 11, 12, true);
  page* want = page_duplicate(d, 0);
  // The pages differ in both directions, 17 x 9 onto 11 x 12, so the mapped area is the common 11
  // x 9. Columns 11 to 16 of the source are dropped and rows 9 to 11 of the destination keep their
  // bytes.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) *px(want, x, y) = table[*px(s, x, y)];
  page_map_table(s, d, table);
  EXPECT_EQ(bytes_of(d), bytes_of(want));
  page* n = page_map_table_new(s, table);
  // Must be an ASSERT: the lines after it read through n, and going on with a null page would
  // crash the run.
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->keep, 0);
  EXPECT_EQ(n->palette[9].red, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(*px(n, x, y), table[*px(s, x, y)]);
  page* rgb = random_page(rng, 4, 4, false);
  auto before = bytes_of(rgb);
  page_map_table(s, rgb, table);
  EXPECT_EQ(bytes_of(rgb), before);
  // Where the first form leaves a 24-bit page alone, the form that makes a page answers with null,
  // so callers have to test the result.
  EXPECT_EQ(page_map_table_new(rgb, table), nullptr);
}

// Fills one copy and blends into another for each rectangle, then checks the bytes and the number
// of change announcements together.
TEST_F(PixelOps, FillAndBlendColourClipAndAnnounce) {
  // The vector is static because the watcher lambda captures nothing and can still name a variable
  // of static storage. It also outlives the test body, in which the watcher is not taken off
  // again.
  static std::vector<page_rect> announced;
  announced.clear();
  page_invalidate_watch([](page*, const page_rect* r) { announced.push_back(*r); });
  std::mt19937 rng(51);
  for (bool is8 : {false, true})
    for (const auto& rect : kRects)
      for (int b : {0, 1, 100, 256, 257}) {
        page* p = random_page(rng, 19, 13, is8);
        page* want = page_duplicate(p, 0);
        page* want2 = page_duplicate(p, 0);
        const uint32_t colour = 0x00A1B2C3;
        int n_in = 0;
        // The bounds reach just past the 19 x 13 page on each side, so huge rectangles cost few
        // steps, and the test inside drops the extra pixels. The end is summed in 64 bits, as
        // origin plus INT32_MAX may overflow an int.
        for (int64_t y = std::max<int64_t>(rect.y, -1);
             y < std::min<int64_t>(int64_t{rect.y} + rect.height, 20); ++y)
          for (int64_t x = std::max<int64_t>(rect.x, -1);
               x < std::min<int64_t>(int64_t{rect.x} + rect.width, 20); ++x) {
            if (x < 0 || y < 0 || x >= 19 || y >= 13) continue;
            ++n_in;
            uint8_t* w = px(want, int(x), int(y));
            uint8_t* w2 = px(want2, int(x), int(y));
            if (is8) {
              *w = 0xC3;
              // The whole colour is blended and the low byte kept.
              *w2 = uint8_t((b * int64_t{*w2} + (257 - b) * int64_t{0x00A1B2C3}) >> 8);
            } else {
              const int c[3] = {0xA1, 0xB2, 0xC3};
              for (int k = 0; k < 3; ++k) {
                w[k] = uint8_t(c[k]);
                // The weights add up to 257. So b = 0 gives the colour exactly, as 257 c >> 8 = c
                // for a byte, and both 256 and 257 keep the pixel.
                w2[k] = uint8_t((c[k] * (257 - b) + b * w2[k]) >> 8);
              }
            }
          }
        // Taken before the fill changes p, so the blend starts from the same pixels as want2.
        page* q = page_duplicate(p, 0);
        announced.clear();
        page_fill_rect(p, &rect, colour);
        page_blend_colour_rect(q, &rect, colour, b);
        ASSERT_EQ(bytes_of(p), bytes_of(want));
        ASSERT_EQ(bytes_of(q), bytes_of(want2));
        // One announcement is expected from the fill and one from the blend, and none when no
        // pixel lies on the page. The list is cleared just before the two calls, so nothing
        // announced while the pages were being made is counted.
        EXPECT_EQ(announced.size(), n_in ? 2u : 0u);
        page_free_unkept();
      }
}

TEST_F(PixelOps, StretchExamples) {
  struct Case {
    int sw, dw;
    std::vector<int> picks;
  } cases[] = {
      {2, 5, {0, 0, 0, 1, 1}}, {5, 2, {1, 3}}, {3, 3, {0, 1, 2}}, {1, 4, {0, 0, 0, 0}}, {4, 1, {2}},
  };
  for (const auto& c : cases) {
    page* s = page_new_grey(c.sw, 1, 0);
    // Each source column has its own value, so the byte found in the destination tells which
    // column was picked.
    for (int x = 0; x < c.sw; ++x) s->bits[x] = uint8_t(10 + x);
    page* d = page_new_grey(c.dw, 1, 0);
    page_rect sr = {0, 0, c.sw, 1}, dr = {0, 0, c.dw, 1};
    page_stretch_copy(s, &sr, d, &dr);
    for (int x = 0; x < c.dw; ++x)
      EXPECT_EQ(d->bits[x], 10 + c.picks[x]) << c.sw << "->" << c.dw << " at " << x;
    page_free_unkept();
  }
  // Rows follow the same stepping: 2 rows onto 5 and 5 rows onto 2.
  for (auto [sh, dh, picks] : std::vector<std::tuple<int, int, std::vector<int>>>{
           {2, 5, {0, 0, 0, 1, 1}}, {5, 2, {1, 3}}}) {
    page* s = page_new_grey(1, sh, 0);
    // Rows get values from 50 up, apart from the column values above, and px is used because a row
    // may be longer in memory than its one pixel.
    for (int y = 0; y < sh; ++y) *px(s, 0, y) = uint8_t(50 + y);
    page* d = page_new_grey(1, dh, 0);
    page_rect sr = {0, 0, 1, sh}, dr = {0, 0, 1, dh};
    page_stretch_copy(s, &sr, d, &dr);
    for (int y = 0; y < dh; ++y) EXPECT_EQ(*px(d, 0, y), 50 + picks[y]);
    page_free_unkept();
  }
}

// Covers stretching from a palette page to 24 bits, rectangles that hang over either page, and the
// refusal to draw 24-bit pixels on an 8-bit page.
TEST_F(PixelOps, StretchDepthsAndClipping) {
  std::mt19937 rng(61);
  // Doubling through the palette: every source pixel becomes a 2 x 2 block.
  page* s = random_page(rng, 6, 4, true);
  page* d = random_page(rng, 12, 8, false);
  page_rect sr = {0, 0, 6, 4}, dr = {0, 0, 12, 8};
  page_stretch_copy(s, &sr, d, &dr);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(px(d, x, y)[k], chan(s, x / 2, y / 2, k));
  // A destination hanging off the left and top edge shows the matching part of the picture.
  page* d2 = page_new_rgb(12, 8, 0);
  // Eight columns and six rows stay visible. Clipping must not restart the picture: destination
  // column 0 is column 4 of the full rectangle and shows source column 4 / 2 = 2.
  page_rect dr2 = {-4, -2, 12, 8};
  page_stretch_copy(s, &sr, d2, &dr2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(px(d2, x, y)[k], chan(s, (x + 4) / 2, (y + 2) / 2, k)) << x << "," << y;
  // A source hanging off its page keeps the proportion.
  page* d3 = page_new_rgb(12, 8, 0);
  // Six source columns go onto twelve, a factor of 2 that has to stay when two of them are off the
  // page. Those two leave destination columns 0 to 3 at their initial 0, and source columns 0 to 3
  // fill columns 4 to 11.
  page_rect sr3 = {-2, 0, 6, 4};
  page_stretch_copy(s, &sr3, d3, &dr);
  for (int x = 0; x < 8; ++x) ASSERT_EQ(px(d3, x + 4, 0)[0], chan(s, x / 2, 0, 0));
  for (int x = 0; x < 4; ++x) ASSERT_EQ(px(d3, x, 0)[0], 0);
  // 24 to 8 does nothing; nothing is written outside the pages whatever the rectangles.
  page* g = random_page(rng, 5, 5, true);
  page* rgb = random_page(rng, 5, 5, false);
  auto before = bytes_of(g);
  page_rect r = {0, 0, 5, 5};
  page_stretch_copy(rgb, &r, g, &r);
  EXPECT_EQ(bytes_of(g), before);
  for (const auto& a : kRects)
    for (const auto& b : kRects) {
      page* x = page_new_rgb(7, 5, 0);
      // No pixels are compared in this loop; what it exercises is that every pair of rectangles,
      // including empty and huge ones, can be handled on a 7 x 5 page.
      page_stretch_copy(s, &a, x, &b);
      // Destroys just this page, because s is still the source for the remaining pairs and has to
      // stay alive.
      page_destroy(x, 1);
    }
}

// Rebuilds the rotated copy pixel by pixel: for each destination pixel it computes the source
// position in 16.16 fixed point and takes the pixel found there, for the picture and for the alpha
// page. The cases avoid a whole turn with two positive zooms, which is drawn another way.
TEST_F(PixelOps, RotateZoomGeneralPathAgainstTheFormula) {
  std::mt19937 rng(71);
  struct Case {
    double angle, zx, zy;
    page_rect s, d;
  } cases[] = {
      {30, 1, 1, {0, 0, 19, 13}, {0, 0, 23, 16}},
      {-45, 1.5, 0.7, {2, 1, 15, 10}, {-3, 2, 30, 20}},
      {90, -1, 1, {0, 0, 19, 13}, {0, 0, 23, 16}},
      {180, 0.25, 0.25, {-5, -5, 30, 30}, {4, 4, 10, 10}},
      {0, -1, 1, {0, 0, 19, 13}, {2, 1, 19, 13}},
      {0, 1, -2, {3, 2, 10, 8}, {0, 0, 23, 16}},
      {12.5, 0.003, 0.003, {0, 0, 19, 13}, {0, 0, 23, 16}},
  };
  for (bool src8 : {false, true})
    for (bool dst8 : {false, true}) {
      // The pair 24-bit onto 8-bit draws nothing and so has no walk to compare.
      if (!src8 && dst8) continue;
      for (const auto& c : cases) {
        page* s = random_page(rng, 19, 13, src8);
        page* d = random_page(rng, 23, 16, dst8);
        s->alpha = random_page(rng, 19, 13, true);
        d->alpha = random_page(rng, 23, 16, true);
        page* want = page_duplicate(d, 0);
        page* want_a = page_duplicate(d->alpha, 0);
        // Reference: the fixed-point walk written out per pixel.
        page_rect sc = c.s, dc = c.d;
        // The clip result 0 means that something is left. The clipped copies limit the walk, while
        // c.s and c.d keep the original rectangles for the centres.
        ASSERT_EQ(page_clip_rect(s, &sc), 0);
        ASSERT_EQ(page_clip_rect(d, &dc), 0);
        double th = -c.angle * 0.017453292519444445;
        double C = std::cos(th) * 65536, S = std::sin(th) * 65536;
        // These are the source steps: hx and hy for one destination column, vx and vy for one row.
        // Zoom divides, so zoom 0.25 steps four source pixels at a time, and at angle 0 a zoom of
        // -1 gives hx = -65536, one column backwards. The conversion to int64_t truncates toward
        // zero, which decides borderline pixels.
        int64_t hx = int64_t(C / c.zx), hy = int64_t(S / c.zy), vx = int64_t(-S / c.zx),
                vy = int64_t(C / c.zy);
        // The centres come from the unclipped rectangles, otherwise clipping would shift the
        // picture. For the source {-5, -5, 30, 30} the centre is 10, 10, whereas the clipped 19 x
        // 13 area would give 9, 6.
        int64_t cx = c.s.x + c.s.width / 2, cy = c.s.y + c.s.height / 2;
        int64_t ex = c.d.x + c.d.width / 2, ey = c.d.y + c.d.height / 2;
        for (int i = 0; i < dc.height; ++i) {
          bool in_run = false;
          for (int j = 0; j < dc.width; ++j) {
            // Position of destination pixel (dc.x + j, dc.y + i), measured from the centres: the
            // pixel at (ex, ey) maps exactly to (cx, cy). Each pixel is computed afresh here
            // instead of by adding steps.
            int64_t X = cx * 65536 - hx * (ex - dc.x) - vx * (ey - dc.y) + i * vx + j * hx;
            int64_t Y = cy * 65536 - hy * (ex - dc.x) - vy * (ey - dc.y) + i * vy + j * hy;
            bool inside = X >= (int64_t{sc.x} << 16) && X < (int64_t{sc.x + sc.width} << 16) &&
                          Y >= (int64_t{sc.y} << 16) && Y < (int64_t{sc.y + sc.height} << 16);
            if (!inside) {
              // A straight line crosses a rectangle in one unbroken stretch, so once the row has
              // been inside and leaves, no later pixel can be inside again.
              if (in_run) break;
              continue;
            }
            in_run = true;
            int sx = int(X >> 16), sy = int(Y >> 16), x = dc.x + j, y = dc.y + i;
            if (dst8)
              *px(want, x, y) = *px(s, sx, sy);
            else
              for (int k = 0; k < 3; ++k) px(want, x, y)[k] = uint8_t(chan(s, sx, sy, k));
            *px(want_a, x, y) = *px(s->alpha, sx, sy);
          }
        }
        page_rotate_zoom_copy(s, &c.s, d, &c.d, c.angle, c.zx, c.zy);
        ASSERT_EQ(bytes_of(d), bytes_of(want)) << c.angle << " " << c.zx << " " << c.zy;
        ASSERT_EQ(bytes_of(d->alpha), bytes_of(want_a));
        page_free_unkept();
      }
    }
}

// A whole turn with positive zooms does not use the walk of the previous test. At zoom 1 it is a
// centred copy, at other positive zooms the scaler; a negative zoom still goes through the walk,
// even at angle 0.
TEST_F(PixelOps, RotateWholeTurnsAndMirrors) {
  std::mt19937 rng(81);
  page* s = random_page(rng, 7, 5, false);
  // 360 degrees at zoom 1: the source centred in the destination rectangle, with a cleared
  // destination alpha when the source has none.
  page* d = random_page(rng, 12, 10, false);
  d->alpha = random_page(rng, 12, 10, true);
  page* want = page_duplicate(d, 0);
  page_rect sr = {0, 0, 7, 5}, dr = {1, 1, 10, 8};
  // The centring rounds up: (10 - 7 + 1) / 2 = 2 and (8 - 5 + 1) / 2 = 2, so the copy starts at
  // (3, 3). The sizes are left at 0 here and get their values from page_clip_copy on the next
  // line.
  page_rect cs = sr, cd = {1 + (10 - 7 + 1) / 2, 1 + (8 - 5 + 1) / 2, 0, 0};
  ASSERT_EQ(page_clip_copy(s, &cs, want, &cd), 0);
  page_copy_rect(s, &cs, want, &cd);
  page_rotate_zoom_copy(s, &sr, d, &dr, 360.0, 1.0, 1.0);
  EXPECT_EQ(bytes_of(d), bytes_of(want));
  // The alpha is cleared over the whole destination rectangle, including the border around the
  // centred picture where no colour is drawn.
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 11; ++x) ASSERT_EQ(*px(d->alpha, x, y), 0);
  // Angle 0, zoom (-1, 1): a horizontal mirror.
  page* m = page_new_rgb(7, 5, 0);
  page_rect all = {0, 0, 7, 5};
  // Both centres are column 7 / 2 = 3, so destination column x reads source column 3 - (x - 3) = 6
  // - x. An odd width makes this an exact mirror.
  page_rotate_zoom_copy(s, &all, m, &all, 0.0, -1.0, 1.0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(px(m, x, y)[k], px(s, 6 - x, y)[k]) << x << "," << y;
  // Positive zooms at a whole turn are the bilinear scaler's, for the picture and its alpha page.
  s->alpha = random_page(rng, 7, 5, true);
  page* z = random_page(rng, 14, 10, false);
  z->alpha = random_page(rng, 14, 10, true);
  page* zwant = page_duplicate(z, 0);
  zwant->alpha = page_duplicate(z->alpha, 0);
  page_rect zr = {0, 0, 14, 10};
  // Kept to show that the call draws something. Equality with the scaler's result alone would also
  // hold if neither of them touched the page.
  const auto z_before = bytes_of(z), za_before = bytes_of(z->alpha);
  page_rotate_zoom_copy(s, &all, z, &zr, 720.0, 2.0, 2.0);
  // The picture and its alpha page are scaled by two separate calls with the same rectangles and
  // zooms.
  HQGrpModifyCopy(s, &all, zwant, &zr, 2.0, 2.0);
  HQGrpModifyCopy(s->alpha, &all, zwant->alpha, &zr, 2.0, 2.0);
  EXPECT_NE(bytes_of(z), z_before);
  EXPECT_NE(bytes_of(z->alpha), za_before);
  EXPECT_EQ(bytes_of(z), bytes_of(zwant));
  EXPECT_EQ(bytes_of(z->alpha), bytes_of(zwant->alpha));
  // Too small zooms and 24 to 8 draw nothing.
  page* g = page_new_grey(7, 5, 0);
  auto before = bytes_of(g);
  page_rotate_zoom_copy(s, &all, g, &all, 10.0, 1.0, 1.0);
  page_rotate_zoom_copy(s, &all, m, &all, 10.0, 0.002, 1.0);
  EXPECT_EQ(bytes_of(g), before);
}

// Compares all 256 mode bytes, with and without alpha pages, against a reference that spells out
// the branches. Most of the numbers worked out earlier use a single mode each; here random
// selector pages mix the modes within one copy.
TEST_F(PixelOps, FuchidoriModes) {
  std::mt19937 rng(91);
  uint32_t table[256];
  // Every mode byte appears, with random colours.
  for (int i = 0; i < 256; ++i) table[i] = uint32_t(i) << 24 | (rng() & 0xFFFFFF);
  for (bool alphas : {false, true}) {
    std::mt19937 r2(alphas ? 1 : 2);
    for (const auto& sr : kRects)
      for (const auto& dp : kPoints) {
        page* s = random_page(r2, 19, 13, false);
        page* d = random_page(r2, 23, 16, false);
        // The selector page has the source's size and is read at source coordinates, not at
        // destination ones.
        page* t = random_page(r2, 19, 13, true);
        if (alphas) {
          s->alpha = random_page(r2, 19, 13, true);
          d->alpha = random_page(r2, 23, 16, true);
        }
        page* want = page_duplicate(d, 0);
        page* want_a = alphas ? page_duplicate(d->alpha, 0) : nullptr;
        page_rect dr = {dp.x, dp.y, sr.width, sr.height};
        ref_each(s, sr, d, dr, [&](int sx, int sy, int dx, int dy) {
          uint32_t e = table[*px(t, sx, sy)];
          // The mode byte splits into a two-bit group G, a two-bit operation O and a four-bit
          // strength N. For 0x65 that is G = 1, O = 2, N = 5.
          int M = int(e >> 24), G = M >> 6, O = (M >> 4) & 3, N = M & 15;
          const int c[3] = {int(e >> 16 & 255), int(e >> 8 & 255), int(e & 255)};
          // Combinations without a branch leave the pixel as it is: G = 0 with O = 3, G = 1 with O
          // = 0 or 3, and all of G = 3. The first branch agrees with the mix at N = 0, where 15 s
          // / 15 = s.
          for (int k = 0; k < 3; ++k) {
            uint8_t& v = px(want, dx, dy)[k];
            int sv = px(s, sx, sy)[k];
            if (M == 0)
              v = uint8_t(sv);
            else if (G == 0 && O == 0)
              v = uint8_t((N * v + (15 - N) * sv) / 15);
            else if (G == 0 && O == 1)
              v = uint8_t(std::min(255, sv + c[k]));
            else if (G == 0 && O == 2)
              v = uint8_t(std::max(0, sv - c[k]));
            else if (G == 1 && O == 1)
              v = uint8_t(std::min(255, v + c[k]));
            else if (G == 1 && O == 2)
              v = uint8_t(std::max(0, v - c[k]));
            else if (G == 2)
              v = uint8_t(c[k]);
          }
          if (alphas) {
            uint8_t& da = *px(want_a, dx, dy);
            // Modes that take their colour from the source take its alpha too, and G = 1 and G = 3
            // leave the alpha alone. Of the painting modes, 128 multiplies both alphas, and the
            // others take the smallest of both and N x 17, which spreads 0..15 over 0..255.
            int sa = *px(s->alpha, sx, sy);
            if (M == 0 || (G == 0 && O <= 2))
              da = uint8_t(sa);
            else if (M == 128)
              da = uint8_t((da * sa) >> 8);
            else if (M >= 129 && M <= 191)
              da = uint8_t(std::min({int(da), sa, N * 17}));
          }
        });
        // The argument order differs from the other operations: both pictures first, then the
        // selector page, then the two rectangles.
        page_fuchidori_copy(s, d, t, &sr, &dr, table);
        ASSERT_EQ(bytes_of(d), bytes_of(want));
        if (alphas) {
          ASSERT_EQ(bytes_of(d->alpha), bytes_of(want_a));
        }
        page_free_unkept();
      }
  }
  // Two known cases: 0x0F keeps the destination, 0x80 with red paints red.
  page* s = page_new_rgb(1, 1, 0);
  page* d = page_new_rgb(1, 1, 0);
  page* t = page_new_grey(1, 1, 0);
  std::memset(s->bits, 10, 3);
  std::memset(d->bits, 200, 3);
  uint32_t tab[256] = {};
  // N is 15 here, so the mix is (15 x 200 + 0 x 10) / 15 = 200.
  tab[0] = 0x0F000000;
  page_rect r = {0, 0, 1, 1};
  page_fuchidori_copy(s, d, t, &r, &r, tab);
  EXPECT_EQ(d->bits[0], 200);
  // The colour's low byte is red, so the paint lands in channel 2 and blue becomes 0.
  tab[0] = 0x800000FF;
  page_fuchidori_copy(s, d, t, &r, &r, tab);
  EXPECT_EQ(d->bits[0], 0);
  EXPECT_EQ(d->bits[2], 255);
  // A table page smaller than the source is never read past its edges.
  page* big = page_new_rgb(8, 8, 0);
  page* dst = page_new_rgb(8, 8, 0);
  page* small = page_new_grey(3, 3, 0);
  page_rect all = {0, 0, 8, 8};
  tab[0] = 0x80FFFFFF;
  // The 3 x 3 selector limits the drawing although both pictures are 8 x 8: pixel (2, 2) is its
  // last one and turns white, and (3, 3) keeps the 0 of the new page.
  page_fuchidori_copy(big, dst, small, &all, &all, tab);
  EXPECT_EQ(px(dst, 2, 2)[0], 255);
  EXPECT_EQ(px(dst, 3, 3)[0], 0);
}

TEST_F(PixelOps, MosaicCellsFromTheRuntimeGenerator) {
  std::mt19937 rng(101);
  struct Case {
    page_rect s;
    int dx, dy, cell;
  } cases[] = {
      {{0, 0, 19, 13}, 0, 0, 4}, {{2, 1, 10, 9}, 5, 3, 3}, {{-3, -2, 30, 30}, 0, 0, 5},
      {{0, 0, 7, 7}, 20, 12, 2}, {{1, 1, 9, 8}, 0, 0, 0},  {{0, 0, 19, 13}, 0, 0, 100},
  };
  for (const auto& c : cases) {
    page* s = random_page(rng, 19, 13, false);
    page* d = random_page(rng, 23, 16, false);
    page* want = page_duplicate(d, 0);
    page_rect sr = c.s, dr = {c.dx, c.dy, 0, 0};
    // Fills in the size of dr, which is set up with 0 x 0, and trims both rectangles together.
    // Everything below relies on the two having the same size.
    ASSERT_EQ(page_clip_copy(s, &sr, d, &dr), 0);
    // Reference: the cell grid walked row by row, three samples each (row, column) x 3.
    rand_seed(1234);
    // A cell size of 0 counts as 1, which also keeps the remainder and the loop steps valid.
    int n = std::max(1, c.cell);
    // Half of the remainder is placed before the first full cell, so partial cells appear at both
    // ends. For 19 columns and n = 4 the grid starts at 1 - 4 = -3, giving widths 1, 4, 4, 4, 4
    // and 2. With n = 100 the 19 x 13 area still splits into four cells.
    for (int gy = dr.y + (dr.height % n) / 2 - n; gy < dr.y + dr.height; gy += n)
      for (int gx = dr.x + (dr.width % n) / 2 - n; gx < dr.x + dr.width; gx += n) {
        int oy = std::max(gy, dr.y), ox = std::max(gx, dr.x);
        int rows = std::min(gy + n, dr.y + dr.height) - oy,
            cols = std::min(gx + n, dr.x + dr.width) - ox;
        // Empty cells are skipped before any random number is drawn. Drawing for them would shift
        // the sequence and change every cell that follows.
        if (rows <= 0 || cols <= 0) continue;
        int sum[3] = {};
        for (int k = 0; k < 3; ++k) {
          // The row is drawn before the column, in separate statements, because the generator's
          // order is part of the expected result and C++ does not fix the order of two calls
          // within one argument list.
          int r = rand_next() % rows;
          int col = rand_next() % cols;
          for (int ch = 0; ch < 3; ++ch)
            sum[ch] += px(s, sr.x + ox - dr.x + col, sr.y + oy - dr.y + r)[ch];
        }
        for (int y = oy; y < oy + rows; ++y)
          for (int x = ox; x < ox + cols; ++x)
            for (int ch = 0; ch < 3; ++ch) px(want, x, y)[ch] = uint8_t(sum[ch] / 3);
      }
    // The generator is seeded again with the same value, so the operation sees the very sequence
    // the reference used.
    rand_seed(1234);
    page_rect dp = {c.dx, c.dy, 0, 0};
    page_mosaic(s, &c.s, d, &dp, c.cell);
    ASSERT_EQ(bytes_of(d), bytes_of(want)) << c.cell;
    page_free_unkept();
  }
  page* g = random_page(rng, 5, 5, true);
  page* rgb = random_page(rng, 5, 5, false);
  auto before = bytes_of(g);
  page_rect r = {0, 0, 5, 5};
  page_mosaic(rgb, &r, g, &r, 2);
  EXPECT_EQ(bytes_of(g), before);
}

// Checks all 64 pairs of widths with randomly chosen heights at three depth combinations. The
// rectangles start away from the page corner and fit on both pages, so clipping plays no part and
// any byte changed outside them shows.
TEST_F(PixelOps, StretchMatchesTheClosedFormOfTheErrorStepping) {
  // The stepping picks, for destination index i out of n_dst from n_src: enlarging,
  // floor(i n_src / n_dst); shrinking (or equal), floor((i n_src + n_src / 2) / n_dst).
  auto pick = [](int i, int ns, int nd) { return ns < nd ? i * ns / nd : (i * ns + ns / 2) / nd; };
  std::mt19937 rng(111);
  const int sizes[] = {1, 2, 3, 5, 7, 8, 13, 20};
  struct Depth {
    bool s8, d8;
  } depths[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& dep : depths)
    for (int sw : sizes)
      for (int dw : sizes) {
        // The 8 has to match the number of entries in sizes.
        const int sh = sizes[rng() % 8], dh = sizes[rng() % 8];
        page* s = random_page(rng, 24, 24, dep.s8);
        page* d = random_page(rng, 26, 26, dep.d8);
        page* want = page_duplicate(d, 0);
        const page_rect sr = {3, 2, sw, sh}, dr = {4, 5, dw, dh};
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            // Columns and rows use the same rule independently. Shrinking 5 to 3 picks (0 + 2) / 3
            // = 0, (5 + 2) / 3 = 2 and (10 + 2) / 3 = 4, so the samples are spread evenly rather
            // than starting at the left of each group.
            const int sx = sr.x + pick(x, sw, dw), sy = sr.y + pick(y, sh, dh);
            if (dep.d8)
              *px(want, dr.x + x, dr.y + y) = *px(s, sx, sy);
            else
              for (int k = 0; k < 3; ++k)
                px(want, dr.x + x, dr.y + y)[k] = uint8_t(chan(s, sx, sy, k));
          }
        page_stretch_copy(s, &sr, d, &dr);
        ASSERT_EQ(bytes_of(d), bytes_of(want))
            << sw << "x" << sh << " -> " << dw << "x" << dh << " " << dep.s8 << dep.d8;
        page_free_unkept();
      }
}

TEST_F(PixelOps, RotateWholeTurnIsDecidedOnThousandthsOfADegree) {
  // 6 columns centred in 9: the centred copy starts at column (9 - 6 + 1) / 2 = 2, while the
  // general walk (centre onto centre) would start at 4 - 3 = 1, so the two paths differ.
  std::mt19937 rng(121);
  page* s = random_page(rng, 6, 4, false);
  const page_rect sr = {0, 0, 6, 4}, dr = {0, 0, 9, 4};
  // In thousandths these are 360000.4, -720000 and 0.9. Cut to whole numbers they become 360000,
  // -720000 and 0, all multiples of 360000, so each must take the centred copy.
  for (double angle : {360.0004, -720.0, 0.0009}) {
    page* d = random_page(rng, 9, 4, false);
    page* want = page_duplicate(d, 0);
    // Six columns of three bytes make 18. No row offset is needed, as (4 - 4 + 1) / 2 = 0.
    for (int y = 0; y < 4; ++y) std::memcpy(px(want, 2, y), px(s, 0, y), 18);
    page_rotate_zoom_copy(s, &sr, d, &dr, angle, 1.0, 1.0);
    EXPECT_EQ(bytes_of(d), bytes_of(want)) << angle;
    // The pages are destroyed one at a time because s is used again by the next angle and after
    // the loop.
    page_destroy(d, 1);
    page_destroy(want, 1);
  }
  // 359.9996 truncates to 359999 thousandths: not a whole turn, the general walk draws it.
  // Its first source column lands on column 1, where the centred copy writes nothing.
  page* d = random_page(rng, 9, 4, false);
  page* before = page_duplicate(d, 0);
  page_rotate_zoom_copy(s, &sr, d, &dr, 359.9996, 1.0, 1.0);
  EXPECT_EQ(0, std::memcmp(px(d, 1, 0), px(s, 0, 0), 3));
  // Column 0 would map to source column 0 - 4 + 3 = -1, outside the picture, so it keeps its old
  // pixel. Together with the line above this fixes the start at column 1.
  EXPECT_EQ(0, std::memcmp(px(d, 0, 0), px(before, 0, 0), 3));
}

namespace {

// The tone operations' formulas per channel (d the byte, c the colour's channel).
int mul_ref(int d, int c) { return ((c + 1) * d) >> 8; }
// For bytes from 128 up the sum lies within 257..511, so the remainder by 256 simply takes off
// 256. With d = 200 and c = 100: 20000 / 255 = 78, 200 + 100 - 78 = 222, 2 x 222 + 1 = 445, and
// 445 - 256 = 189.
int overlay_ref(int d, int c) {
  return d < 128 ? 2 * d * c / 255 : (2 * (d + c - d * c / 255) + 1) % 256;
}

}  // namespace

// First checks the two colour operations over a full value grid, then inversion and sepia with the
// usual rectangles, and last the special treatment of 8-bit pages by sepia.
TEST_F(PixelOps, ToneOperationsClipAndFollowTheirFormulas) {
  // Every byte against every colour channel, through a 256 x 256 page filled with its column.
  page* grid = page_new_rgb(256, 256, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) px(grid, x, y)[0] = px(grid, x, y)[1] = px(grid, x, y)[2] = x;
  page* m = page_duplicate(grid, 0);
  page* o = page_duplicate(grid, 0);
  for (int y = 0; y < 256; ++y) {
    const page_rect row{0, y, 256, 1};
    // Red is y and green 255 - y, so each of them meets every pixel value with every colour value;
    // blue runs over 0..127. The three differ on almost every row, so swapped channels are
    // noticed.
    const uint32_t colour = uint32_t(y) | uint32_t(255 - y) << 8 | uint32_t(y / 2) << 16;
    page_mul_colour_rect(m, &row, colour);
    page_overlay_colour_rect(o, &row, colour);
    const int c[3] = {y / 2, 255 - y, y};  // blue, green, red
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(px(m, x, y)[k], mul_ref(x, c[k])) << x << " " << y;
        ASSERT_EQ(px(o, x, y)[k], overlay_ref(x, c[k])) << x << " " << y;
        // The closed form that holds for the values that occur.
        if (x >= 128) {
          ASSERT_EQ(overlay_ref(x, c[k]), 2 * x + 2 * c[k] - 2 * (x * c[k] / 255) - 255);
        }
      }
  }
  // Rectangles anywhere: only the clipped part changes, and 8-bit pages never.
  std::mt19937 rng(77);
  for (const auto& rect : kRects) {
    page* p = random_page(rng, 19, 13, false);
    page* inv = page_duplicate(p, 0);
    page* sep = page_duplicate(p, 0);
    page* want_inv = page_duplicate(p, 0);
    page* want_sep = page_duplicate(p, 0);
    // The clipped copy drives the reference, while the operations receive the original rect and
    // have to clip it themselves.
    page_rect r = rect;
    if (!page_clip_rect(p, &r)) {
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
          uint8_t* w = px(want_inv, x, y);
          for (int k = 0; k < 3; ++k) w[k] = uint8_t(255 - w[k]);
          uint8_t* s = px(want_sep, x, y);
          // The brightness is taken before any channel is overwritten, with weights 1, 4 and 2 for
          // blue, green and red. Moving it into the loop would mix toned values in. It ranges from
          // 1 for black to 7 x 255 + 1 = 1786 for white.
          const int wgt = s[0] + 4 * s[1] + 2 * s[2] + 1, a = 2049 - wgt;
          const int dark[3] = {0x10, 0x20, 0x30}, light[3] = {0xD0, 0xE0, 0xF0};  // b, g, r
          for (int k = 0; k < 3; ++k) {
            // The weights a and wgt add up to 2049, so black gives the dark colour: (2048 x 0x10 +
            // 1 x 0xD0) >> 11 = 0x10. White stays short of the light one: red is (263 x 0x30 +
            // 1786 x 0xF0) >> 11 = 215, not 240.
            const int toned = (a * dark[k] + wgt * light[k]) >> 11;
            // The strength 40 passed below appears as 40 + 1 = 41 for the old pixel and 256 - 40 =
            // 216 for the toned one, the same weighting as in the row blends.
            s[k] = uint8_t((41 * s[k] + (257 - 41) * toned) / 256);
          }
        }
    }
    page_invert_rect(inv, &rect);
    page_sepia_rect(sep, &rect, 0x00102030, 0x00D0E0F0, true, 40);
    ASSERT_EQ(bytes_of(inv), bytes_of(want_inv));
    ASSERT_EQ(bytes_of(sep), bytes_of(want_sep));
    // Sepia is left out of this 8-bit check on purpose of its different rule: it works on the
    // palette, as tested after the loop.
    page* g = random_page(rng, 7, 5, true);
    const std::vector<uint8_t> before = bytes_of(g);
    page_mul_colour_rect(g, &rect, 0x123456);
    page_overlay_colour_rect(g, &rect, 0x123456);
    page_invert_rect(g, &rect);
    EXPECT_EQ(bytes_of(g), before);
    page_free_unkept();
  }
  // An 8-bit page tones its palette, whatever the rectangle, and no pixel.
  page* g = random_page(rng, 4, 4, true);
  const std::vector<uint8_t> pixels = bytes_of(g);
  // Copied by value before the call, because the expected tone has to be computed from the entry
  // as it was.
  const page_rgbquad e = g->palette[9];
  page_rect tiny{1, 1, 1, 1};
  page_sepia_rect(g, &tiny, 0, 0x00FFFFFF, false, 0);
  const int wgt = e.blue + 4 * e.green + 2 * e.red + 1;
  // With a black dark colour the first product drops out, and white gives each channel wgt x 255
  // >> 11, so red and blue must come out equal.
  EXPECT_EQ(g->palette[9].red, (wgt * 255) >> 11);
  EXPECT_EQ(g->palette[9].blue, (wgt * 255) >> 11);
  EXPECT_EQ(bytes_of(g), pixels);
}

// The bilinear scaler against a per-pixel reference written here from its formulas, a few pixels
// worked out by hand, the split over workers, and bad input.
#include "graphics/scaler.h"

#include <cmath>
#include <limits>
#include <string>

#include "gfx_test_util.h"
#include "graphics/scaler_testing.h"
#include "host/headless/system_testing.h"

using namespace gfxtest;

namespace {

// The scaler one pixel at a time, its loops written out as stated: centres, clipping, the left
// advance and right trim one step at a time, then per pixel the horizontal interpolation of both
// source rows and the vertical blend.
void reference(page* src, page_rect sr, page* dst, page_rect dr, double zx, double zy) {
  if (src->is_8bit != dst->is_8bit) return;
  if (!(zx > 0) || !(zy > 0) || std::isinf(zx) || std::isinf(zy)) return;
  const int64_t cx = int64_t{sr.x} + sr.width / 2, cy = int64_t{sr.y} + sr.height / 2;
  const int64_t ex = int64_t{dr.x} + dr.width / 2, ey = int64_t{dr.y} + dr.height / 2;
  auto clip = [](const page* p, page_rect r, int64_t* x, int64_t* y, int64_t* w, int64_t* h) {
    *x = r.x, *y = r.y, *w = r.width, *h = r.height;
    if (*x < 0) {
      *w += *x;
      *x = 0;
    }
    if (*y < 0) {
      *h += *y;
      *y = 0;
    }
    if (*x + *w > p->width) *w = p->width - *x;
    if (*y + *h > p->height) *h = p->height - *y;
    return *w > 0 && *h > 0;
  };
  int64_t sx0, sy0, sw0, sh0, x0, y0, w, h;
  if (!clip(src, sr, &sx0, &sy0, &sw0, &sh0) || !clip(dst, dr, &x0, &y0, &w, &h)) return;
  const int64_t Fx = int64_t(std::trunc(16384 / zx)), Fy = int64_t(std::trunc(16384 / zy));
  int64_t X0 = cx * 16384 + Fx / 2 - Fx * (ex - x0) - 8192;
  while (X0 < sx0 * 16384) {
    x0 += 1, w -= 1, X0 += Fx;
    if (w == 0) return;
  }
  while (w > 0 && X0 + Fx * (w - 1) >= (sx0 + sw0) * 16384 - 16384) w -= 1;
  int64_t Y0 = cy * 16384 + Fy / 2 - Fy * (ey - y0) - 8192;
  while (Y0 < sy0 * 16384) {
    y0 += 1, h -= 1, Y0 += Fy;
    if (h == 0) return;
  }
  while (h > 0 && Y0 + Fy * (h - 1) >= (sy0 + sh0) * 16384 - 16384) h -= 1;
  const int bpp = src->is_8bit ? 1 : 3;
  for (int64_t i = 0; i < h; ++i) {
    const int64_t Y = Y0 + i * Fy, y = Y >> 14, v = (Y >> 6) & 255;
    for (int64_t j = 0; j < w; ++j) {
      const int64_t X = X0 + j * Fx, x = X >> 14, f = X & 16383;
      for (int k = 0; k < bpp; ++k) {
        auto at = [&](int64_t px_, int64_t py) { return int64_t{px(src, int(px_), int(py))[k]}; };
        const int64_t upper = (at(x, y) * (16384 - f) + at(x + 1, y) * f) >> 14;
        const int64_t lower = (at(x, y + 1) * (16384 - f) + at(x + 1, y + 1) * f) >> 14;
        px(dst, int(x0 + j), int(y0 + i))[k] = uint8_t(((v + 1) * lower + (256 - v) * upper) >> 8);
      }
    }
  }
}

const hq_options kRuns[] = {{1, false}, {1, true}, {2, true}, {3, false},
                            {4, true},  {7, true}, {8, true}, {8, false}};

class Scaler : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    debug_lines().clear();
    host::set_debug_output([](const char* t) { debug_lines().push_back(t); });
  }
  static std::vector<std::string>& debug_lines() {
    static std::vector<std::string> v;
    return v;
  }
};

// Every run (1 to 8 processors, vector code on and off) gives the reference's bytes, padding
// and untouched pixels included.
void expect_like_reference(page* src, const page_rect& sr, page* dst_template, const page_rect& dr,
                           double zx, double zy, bool draws, const std::string& what) {
  page* want = page_duplicate(dst_template, 0);
  reference(src, sr, want, dr, zx, zy);
  ASSERT_EQ(bytes_of(want) != bytes_of(dst_template), draws) << what;
  for (const hq_options& o : kRuns) {
    page* got = page_duplicate(dst_template, 0);
    hq_modify_copy_with(src, &sr, got, &dr, zx, zy, o);
    ASSERT_EQ(bytes_of(got), bytes_of(want))
        << what << " processors " << o.processors << " simd " << o.simd;
    page_destroy(got, 1);
  }
  page_destroy(want, 1);
}

TEST_F(Scaler, MatchesTheFormulaOverZoomsRectanglesAndDepths) {
  std::mt19937 rng(5);
  struct Case {
    double zx, zy;
    page_rect s, d;
    bool draws = true;
  } cases[] = {
      {1, 1, {0, 0, 37, 29}, {0, 0, 37, 29}},
      {2, 2, {0, 0, 37, 29}, {0, 0, 74, 58}},
      {0.5, 0.5, {3, 2, 30, 25}, {1, 1, 20, 15}},
      {1.5, 1.5, {0, 0, 37, 29}, {-7, -5, 90, 70}},
      {0.37, 2.9, {5, 5, 30, 20}, {0, 0, 71, 64}},
      {3.7, 0.41, {-6, -4, 50, 40}, {2, 3, 66, 60}},
      {1, 1.7, {0, 0, 37, 29}, {10, 0, 60, 64}},
      {1.3, 1, {4, 1, 25, 25}, {0, 0, 71, 64}},
      {0.99999999, 1.00000001, {0, 0, 37, 29}, {0, 0, 71, 64}},
      {1.0 / 3, 1.0 / 3, {0, 0, 37, 29}, {0, 0, 71, 64}},
      {7, 7, {30, 20, 10, 10}, {0, 0, 71, 64}},
      {20000, 1e300, {0, 0, 37, 29}, {0, 0, 71, 64}},       // steps of 0: every sample at one place
      {2, 2, {30, 20, 20, 20}, {60, 50, 20, 20}},           // both rectangles past the far edges
      {2, 2, {-100, -100, 20, 20}, {0, 0, 71, 64}, false},  // source off the page
      {2, 2, {0, 0, 37, 29}, {80, 0, 10, 10}, false},       // destination off the page
      {2, 2, {0, 0, -37, 29}, {0, 0, 71, 64}, false},       // negative size
      {2, 2, {0, 0, 37, 29}, {0, 0, 0, 64}, false},         // empty destination
      {1.25, 0.8, {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX, INT32_MAX}, {0, 0, 71, 64}},
      {0.8, 1.25, {0, 0, 37, 29}, {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX, INT32_MAX}},
      {0.8, 1.25, {0, 0, 37, 29}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false},
      {0.05, 0.1, {0, 0, 37, 29}, {-1000000, -1000000, 2000000, 2000000}},  // one pixel
      {1e-5, 1e-5, {0, 0, 37, 29}, {-1000000, -1000000, 2000000, 2000000}, false},
      {1, 1, {36, 28, 1, 1}, {0, 0, 71, 64}, false},  // one pixel has no neighbours: nothing
  };
  for (bool is8 : {false, true})
    for (const Case& c : cases) {
      page* src = random_page(rng, 37, 29, is8);
      page* dst = random_page(rng, 71, 64, is8);
      expect_like_reference(
          src, c.s, dst, c.d, c.zx, c.zy, c.draws,
          std::to_string(c.zx) + " x " + std::to_string(c.zy) + (is8 ? " 8-bit" : " 24-bit"));
      page_free_unkept();
    }
}

TEST_F(Scaler, LargeCopiesSplitOverWorkersMatchTheFormula) {
  std::mt19937 rng(6);
  struct Case {
    double zx, zy;
    page_rect s, d;
    bool draws = true;
  } cases[] = {
      {1.5, 1.5, {0, 0, 160, 120}, {0, 0, 240, 180}},  // the presentation's 2:3 upscale
      {0.6, 0.45, {0, 0, 160, 120}, {-3, 7, 100, 60}},
      {1, 1, {0, 0, 160, 120}, {0, 0, 160, 120}},
      {1, 2.5, {10, 0, 150, 110}, {0, 0, 240, 180}},
      {3, 0.9, {0, 0, 160, 120}, {0, 0, 240, 4}},  // fewer rows than workers
  };
  for (bool is8 : {false, true})
    for (const Case& c : cases) {
      page* src = random_page(rng, 160, 120, is8);
      page* dst = random_page(rng, 240, 180, is8);
      expect_like_reference(
          src, c.s, dst, c.d, c.zx, c.zy, c.draws,
          std::to_string(c.zx) + " x " + std::to_string(c.zy) + (is8 ? " 8-bit" : " 24-bit"));
      page_free_unkept();
    }
}

// Zoom 2 on a 4 x 2 source: destination columns 1 and 2 sample 0.25 and 0.75 pixel past source
// column 0, blended with column 1; rows 1 and 2 sample 0.25 and 0.75 between the two rows.
TEST_F(Scaler, ZoomTwoSamplesQuarterPixelsWorkedByHand) {
  page* s = page_new_rgb(4, 2, 0);
  px(s, 0, 0)[0] = 0, px(s, 1, 0)[0] = 100;
  px(s, 0, 1)[0] = 200, px(s, 1, 1)[0] = 40;
  page* d = page_new_rgb(8, 4, 0);
  std::memset(d->bits, 0xEE, size_t(d->pitch) * d->height);
  page_rect sr = {0, 0, 4, 2}, dr = {0, 0, 8, 4};
  hq_plan plan;
  ASSERT_TRUE(hq_make_plan(s, &sr, d, &dr, 2.0, 2.0, 1, &plan));
  EXPECT_EQ(plan.fx, 8192);
  EXPECT_EQ(plan.x0, 4096);  // 0.25 pixel: column 0 is left out (it would sample at -0.25)
  EXPECT_EQ(plan.y0, 4096);
  // Positions 0.25 .. 2.75 keep their right neighbour inside; 3.25 would not.
  EXPECT_EQ(plan.dst.x, 1);
  EXPECT_EQ(plan.dst.width, 6);
  EXPECT_EQ(plan.dst.y, 1);
  EXPECT_EQ(plan.dst.height, 2);
  HQGrpModifyCopy(s, &sr, d, &dr, 2.0, 2.0);
  // Column 1 (f = 4096): upper (0 x 12288 + 100 x 4096) >> 14 = 25, lower (200 x 12288 + 40 x 4096)
  // >> 14 = 160; row 1 (v = 64): (65 x 160 + 192 x 25) >> 8 = 59; row 2 (v = 192): (193 x 160 +
  // 64 x 25) >> 8 = 126.
  EXPECT_EQ(px(d, 1, 1)[0], 59);
  EXPECT_EQ(px(d, 1, 2)[0], 126);
  // Column 2 (f = 12288): upper 75, lower 80; row 1: (65 x 80 + 192 x 75) >> 8 = 76.
  EXPECT_EQ(px(d, 2, 1)[0], 76);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(px(d, 0, y)[0], 0xEE);
    EXPECT_EQ(px(d, 7, y)[0], 0xEE);
  }
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(px(d, x, 0)[1], 0xEE);
    EXPECT_EQ(px(d, x, 3)[1], 0xEE);
  }
}

// Zoom 1 on equal rectangles copies the source exactly; the last column and row have no right
// or lower neighbour and are not drawn.
TEST_F(Scaler, ZoomOneCopiesExactly) {
  std::mt19937 rng(7);
  for (bool is8 : {false, true}) {
    page* s = random_page(rng, 50, 130, is8);
    page* d = random_page(rng, 50, 130, is8);
    page* before = page_duplicate(d, 0);
    page_rect r = {0, 0, 50, 130};
    EXPECT_EQ(hq_modify_copy_with(s, &r, d, &r, 1.0, 1.0, {8, true}), 8);
    const int bpp = is8 ? 1 : 3;
    for (int y = 0; y < 130; ++y)
      for (int x = 0; x < 50; ++x)
        for (int k = 0; k < bpp; ++k) {
          page* from = (x == 49 || y == 129) ? before : s;
          ASSERT_EQ(px(d, x, y)[k], px(from, x, y)[k]) << x << "," << y;
        }
  }
}

// A destination wider than the zoomed source: columns whose sample or right neighbour would lie
// past the clipped source are dropped, even when the page goes on to the right.
TEST_F(Scaler, RightEdgeLosesColumnsInsteadOfReadingPastTheSource) {
  std::mt19937 rng(8);
  page* s = random_page(rng, 16, 4, false);
  page* d = page_new_rgb(20, 4, 0);
  std::memset(d->bits, 0xEE, size_t(d->pitch) * d->height);
  page_rect sr = {0, 0, 10, 4}, dr = {0, 0, 20, 4};
  HQGrpModifyCopy(s, &sr, d, &dr, 1.0, 1.0);
  // Centre 5 onto centre 10: destination column 5 + i shows source column i, for i = 0 .. 8.
  for (int x = 0; x < 20; ++x)
    for (int k = 0; k < 3; ++k) {
      const int want = x >= 5 && x <= 13 ? px(s, x - 5, 0)[k] : 0xEE;
      ASSERT_EQ(px(d, x, 0)[k], want) << x;
    }
}

// The split by processors: below 100 clipped source rows the calling thread draws; from 100 on,
// 2, 4 or 8 workers, each with rows / n rows and the last with the remainder.
TEST_F(Scaler, SplitsRowsByProcessorCount) {
  std::mt19937 rng(9);
  page* s99 = random_page(rng, 40, 99, false);
  page* s100 = random_page(rng, 40, 100, false);
  page* d = random_page(rng, 40, 200, false);
  page_rect r99 = {0, 0, 40, 99}, r100 = {0, 0, 40, 100}, dr = {0, 0, 40, 200};
  hq_plan plan;
  for (int cpus : {1, 4, 8, 64}) {
    ASSERT_TRUE(hq_make_plan(s99, &r99, d, &dr, 1.0, 2.0, cpus, &plan));
    EXPECT_EQ(plan.workers, 0) << cpus;
    EXPECT_EQ(hq_modify_copy_with(s99, &r99, d, &dr, 1.0, 2.0, {cpus, true}), 0);
  }
  // 100 rows at zoom 2 onto 200: row 0 would sample at -0.25 and the last two past row 98.5, so
  // 198 rows are drawn; 4 workers take 49 rows each and the last 49 + 2.
  ASSERT_TRUE(hq_make_plan(s100, &r100, d, &dr, 1.0, 2.0, 4, &plan));
  EXPECT_EQ(plan.dst.y, 1);
  EXPECT_EQ(plan.dst.height, 198);
  EXPECT_EQ(plan.workers, 4);
  const int first[] = {0, 49, 98, 147}, end[] = {49, 98, 147, 198};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(plan.band_first[k], first[k]) << k;
    EXPECT_EQ(plan.band_end[k], end[k]) << k;
  }
  page* one = page_duplicate(d, 0);
  EXPECT_EQ(hq_modify_copy_with(s100, &r100, one, &dr, 1.0, 2.0, {1, true}), 0);
  page* four = page_duplicate(d, 0);
  EXPECT_EQ(hq_modify_copy_with(s100, &r100, four, &dr, 1.0, 2.0, {4, true}), 4);
  EXPECT_EQ(bytes_of(four), bytes_of(one));
  // Processor counts to workers.
  const int cpus[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 128},
            workers[] = {0, 0, 2, 2, 4, 4, 4, 8, 8, 8, 8};
  for (size_t i = 0; i < std::size(cpus); ++i) {
    ASSERT_TRUE(hq_make_plan(s100, &r100, d, &dr, 1.0, 2.0, cpus[i], &plan));
    EXPECT_EQ(plan.workers, workers[i]) << cpus[i];
    EXPECT_EQ(plan.band_end[std::max(plan.workers, 1) - 1], plan.workers ? 198 : 0);
  }
}

TEST_F(Scaler, MixedDepthsDrawNothingAndTellTheDebugger) {
  std::mt19937 rng(10);
  page* rgb = random_page(rng, 120, 120, false);
  page* grey = random_page(rng, 120, 120, true);
  page_rect r = {0, 0, 120, 120};
  const auto g = bytes_of(grey), c = bytes_of(rgb);
  HQGrpModifyCopy(rgb, &r, grey, &r, 2.0, 2.0);
  HQGrpModifyCopy(grey, &r, rgb, &r, 1.5, 1.5);
  EXPECT_EQ(bytes_of(grey), g);
  EXPECT_EQ(bytes_of(rgb), c);
  ASSERT_EQ(debug_lines().size(), 2u);
  EXPECT_EQ(debug_lines()[0], "HQGrpModifyCopy NotSupportFormat\n");
  EXPECT_EQ(debug_lines()[1], "HQGrpModifyCopy NotSupportFormat\n");
}

TEST_F(Scaler, BadZoomsAndPagesDrawNothing) {
  std::mt19937 rng(11);
  page* s = random_page(rng, 120, 120, false);
  page* d = random_page(rng, 120, 120, false);
  const auto before = bytes_of(d);
  page_rect r = {0, 0, 120, 120};
  const double nan = std::numeric_limits<double>::quiet_NaN(),
               inf = std::numeric_limits<double>::infinity();
  const double bad[] = {nan, 0.0, -0.0, -1.0, -2.0, inf, -inf, 1e-300, 5e-324, 1e-6};
  for (double z : bad)
    for (int cpus : {1, 8}) {
      hq_modify_copy_with(s, &r, d, &r, z, 1.0, {cpus, true});
      hq_modify_copy_with(s, &r, d, &r, 1.5, z, {cpus, true});
      hq_modify_copy_with(s, &r, d, &r, z, z, {cpus, true});
    }
  EXPECT_EQ(bytes_of(d), before);
  HQGrpModifyCopy(nullptr, &r, d, &r, 2.0, 2.0);
  HQGrpModifyCopy(s, &r, nullptr, &r, 2.0, 2.0);
  HQGrpModifyCopy(s, nullptr, d, &r, 2.0, 2.0);
  HQGrpModifyCopy(s, &r, d, nullptr, 2.0, 2.0);
  EXPECT_EQ(bytes_of(d), before);
  EXPECT_TRUE(debug_lines().empty());
}

// Within one page, overlapping rectangles read the pixels as they were before the call, whatever
// the split.
TEST_F(Scaler, OverlapOnOnePageReadsThePixelsAsTheyWere) {
  std::mt19937 rng(12);
  for (bool is8 : {false, true}) {
    page* p = random_page(rng, 200, 150, is8);
    page* original = page_duplicate(p, 0);
    page_rect sr = {10, 10, 150, 120}, dr = {30, 5, 160, 140};
    page* want = page_duplicate(p, 0);
    reference(original, sr, want, dr, 1.1, 1.2);
    for (const hq_options& o : kRuns) {
      std::memcpy(p->bits, original->bits, size_t(p->pitch) * p->height);
      hq_modify_copy_with(p, &sr, p, &dr, 1.1, 1.2, o);
      ASSERT_EQ(bytes_of(p), bytes_of(want)) << o.processors;
    }
    page_free_unkept();
  }
}

// A thread keeps the column tables of its recent copies for the next ones: copies that draw as
// many columns at the same step but sample other places (another fraction only, then other first
// pixels), at another step, or on pages of the other depth, each match the formula.
TEST_F(Scaler, CopiesOneAfterAnotherWithOtherColumnsEachMatchTheFormula) {
  std::mt19937 rng(17);
  struct Case {
    double zx;
    page_rect d;  // drawn 150 wide at zoom 1.5: first samples at 161159, 150237, 139315, 128393
    bool is8;
  } cases[] = {
      {1.5, {0, 0, 150, 130}, false},  {1.5, {0, 0, 152, 130}, false},
      {1.5, {0, 0, 154, 130}, false},  {1.5, {0, 0, 156, 130}, false},
      {1.5, {0, 0, 150, 130}, false},  {1.5, {0, 0, 150, 130}, true},
      {1.25, {0, 0, 150, 130}, false}, {1.5, {0, 0, 156, 130}, true},
  };
  const page_rect sr = {0, 0, 120, 100};
  for (int pass = 0; pass < 2; ++pass)
    for (const Case& c : cases) {
      page* src = random_page(rng, 120, 100, c.is8);
      page* dst = random_page(rng, 150, 130, c.is8);
      page* want = page_duplicate(dst, 0);
      reference(src, sr, want, c.d, c.zx, 1.5);
      hq_modify_copy_with(src, &sr, dst, &c.d, c.zx, 1.5, {8, true});
      ASSERT_EQ(bytes_of(dst), bytes_of(want)) << c.zx << " " << c.d.width << (c.is8 ? " 8-bit" : "");
      page_free_unkept();
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/random.h"
#include "vm/array_dims.h"
#include "vm/math_ops.h"

namespace {

TEST(Random, FirstDrawsFromKnownSeeds) {
  rand_seed(1);
  const int seed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : seed1) EXPECT_EQ(rand_next(), v);
  // Reseeding restarts the sequence; seed 0 starts from the increment alone.
  rand_seed(0);
  EXPECT_EQ(rand_next(), 38);
  EXPECT_EQ(rand_next(), 7719);
  rand_seed(1);
  EXPECT_EQ(rand_next(), 41);
}

TEST(Random, RandBelowTruncates) {
  rand_seed(1);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(mathops::rand_below(1), 0);
  rand_seed(1);
  EXPECT_EQ(mathops::rand_below(10), 1);     // 41
  EXPECT_EQ(mathops::rand_below(-100), 67);  // 18467: C truncation keeps the sign of the dividend
  EXPECT_EQ(mathops::rand_below(-1), 0);
  EXPECT_EQ(mathops::rand_below(INT_MIN), 26500);
}

TEST(Random, UnitDrawSkips32767AndStaysBelowOne) {
  // Find a seed whose first draw is 32767, so the float draw has to draw again.
  uint32_t seed = 0;
  for (;; ++seed) {
    rand_seed(seed);
    if (rand_next() == 32767) break;
  }
  rand_seed(seed);
  rand_next();
  int second = rand_next();
  rand_seed(seed);
  float f = mathops::rand_unit();
  EXPECT_FLOAT_EQ(f, static_cast<float>(second / 32767.0));
  EXPECT_LT(f, 1.0f);
  rand_seed(1);
  for (int i = 0; i < 100000; ++i) ASSERT_LT(mathops::rand_unit(), 1.0f);
}

TEST(Math, TimerProgress) {
  struct Case {
    int32_t now, start, duration, value, result;
  } cases[] = {
      {1250, 1000, 500, 255, 127},
      {1600, 1000, 500, 255, 255},
      {900, 1000, 500, 255, 51},  // the distance is absolute
      {1000, 1000, 500, 255, 0},
      {5, 0, 0, 77, 77},
      {5, 0, -3, 77, 77},
      // 100000 x 50000 wraps in 32 bits as it did on x86, then divides.
      {50000, 0, 100000, 100000, 7050},
      // The clock wrapping past the start still measures the short distance.
      {INT_MIN + 10, INT_MAX - 9, 100, 100, 20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mathops::timer_progress(c.now, c.start, c.duration, c.value), c.result)
        << c.now << " " << c.start;
}

TEST(Math, AbsKeepsTheMostNegative) {
  EXPECT_EQ(mathops::abs32(-5), 5);
  EXPECT_EQ(mathops::abs32(5), 5);
  EXPECT_EQ(mathops::abs32(INT_MIN), INT_MIN);
}

TEST(Math, TrigonometryInDegrees) {
  EXPECT_FLOAT_EQ(mathops::sin_deg(30.0f), 0.5f);
  EXPECT_FLOAT_EQ(mathops::sin_deg(90.0f), 1.0f);
  EXPECT_FLOAT_EQ(mathops::cos_deg(60.0f), 0.5f);
  EXPECT_FLOAT_EQ(mathops::tan_deg(45.0f), 1.0f);
  EXPECT_FLOAT_EQ(mathops::sin_deg(-90.0f), -1.0f);
  // The factor is a little short of pi/180, so cos 90 is a tiny positive number, not 0.
  float c = mathops::cos_deg(90.0f);
  EXPECT_GT(c, 0.0f);
  EXPECT_LT(c, 1e-9f);
}

TEST(ArrayDims, RightAlignedAndChecked) {
  using arrays::DimsResult;
  struct Case {
    std::vector<int32_t> args;
    DimsResult result;
    int32_t d1, d2, d3;
  } cases[] = {
      {{5}, DimsResult::ok, 1, 1, 5},
      {{2, 3}, DimsResult::ok, 1, 2, 3},
      {{4, 2, 3}, DimsResult::ok, 4, 2, 3},
      {{0}, DimsResult::below_one, 1, 1, 1},
      {{3, -1}, DimsResult::below_one, 1, 1, 1},
      {{INT_MIN, 1, 1}, DimsResult::below_one, 1, 1, 1},
      {{65536, 65536}, DimsResult::too_large, 1, 1, 1},
      {{INT_MAX, INT_MAX, INT_MAX}, DimsResult::too_large, 1, 1, 1},
      {{1 << 29}, DimsResult::too_large, 1, 1, 1},
      {{(1 << 29) - 1}, DimsResult::ok, 1, 1, (1 << 29) - 1},
      {{}, DimsResult::bad_count, 1, 1, 1},
      {{1, 1, 1, 1}, DimsResult::bad_count, 1, 1, 1},
  };
  for (const auto& c : cases) {
    arrays::Dims d{7, 7, 7};
    EXPECT_EQ(arrays::dims_from_args(c.args.data(), static_cast<int>(c.args.size()), &d), c.result);
    EXPECT_EQ(d.d1, c.d1);
    EXPECT_EQ(d.d2, c.d2);
    EXPECT_EQ(d.d3, c.d3);
  }
  arrays::Dims d;
  const int32_t small[] = {4, 4};
  EXPECT_EQ(arrays::dims_from_args(small, 2, &d, 16), DimsResult::ok);
  EXPECT_EQ(arrays::dims_from_args(small, 2, &d, 15), DimsResult::too_large);
}

}  // namespace

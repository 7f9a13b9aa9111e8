// Mathematics, random and timer builtins through the dispatcher.
#include "builtins/script_fixture.h"

#include <climits>

#include "host/headless/system_testing.h"
#include "host/system.h"
#include "platform/random.h"

namespace bt {
namespace {

// The time that fixed_clock reports. It moves only when a test assigns it, so results that depend
// on the clock are exact and do not vary with how long a run takes.
uint32_t g_now = 0;
uint32_t fixed_clock() { return g_now; }

class MathBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    // The base setup runs first and the clock is replaced after it, so fixed_clock is the one left
    // in place when the test body starts.
    ScriptTest::SetUp();
    host::set_clock(fixed_clock);
  }
};

TEST_F(MathBuiltins, RandFollowsTheSharedGenerator) {
  rand_seed(1);
  // 41, 18467, 6334, 26500, 19169 are the first draws from seed 1.
  std::string body = call("rand", {100}) + call("rand", {1000}) + call("rand", {-7}) +
                     call("rand", {1}) + call("rand", {INT_MIN});
  // Each entry is a draw modulo the argument with the sign of the draw kept: 18467 % 1000 = 467,
  // 6334 % -7 = 6, 26500 % 1 = 0. INT_MIN is larger in magnitude than the draw, so 19169 passes
  // through whole.
  std::vector<std::string> want = {"41", "467", "6", "0", "19169"};
  EXPECT_EQ(run(body), want);
  // Another user of the generator moves the scripts' sequence on.
  rand_seed(1);
  rand_next();
  EXPECT_EQ(result("rand", {100000}), "18467");
  EXPECT_TRUE(errors().empty());
}

TEST_F(MathBuiltins, RandOfZeroIsReportedAndDrawsNothing) {
  rand_seed(1);
  EXPECT_EQ(result("rand", {0}), "0");
  std::vector<std::string> want = {"乱数の種に０が指定されました。"};
  EXPECT_EQ(errors(), want);
  EXPECT_EQ(rand_next(), 41);
}

TEST_F(MathBuiltins, RandFloatStaysBelowOne) {
  rand_seed(1);
  std::string body;
  for (int k = 0; k < 50; ++k) body += call("bi_rand_float", {});
  std::vector<std::string> got = run(body);
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[0], "0.00125126f");  // 41 / 32767
  for (const auto& g : got) EXPECT_LT(std::stof(g), 1.0f) << g;
}

TEST_F(MathBuiltins, TimerAndProgressReadTheCycleClock) {
  g_now = 1250;
  EXPECT_EQ(result("timer", {}), "1250");
  struct Case {
    uint32_t now;
    std::vector<Arg> args;
    const char* want;
  } cases[] = {
      {1250, {1000, 500, 255}, "127"},
      {1600, {1000, 500, 255}, "255"},
      {900, {1000, 500, 255}, "51"},
      {900, {1000, 0, 255}, "255"},
      {900, {1000, -1, 9}, "9"},
      {50000, {0, 100000, 100000}, "7050"},  // the 32-bit product wraps as it did on x86
  };
  // Elapsed distance times value over duration, cut down: 250 x 255 / 500 = 127. At 900 the clock
  // is before the start and the distance 100 gives 51. A duration of 0 or less yields the full
  // value. In the last row 5000000000 wraps to 705032704, and dividing by 100000 leaves 7050.
  for (const auto& c : cases) {
    g_now = c.now;
    EXPECT_EQ(result("timer_progress", c.args), c.want) << c.now;
  }
}

TEST_F(MathBuiltins, MaxMinAbs) {
  EXPECT_EQ(result("max", {3, 9, -2}), "9");
  EXPECT_EQ(result("max", {-5, -6}), "-5");
  EXPECT_EQ(result("max", {7}), "7");
  EXPECT_EQ(result("min", {3, 9, -2, 4}), "-2");
  EXPECT_EQ(result("min", {INT_MIN, INT_MAX}), std::to_string(INT_MIN));
  EXPECT_EQ(result("abs", {-5}), "5");
  // The positive counterpart of INT_MIN does not fit in 32 bits, so the value comes back
  // unchanged.
  EXPECT_EQ(result("abs", {INT_MIN}), std::to_string(INT_MIN));
}

TEST_F(MathBuiltins, TrigonometryInDegrees) {
  EXPECT_EQ(result("sin%", {30.0f}), "0.5f");
  EXPECT_EQ(result("sin%", {90.0f}), "1f");
  EXPECT_EQ(result("cos%", {60.0f}), "0.5f");
  EXPECT_EQ(result("tan%", {45.0f}), "1f");
  // An int argument is taken by its value.
  EXPECT_EQ(result("sin%", {-90}), "-1f");
}

}  // namespace
}  // namespace bt

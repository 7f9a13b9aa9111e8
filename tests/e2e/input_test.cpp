// Input reaching an assembled game through the program's own pump.
#include <gtest/gtest.h>

#include "e2e/game.h"

namespace e2e {
namespace {

const char kWaitForDecide[] = R"(.entry main
.function init
ret
main:
bcall input_wait 0
push.s "pressed"
bcall.d debugout 2
bcall.d system_end 0
)";

TEST(Input, TheGameWaitsForDecideAndLogsTheKey) {
  struct {
    const char* input;
    const char* logged;
  } cases[] = {
      {"300 keydown RETURN\n340 keyup RETURN\n", "pressed 1 "},
      {"200 move 50 60\n300 down left 50 60\n320 up left 50 60\n", "pressed 1 "},
      {"300 down right 50 60\n320 up right 50 60\n", "pressed 2 "},
  };
  for (const auto& c : cases) {
    Game g;
    g.env("TITLEBAR input\n");
    g.script("start", kWaitForDecide);
    // A close at the end keeps a missed press from hanging the test.
    GameRun r = g.run("yes", std::string(c.input) + "5000 close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.log.find(c.logged), std::string::npos) << c.input << r.log;
  }
}

}  // namespace
}  // namespace e2e

// Click areas and gestures of an assembled game, driven through the program's own pump: the
// hook, the per-cycle snapshot, the presses handed to the thread, the poll and its callbacks.
#include <gtest/gtest.h>

#include <string>

#include "e2e/game.h"
#include "fixtures/assembler.h"

namespace e2e {
namespace {

std::string fn(const char* name) { return std::to_string(tso_name_key(tso_function_name(name))); }

// Area 7 at (10, 20), 100 x 50, polled every 10 ms; entering and clicking it are logged, and a
// click ends the game.
std::string area_game() {
  return ".entry main\n.function init\nret\nmain:\n"
         "push.i " +
         fn("clicked") + "\npush.i " + fn("left") + "\npush.i " + fn("entered") +
         "\npush.i 50\npush.i 100\npush.i 20\npush.i 10\npush.i 7\nbcall.d bi_area_add 8\n"
         "loop:\nbcall.d bi_area_poll 0\npush.i 10\nbcall.d wait 1\njmp loop\n"
         ".function entered\npush _a:-2\npush.s \"entered\"\nbcall.d debugout 2\npush.i 0\nret\n"
         ".function left\npush _a:-2\npush.s \"left\"\nbcall.d debugout 2\npush.i 0\nret\n"
         ".function clicked\npush _a:-2\npush.s \"clicked\"\nbcall.d debugout 2\n"
         "bcall.d system_end 0\npush.i 0\nret\n";
}

TEST(InputAreas, HoverThenClickEntersThenClicksTheArea) {
  Game g;
  g.env("TITLEBAR areas\n");
  g.script("start", area_game());
  GameRun r = g.run("yes", "200 move 50 40\n400 down left 50 40\n420 up left 50 40\n5000 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  size_t entered = r.log.find("entered 7 ");
  size_t clicked = r.log.find("clicked 7 ");
  ASSERT_NE(entered, std::string::npos) << r.log;
  ASSERT_NE(clicked, std::string::npos) << r.log;
  EXPECT_LT(entered, clicked);
  EXPECT_EQ(count(r.log, "entered 7 "), 1) << r.log;
}

TEST(InputAreas, LeavingTheAreaIsReportedAndAClickOutsideClicksNothing) {
  Game g;
  g.env("TITLEBAR areas\n");
  g.script("start", area_game());
  GameRun r = g.run("yes",
                    "200 move 50 40\n400 move 300 300\n600 down left 300 300\n620 up left 300 300\n"
                    "700 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  size_t entered = r.log.find("entered 7 ");
  size_t left = r.log.find("left 7 ");
  ASSERT_NE(entered, std::string::npos) << r.log;
  ASSERT_NE(left, std::string::npos) << r.log;
  EXPECT_LT(entered, left);
  EXPECT_EQ(r.log.find("clicked"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace e2e

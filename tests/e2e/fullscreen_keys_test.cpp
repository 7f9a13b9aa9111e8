// The program's own mode hook, installed by start-up: Alt+Enter and F4 switch full screen (once a
// second at most), as the full-screen state saved at exit ("WinStat") shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/game.h"

namespace e2e {
namespace {

// The "WinStat" line of the settings the run left under its home folder.
std::string win_stat(const std::string& home) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
    if (e.path().filename() != ".values") continue;
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line))
      if (line.find(" WinStat ") != std::string::npos) return line;
  }
  return "<none>";
}

TEST(FullScreenKeys, AltEnterAndTheToggleKeySwitchFullScreen) {
  struct Case {
    const char* name;
    const char* input;
    const char* stat;
  } cases[] = {
      {"nothing", "", "sz WinStat 0"},
      {"Alt+Enter", "300 keydown ALT\n310 keydown RETURN\n320 keyup RETURN\n330 keyup ALT\n",
       "sz WinStat 1"},
      // The second F4 comes within the second and is ignored.
      {"F4 twice", "300 keydown F4\n310 keyup F4\n600 keydown F4\n610 keyup F4\n", "sz WinStat 1"},
      {"F4 twice a second apart", "300 keydown F4\n310 keyup F4\n1400 keydown F4\n1410 keyup F4\n",
       "sz WinStat 0"},
  };
  for (const Case& c : cases) {
    Game g;
    g.env("TITLEBAR full\nREG_GLOBAL E2E\nREG_LOCAL FULL\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n");
    g.script("start", kWaitingGame);
    GameRun r = g.run("yes", std::string(c.input) + "1800 close\n");
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(win_stat(g.home()), c.stat) << c.name;
  }
}

}  // namespace
}  // namespace e2e

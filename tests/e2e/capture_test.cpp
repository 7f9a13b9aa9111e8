// The program's test eye: the headless input script's capture lines write the visible front
// page as a BMP file while the game runs (today the scripts can only show the primary page,
// black, in the CLIENT_WIDTH x CLIENT_HEIGHT size of the environment file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/game.h"

namespace e2e {
namespace {

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Capture, InputScriptLinesWriteTheFrontPageAsBmpFiles) {
  struct Case {
    int w, h;
  } cases[] = {{320, 240}, {642, 100}};
  for (const Case& c : cases) {
    Game g;
    g.env("TITLEBAR capture\nREG_GLOBAL E2E\nREG_LOCAL CAPTURE\nCLIENT_WIDTH " +
          std::to_string(c.w) + "\nCLIENT_HEIGHT " + std::to_string(c.h) + "\n");
    g.script("start", kWaitingGame);
    const std::string shots = g.dir() + "/shots folder";
    std::filesystem::create_directories(shots);
    GameRun r = g.run("yes",
                      "300 capture shot.bmp\n"  // relative to the game folder
                      "320 capture " +
                          shots +
                          "/second shot.bmp\n"
                          "340 capture " +
                          g.dir() +
                          "/missing/third.bmp\n"  // no such folder: nothing
                          "600 close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const size_t row = (size_t(c.w) * 3 + 3) / 4 * 4;
    for (const std::string& file : {g.dir() + "/shot.bmp", shots + "/second shot.bmp"}) {
      std::string b = read(file);
      ASSERT_EQ(b.size(), 54 + size_t(c.h) * row + 2) << file;
      EXPECT_EQ(b.substr(0, 2), "BM");
      EXPECT_EQ(uint8_t(b[18]) | uint8_t(b[19]) << 8, c.w);
      EXPECT_EQ(uint8_t(b[22]) | uint8_t(b[23]) << 8, c.h);
      EXPECT_EQ(b.find_first_not_of('\0', 54), std::string::npos) << "the primary page is black";
    }
    EXPECT_FALSE(std::filesystem::exists(g.dir() + "/missing"));
  }
}

}  // namespace
}  // namespace e2e

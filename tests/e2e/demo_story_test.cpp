// The demo game's story through the real program: its pages in the message window, a click and
// Enter to go on, the wheel showing the page before from the backlog and a click coming back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/game.h"

namespace e2e {
namespace {

// The message window of demo/scripts/story.tsa: the console's box and the ground around it.
constexpr int kW = 640, kH = 480;
constexpr int kBoxX = 40, kBoxY = 366, kBoxW = 560, kBoxH = 96;

struct Shot {
  std::string bytes;
  bool ok() const { return bytes.size() >= 54 + size_t(kH) * kW * 3; }
  uint32_t at(int x, int y) const {
    size_t o = 54 + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
    return uint8_t(bytes[o]) | uint8_t(bytes[o + 1]) << 8 | uint32_t(uint8_t(bytes[o + 2])) << 16;
  }
  // The white text pixels in a band of rows, and outside the box.
  int text_in(int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = kBoxX; x < kBoxX + kBoxW; ++x) n += at(x, y) == 0xFFFFFF;
    return n;
  }
  int text_outside_box() const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bool in = x >= kBoxX && x < kBoxX + kBoxW && y >= kBoxY && y < kBoxY + kBoxH;
        n += !in && at(x, y) == 0xFFFFFF;
      }
    return n;
  }
  // Where the box holds text (the ground's edges blend with what lay there before, so only
  // the text is compared).
  std::string box() const {
    std::string out;
    for (int y = kBoxY; y < kBoxY + kBoxH; ++y)
      for (int x = kBoxX; x < kBoxX + kBoxW; ++x) out += at(x, y) == 0xFFFFFF ? '1' : '0';
    return out;
  }
};

Shot load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(DemoStory, PagesGoOnByClickAndEnterAndTheWheelShowsThePageBefore) {
  Game g;
  std::filesystem::copy(
      TESSEL_BUILD_DIR "/demo", g.dir(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  GameRun r = g.run("yes", R"(1500 capture one.bmp
2000 down left 300 300
2050 up left 300 300
2600 capture two.bmp
3000 wheel 120 300 300
3600 capture back.bmp
4000 keydown RETURN
4050 keyup RETURN
4600 capture again.bmp
5000 down left 300 300
5050 up left 300 300
5600 capture three.bmp
6000 close
)");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Shot one = load(g.dir() + "/one.bmp"), two = load(g.dir() + "/two.bmp"),
       back = load(g.dir() + "/back.bmp"), again = load(g.dir() + "/again.bmp"),
       three = load(g.dir() + "/three.bmp");
  for (const Shot* s : {&one, &two, &back, &again, &three}) ASSERT_TRUE(s->ok());
  // Page one and page three have two speakers' lines, page two one speech over two lines; text
  // stays inside the box, on the window's ground.
  for (const Shot* s : {&one, &two, &three}) {
    EXPECT_GT(s->text_in(kBoxY, kBoxY + 24), 2000);
    EXPECT_GT(s->text_in(kBoxY + 30, kBoxY + 54), 1000);
    EXPECT_EQ(s->text_in(kBoxY + 60, kBoxY + kBoxH), 0);
    EXPECT_EQ(s->text_outside_box(), 0);
    EXPECT_NE(s->at(kBoxX + kBoxW - 4, kBoxY + kBoxH - 4), 0u) << "the window's ground";
  }
  EXPECT_TRUE(one.box() != two.box());
  EXPECT_TRUE(two.box() != three.box());
  EXPECT_TRUE(back.box() == one.box()) << "the wheel shows the first page again";
  EXPECT_TRUE(again.box() == two.box()) << "Enter comes back to the second page";
}

}  // namespace
}  // namespace e2e

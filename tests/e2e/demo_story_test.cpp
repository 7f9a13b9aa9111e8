// The demo game's story through the real program: its pages in the message window, a click and
// Enter to go on, the wheel showing the page before from the backlog and a click coming back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/game.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "platform/sources.h"
#include "support/test_support.h"

namespace e2e {
namespace {

// The message window of demo/scripts/story.tsa: the console's box on the window's pages, which
// its sprites show at (20, 352); the ground is dark blue at sprite level 96.
constexpr int kW = 640, kH = 480;
constexpr int kBoxX = 40, kBoxY = 366, kBoxW = 560, kBoxH = 96;
constexpr uint32_t kGround = 0x283048;
constexpr int kLevel = 96;

// ((t + 1) d + (256 - t) s) >> 8 per channel: a sprite drawn at level t over d.
uint32_t blend(uint32_t d, uint32_t s, int t) {
  uint32_t out = 0;
  for (int k = 0; k < 24; k += 8)
    out |= ((((t + 1) * ((d >> k) & 255) + (256 - t) * ((s >> k) & 255)) >> 8) & 255) << k;
  return out;
}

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
  // Where the box holds text (the ground shows the scene moving under it, so only the text is
  // compared).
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
  // The first click ends the title (start.tsa), which then starts the story over the scene.
  GameRun r = g.run("yes", R"(1200 down left 320 240
1250 up left 320 240
2200 capture one.bmp
2500 down left 300 300
2550 up left 300 300
3100 capture two.bmp
3500 wheel 120 300 300
4100 capture back.bmp
4500 keydown RETURN
4550 keyup RETURN
5100 capture again.bmp
5500 down left 300 300
5550 up left 300 300
6100 capture three.bmp
6500 close
)");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Shot one = load(g.dir() + "/one.bmp"), two = load(g.dir() + "/two.bmp"),
       back = load(g.dir() + "/back.bmp"), again = load(g.dir() + "/again.bmp"),
       three = load(g.dir() + "/three.bmp");
  for (const Shot* s : {&one, &two, &back, &again, &three}) ASSERT_TRUE(s->ok());
  // The background, decoded from the game's own picture: below the box and left of it only the
  // background lies under the window, so there its ground is exactly the blend over it.
  engine_test_reset();
  src_base_folder_set(g.dir().c_str());
  src_register("data", 0);
  const page* bg = pic_load("bg.kvt");
  ASSERT_NE(bg, nullptr);
  ASSERT_EQ(bg->width, kW);
  auto ground_wrong = [&](const Shot& s) {
    auto under = [&](int x, int y) {
      const uint8_t* q = bg->bits + y * bg->pitch + 3 * x;
      return blend(uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16, kGround, kLevel);
    };
    int n = 0;
    for (int y = kBoxY + kBoxH; y < 472; ++y)
      for (int x = 304; x < 620; ++x) n += s.at(x, y) != under(x, y);
    for (int y = 352; y < 472; ++y)
      for (int x = 20; x < 24; ++x) n += s.at(x, y) != under(x, y);
    return n;
  };
  // Page one and page three have two speakers' lines, page two one speech over two lines; the
  // text stays whole inside the box, over the moving scene, on the window's ground.
  for (const Shot* s : {&one, &two, &back, &again, &three}) {
    EXPECT_GT(s->text_in(kBoxY, kBoxY + 24), 2000);
    EXPECT_GT(s->text_in(kBoxY + 30, kBoxY + 54), 1000);
    EXPECT_EQ(s->text_in(kBoxY + 60, kBoxY + kBoxH), 0);
    EXPECT_EQ(s->text_outside_box(), 0);
    EXPECT_EQ(ground_wrong(*s), 0) << "the window's ground";
  }
  EXPECT_TRUE(one.box() != two.box());
  EXPECT_TRUE(two.box() != three.box());
  EXPECT_TRUE(back.box() == one.box()) << "the wheel shows the first page again";
  EXPECT_TRUE(again.box() == two.box()) << "Enter comes back to the second page";
  engine_test_reset();
}

}  // namespace
}  // namespace e2e

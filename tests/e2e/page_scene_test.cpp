// A scene built by a script through the page builtins, run by the real program: a page made,
// filled and toned, a picture with its alpha companion unpacked onto it, the page put in front;
// the input script's capture gives exactly the pixels the builtins must draw.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "e2e/game.h"
#include "fixtures/kvt_encode.h"

namespace e2e {
namespace {

// Calls are written with their arguments last first, as the compiler emits them.
const char kScene[] = R"(.entry main
.function init
ret
main:
push.i 1
push.i 60
push.i 80
bcall page_create 3
set.i.p @pg
push.i 0x0000FF
push.i 20
push.i 30
push.i 10
push.i 10
push @pg
bcall.d grp_boxfill 6
push.i 0x00FFFFFF
push.i 0
push.i 5
push.i 5
push.i 10
push.i 10
push @pg
bcall.d grp_sepia 7
push.i 30
push.i 50
push.s "title"
push @pg
bcall.d pic_unpack 4
push @pg
bcall set_frontbuffer 1
set.i.p @old
push @old
push.i 0
eq.i
jf wait
push.s "the old front page is the primary page, never 0"
bcall.d debugout 1
wait:
push.i 1000
bcall.d wait 1
jmp wait
)";

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageScene, TheCaptureHoldsWhatThePageBuiltinsDrew) {
  Game g;
  g.env("TITLEBAR pages\nREG_GLOBAL E2E\nREG_LOCAL PAGES\nCLIENT_WIDTH 80\nCLIENT_HEIGHT 60\n");
  g.script("start", kScene);
  // A 20 x 20 picture of (b, g, r) = (50, 2, 3); its companion is opaque on the left half.
  std::vector<uint8_t> pix(20 * 20 * 3);
  for (size_t i = 0; i < pix.size(); i += 3) pix[i] = 50, pix[i + 1] = 2, pix[i + 2] = 3;
  std::vector<uint8_t> alpha(20 * 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) alpha[size_t(y) * 20 + x] = x < 10 ? 0 : 255;
  uint8_t pal[768] = {};
  auto kvt = kvt_encode_file(pix.data(), 20, 20, {});
  auto kv8 = kv8_encode_file(alpha.data(), 20, 20, pal, true);
  g.file("update/title.kvt", std::string(kvt.begin(), kvt.end()));
  g.file("update/title_.kv8", std::string(kv8.begin(), kv8.end()));
  GameRun r = g.run("yes", "300 capture scene.bmp\n600 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.log, "ファイル"), 0) << r.log;
  EXPECT_EQ(count(r.log, "never 0"), 0) << r.log;
  const std::string b = read(g.dir() + "/scene.bmp");
  const size_t row = (80 * 3 + 3) / 4 * 4;
  ASSERT_EQ(b.size(), 54 + 60 * row + 2);
  auto at = [&](int x, int y) {  // b, g, r of the pixel, y from the top
    const size_t i = 54 + size_t(59 - y) * row + size_t(x) * 3;
    return std::to_string(uint8_t(b[i])) + "," + std::to_string(uint8_t(b[i + 1])) + "," +
           std::to_string(uint8_t(b[i + 2]));
  };
  struct Case {
    int x, y;
    const char* want;
  } cases[] = {
      {0, 0, "0,0,0"},      {9, 10, "0,0,0"},      // outside the box
      {10, 10, "63,63,63"}, {14, 14, "63,63,63"},  // red toned: (511 x 255) >> 11
      {15, 10, "0,0,255"},  {39, 29, "0,0,255"},   // the rest of the box
      {40, 29, "0,0,0"},    {50, 30, "50,2,3"},    // the picture's opaque half
      {59, 49, "50,2,3"},   {60, 30, "0,0,0"},     // its transparent half
      {79, 59, "0,0,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.want) << c.x << "," << c.y;
}

// A 642 x 6 front page, its right half filled: unshifted, the capture's rows are 1926 bytes of
// pixels and 2 of padding; with the view shifted 10 left and 2 up by the script, the capture holds
// only the visible 632 x 4 part.
const char kShifted[] = R"(.entry main
.function init
ret
main:
push.i 1
push.i 6
push.i 642
bcall page_create 3
set.i.p @pg
push.i 0x00302010
push.i 6
push.i 321
push.i 0
push.i 321
push @pg
bcall.d grp_boxfill 6
push @pg
bcall.d set_frontbuffer 1
push.i 1000
bcall.d wait 1
push.i -2
push.i -10
bcall.d bi_screen_shift 2
wait:
push.i 1000
bcall.d wait 1
jmp wait
)";

TEST(PageScene, ACaptureOfAShiftedViewHoldsOnlyItsVisiblePart) {
  Game g;
  g.env("TITLEBAR shift\nREG_GLOBAL E2E\nREG_LOCAL SHIFT\nCLIENT_WIDTH 642\nCLIENT_HEIGHT 6\n");
  g.script("start", kShifted);
  GameRun r = g.run("yes", "500 capture whole.bmp\n1800 capture shifted.bmp\n2100 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  struct Case {
    const char* file;
    int w, h, first_x;  // the capture's size and the page column of its first pixel
  } cases[] = {{"whole.bmp", 642, 6, 0}, {"shifted.bmp", 632, 4, 10}};
  for (const Case& c : cases) {
    const std::string b = read(g.dir() + "/" + c.file);
    const size_t row = (size_t(c.w) * 3 + 3) / 4 * 4;
    ASSERT_EQ(b.size(), 54 + c.h * row + 2) << c.file;
    EXPECT_EQ(row, c.w == 642 ? 1928u : 1896u);
    int32_t w, h;
    std::memcpy(&w, b.data() + 18, 4);
    std::memcpy(&h, b.data() + 22, 4);
    EXPECT_EQ(w, c.w) << c.file;
    EXPECT_EQ(h, c.h) << c.file;
    for (int y = 0; y < c.h; ++y) {
      const size_t at = 54 + size_t(y) * row;
      for (int x = 0; x < c.w; ++x) {
        const bool right = c.first_x + x >= 321;  // the filled half: 0x00BBGGRR 0x302010
        const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data()) + at + size_t(x) * 3;
        ASSERT_EQ(p[0], right ? 0x30 : 0) << c.file << " " << x << "," << y;
        ASSERT_EQ(p[2], right ? 0x10 : 0) << c.file << " " << x << "," << y;
      }
      for (size_t k = size_t(c.w) * 3; k < row; ++k) ASSERT_EQ(b[at + k], 0) << c.file;
    }
  }
}

}  // namespace
}  // namespace e2e

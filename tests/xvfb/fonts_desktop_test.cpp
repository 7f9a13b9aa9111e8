// The desktop backend's fonts: fontconfig's own configuration of the installed fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/fonts.h"
#include "host/window.h"

namespace {

// Asks for a face by name and checks the cell rules on whatever font comes back: a half-width
// letter takes 10 pixels, a full-width one 20.
TEST(DesktopFonts, MissingFaceGetsAnInstalledJapaneseFaceWithTheCellRules) {
  ASSERT_STREQ(host::backend_name(), "sdl");
  host::FontRequest request;
  request.face = "ＭＳ ゴシック";
  request.height = 20;
  request.width = 10;
  HFONT f = host::font_create(request);
  EXPECT_EQ(host::font_text_extent(f, "a"), 10);
  EXPECT_EQ(host::font_text_extent(f, "あ"), 20);
  // White ground; the glyph drawn at x 20 has the right half.
  std::vector<uint8_t> px(40 * 20, 255);
  host::font_text_out(f, {px.data(), 40, 40, 20}, 20, 0, "あ");
  EXPECT_GT(std::count(px.begin(), px.end(), 0), 10);
  host::font_delete(f);
}

}  // namespace

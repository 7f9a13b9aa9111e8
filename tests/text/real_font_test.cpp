// The renderer on the real rasteriser: FreeType with IPA Gothic behind the headless backend, the
// same code that draws on the desktop. The face the template asks for is not installed.
#include "text/layout.h"
#include "text_fixture.h"

namespace texttest {
namespace {

class RealFontTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    host::fonts_use_files({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
  }
  static int ink_in_mask() {
    const page* m = text_line_mask();
    int n = 0;
    for (int y = 0; y < m->height; ++y)
      for (int x = 0; x < m->width; ++x) n += m->bits[y * m->pitch + x] < 128;
    return n;
  }
};

TEST_F(RealFontTest, FullWidthCharacterIsTwiceAHalfWidthOneAtTheDefaultSize) {
  for (int mode : {1, 0}) {
    text_reset_all();
    text_render_mode_set(mode);
    font_record r = font_record_template;
    text_size size{};
    EXPECT_EQ(text_measure(&r, "あ", 0, &size), 20) << mode;
    EXPECT_EQ(text_measure(&r, "漢", 0, &size), 20) << mode;
    // The renderer takes one pixel off a one-byte character when oversampled; the layout does not.
    EXPECT_EQ(text_measure(&r, "a", 0, &size), mode == 1 ? 9 : 10) << mode;
    r.box_left = 0;
    r.box_width = 200;
    r.x = 0;
    std::string pending = "ああああああああああaaaaaaaaaaaaaaaaaaaa", line;
    text_layout_line(&r, &pending, {}, &line);
    EXPECT_EQ(line, "ああああああああああ") << mode;  // 10 x 20 = 200: the half-width run waits
    text_layout_line(&r, &pending, {}, &line);
    EXPECT_EQ(line, "aaaaaaaaaaaaaaaaaaaa") << mode;  // 20 x 10 = 200
  }
}

TEST_F(RealFontTest, MissingFaceStillDraws) {
  font_record r = font_record_template;  // "ＭＳ ゴシック": not installed
  page* p = page_new_rgb(200, 40, 0);
  page_rect out{};
  EXPECT_EQ(text_render(&r, p, "今日は", &out), 60);
  EXPECT_GT(ink_in_mask(), 60);
  int painted = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) painted += colour_at(p, x, y) == 0xFFFFFF;
  EXPECT_GT(painted, 20);
}

TEST_F(RealFontTest, GlyphsKeptInTheCacheDrawWithoutTheFont) {
  font_record r = font_record_template;
  font_cache_load("ＭＳ ゴシック", 20, 10);
  r.cache_match = font_record_cache_match(r);
  ASSERT_EQ(r.cache_match, 1);
  page* p = page_new_rgb(200, 40, 0);
  page_rect out{};
  text_render(&r, p, "今日は", &out);
  EXPECT_EQ(glyph_cache_loaded().header.used, 4 + 3 * 20 * 20);
  const page* m = text_line_mask();
  std::vector<uint8_t> first(m->bits, m->bits + m->pitch * m->height);
  // A font with no ink from now on; another style in between makes the context anew.
  use_fake();
  font_record other = record(24, 12);
  text_render(&other, p, "x", &out);
  EXPECT_EQ(text_render(&r, p, "今日は", &out), 60);
  m = text_line_mask();
  EXPECT_EQ(std::vector<uint8_t>(m->bits, m->bits + m->pitch * m->height), first);
  EXPECT_GT(ink_in_mask(), 60);
}

}  // namespace
}  // namespace texttest

// The fonts area: FreeType on named font files (the same code the desktop backend runs on the
// installed fonts), face matching, the cell and width rules, bilevel ink, the code page's edge,
// font files added for the process, and the box font of the headless backend.
#include "host/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/headless/fonts_testing.h"
#include "host/reset.h"
#include "support/test_support.h"

namespace {

// Installed by tools/setup.sh (fonts-ipafont-gothic, fonts-dejavu-core).
const std::string kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
const std::string kPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { host::reset_all(); }
  void TearDown() override { host::reset_all(); }

  struct Font {
    HFONT f;
    explicit Font(const host::FontRequest& s) : f(host::font_create(s)) {}
    ~Font() { host::font_delete(f); }
    std::string family() const { return host::font_family_of(f); }
    int extent(std::string_view ch) const { return host::font_text_extent(f, ch); }
  };
  static host::FontRequest request(const std::string& face, int height, int width,
                                   int charset = host::FONT_CHARSET_DEFAULT,
                                   int pitch = host::FONT_PITCH_DEFAULT) {
    host::FontRequest s;
    s.face = face;
    s.height = height;
    s.width = width;
    s.charset = charset;
    s.pitch = pitch;
    return s;
  }
};

TEST_F(FontsTest, FullWidthAdvanceIsTwiceHalfWidthAtTheCellAskedFor) {
  host::fonts_use_files({kGothic});
  // The default style (20 x 10), plain and four times oversampled.
  for (auto [h, w] : {std::pair{20, 10}, std::pair{80, 40}, std::pair{84, 42}}) {
    Font f(request("IPAGothic", h, w));
    EXPECT_EQ(f.extent("a"), w) << h;
    EXPECT_EQ(f.extent("ｱ"), w) << h;  // half-width katakana
    EXPECT_EQ(f.extent("あ"), 2 * w) << h;
    EXPECT_EQ(f.extent("漢"), 2 * w) << h;
  }
  // A width of 0 keeps the face's own proportions: a half-width cell is then about half the
  // em, which for this face is a little less than the cell height.
  Font natural(request("IPAGothic", 80, 0));
  EXPECT_GT(natural.extent("あ"), 60);
  EXPECT_LT(natural.extent("あ"), 80);
  EXPECT_EQ(natural.extent("あ"), 2 * natural.extent("a"));
}

TEST_F(FontsTest, FaceIsMatchedAgainstEveryFamilyName) {
  host::fonts_use_files({kGothic, kPGothic, kDejaVu});
  struct Case {
    std::string face;
    const char* family;
  };
  const Case cases[] = {
      {"IPAGothic", "IPAGothic"},   {"IPAゴシック", "IPAGothic"},    {"ipagothic", "IPAGothic"},
      {"IPAPGothic", "IPAPGothic"}, {"IPA Pゴシック", "IPAPGothic"}, {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const auto& c : cases) {
    Font f(request(c.face, 20, 10));
    EXPECT_EQ(f.family(), c.family) << c.face;
  }
}

TEST_F(FontsTest, MissingFaceStillDrawsWithAJapaneseFace) {
  host::fonts_use_files({kDejaVu, kGothic});
  for (const char* face : {"ＭＳ ゴシック", "No Such Face", ""}) {
    Font f(request(face, 80, 40));
    EXPECT_EQ(f.family(), "IPAGothic") << face;
    std::vector<uint8_t> px(160 * 80, 255);
    host::font_text_out(f.f, {px.data(), 160, 160, 80}, 80, 0, "あ");
    EXPECT_GT(std::count(px.begin(), px.end(), 0), 200) << face;
  }
  // A Shift-JIS font must cover Japanese; any other takes the face by its name.
  EXPECT_EQ(Font(request("DejaVu Sans", 20, 10, host::FONT_CHARSET_SHIFTJIS)).family(),
            "IPAGothic");
  EXPECT_EQ(Font(request("DejaVu Sans", 20, 10, host::FONT_CHARSET_DEFAULT)).family(),
            "DejaVu Sans");
}

TEST_F(FontsTest, InkIsBilevelAndClippedToTheCanvas) {
  host::fonts_use_files({kGothic});
  Font f(request("IPAGothic", 20, 10));
  std::vector<uint8_t> px(40 * 20, 200);
  host::font_text_out(f.f, {px.data(), 40, 40, 20}, 20, 0, "漢");
  int ink = 0;
  for (uint8_t v : px) {
    ASSERT_TRUE(v == 0 || v == 200);
    ink += v == 0;
  }
  EXPECT_GT(ink, 20);
  // The ink lies inside the character's advance box around x.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      if (px[y * 40 + x] == 0) {
        EXPECT_GE(x, 10 - 1);
        EXPECT_LT(x, 30 + 1);
      }
  // Far outside or half outside: nothing is written past the canvas (the buffer has a guard).
  std::vector<uint8_t> guarded(40 * 20 + 64, 200);
  for (auto [x, y] :
       {std::pair{-100, -100}, std::pair{0, -10}, std::pair{39, 15}, std::pair{1000, 0}})
    host::font_text_out(f.f, {guarded.data(), 40, 40, 20}, x, y, "漢");
  for (size_t i = 40 * 20; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 200);
}

TEST_F(FontsTest, BytesOutsideTheCodePageMeasureButDrawNothing) {
  host::fonts_use_files({kGothic});
  Font f(request("IPAGothic", 20, 10));
  for (std::string_view ch :
       {std::string_view("\x80"), std::string_view("\xA0"), std::string_view("\xFD"),
        std::string_view("\x82"), std::string_view("\x81\x20"), std::string_view("\x01")}) {
    EXPECT_GT(f.extent(ch), 0);
    std::vector<uint8_t> px(40 * 20, 200);
    host::font_text_out(f.f, {px.data(), 40, 40, 20}, 20, 0, ch);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), 0);
  }
  // Blanks advance and draw nothing either.
  EXPECT_EQ(f.extent(" "), 10);
  EXPECT_EQ(f.extent("　"), 20);
}

TEST_F(FontsTest, SizesOutOfRangeAreMadeAtTheirLimits) {
  host::fonts_use_files({kGothic});
  host::take_font_creates();
  Font zero(request("IPAGothic", 0, 10)), huge(request("IPAGothic", 1 << 30, 1 << 30)),
      negative(request("IPAGothic", -20, -10));
  auto creates = host::take_font_creates();
  ASSERT_EQ(creates.size(), 3u);
  EXPECT_EQ(creates[0].height, 1);
  EXPECT_EQ(creates[1].height, host::FONT_CELL_MAX);
  EXPECT_EQ(creates[1].width, host::FONT_CELL_MAX);
  EXPECT_EQ(creates[2].height, 1);
  EXPECT_EQ(creates[2].width, 10);  // a negative width asks for its size
  EXPECT_EQ(zero.extent("a"), 10);
  EXPECT_EQ(negative.extent("あ"), 20);
  EXPECT_GT(huge.extent("a"), 1000);
  std::vector<uint8_t> px(16 * 16, 200);
  host::font_text_out(huge.f, {px.data(), 16, 16, 16}, 8, 0, "あ");
}

TEST_F(FontsTest, AddedFontFilesAreUsableByNameUntilRemoved) {
  testing_support::TempDir dir;
  std::string copy = dir.path() + "/font/game.ttf";
  std::filesystem::create_directories(dir.path() + "/font");
  std::filesystem::copy_file(kPGothic, copy);
  dir.write("font/bad.ttf", "not a font");
  EXPECT_FALSE(host::font_file_add(dir.path() + "/font/bad.ttf"));
  EXPECT_FALSE(host::font_file_add(dir.path() + "/font/missing.ttf"));
  // Nothing named: the headless fonts are the box font, until the game adds a file.
  EXPECT_EQ(Font(request("IPAPGothic", 20, 10)).family(), "");
  EXPECT_TRUE(host::font_file_add(dir.path() + "\\font\\GAME.TTF"));  // a game path, any case
  EXPECT_EQ(Font(request("IPAPGothic", 20, 10)).family(), "IPAPGothic");
  EXPECT_EQ(Font(request("Other", 20, 10)).family(), "IPAPGothic");  // the only face there is
  host::font_file_remove(dir.path() + "/font/game.ttf");
  EXPECT_EQ(Font(request("IPAPGothic", 20, 10)).family(), "");
}

TEST_F(FontsTest, BoxFontIsTheHeadlessDefault) {
  Font f(request("IPAGothic", 20, 10));
  EXPECT_EQ(f.family(), "");
  EXPECT_EQ(f.extent("a"), 10);
  EXPECT_EQ(f.extent("あ"), 20);
  EXPECT_EQ(Font(request("x", 20, 0)).extent("a"), 10);  // no width: half the height
  std::vector<uint8_t> px(40 * 20, 255);
  host::font_text_out(f.f, {px.data(), 40, 40, 20}, 20, 0, "あ");
  // The cell less a one-pixel border: columns 11..28, rows 1..18.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(px[y * 40 + x], (x >= 11 && x <= 28 && y >= 1 && y <= 18) ? 0 : 255)
          << x << "," << y;
  std::vector<uint8_t> blank(40 * 20, 255);
  host::font_text_out(f.f, {blank.data(), 40, 40, 20}, 20, 0, "　");
  EXPECT_EQ(std::count(blank.begin(), blank.end(), 0), 0);
}

TEST_F(FontsTest, FakeFontMakesEveryFontAndLogsItsDraws) {
  struct Fixed : host::FakeFont {
    int extent(const host::FontRequest&, std::string_view) override { return 7; }
    void draw(const host::FontRequest&, std::string_view, const host::FontCanvas& c, int x,
              int y) override {
      host::font_ink(c, x, y);
    }
  } fake;
  host::fonts_use_fake(&fake);
  host::take_font_creates();
  Font f(request("Any", 30, 12, host::FONT_CHARSET_SHIFTJIS, host::FONT_PITCH_FIXED));
  EXPECT_EQ(f.extent("あ"), 7);
  std::vector<uint8_t> px(8 * 8, 255);
  host::font_text_out(f.f, {px.data(), 8, 8, 8}, 3, 2, "あ");
  EXPECT_EQ(px[2 * 8 + 3], 0);
  auto creates = host::take_font_creates();
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].pitch, host::FONT_PITCH_FIXED);
  auto draws = host::take_font_draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].x, 3);
  EXPECT_EQ(draws[0].canvas_width, 8);
  host::reset_all();  // the fake is forgotten
  EXPECT_EQ(Font(request("Any", 20, 10)).extent("a"), 10);
}

}  // namespace

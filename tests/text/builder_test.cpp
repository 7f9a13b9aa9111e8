// The start-up cache builder: its character list, the font and glyph page it makes, where it
// draws and what it keeps of each glyph, and when it does nothing. Also the shutdown steps that
// write the cache and remove the game's fonts.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/encoding.h"
#include "save/engine_reset.h"
#include "text/cache_builder.h"
#include "text/font_files.h"
#include "text_fixture.h"

namespace texttest {
namespace {

namespace fs = std::filesystem;

// Fixture for builds with the fake font set up on top of the base fixture. A build leaves its
// result on disk, so a test that wants to look at glyphs has to call load_built afterwards with
// the same face, height and width.
class BuilderTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    use_fake();
  }
  // Expected names are written in Shift-JIS like the other literals here, and converted because
  // the path on disk is UTF-8.
  std::string user_file(const std::string& sjis_name) {
    return user_root + "/savedata/" + host::sjis_to_utf8(sjis_name);
  }
  // Loads the built file as the cache (it is not loaded by the builder).
  void load_built(const char* face, int height, int width) { font_cache_load(face, height, width); }
};

TEST_F(BuilderTest, CharacterListHoldsTheCommonCharactersInCodeOrder) {
  const auto& chars = fontcache_builder_chars();
  ASSERT_EQ(chars.size(), 2222u);
  EXPECT_TRUE(std::is_sorted(chars.begin(), chars.end()));
  // Sorted order alone would allow repeats; an equal set size rules them out. The binary search
  // below depends on this order.
  EXPECT_EQ(std::set<uint16_t>(chars.begin(), chars.end()).size(), chars.size());
  auto has = [&](std::string_view two) {
    uint16_t v = uint16_t(uint8_t(two[0]) << 8 | uint8_t(two[1]));
    return std::binary_search(chars.begin(), chars.end(), v);
  };
  std::string_view symbols = "　、。・：？！゛々ー―～…“”（）｛｝「」『』＝＜＞％＆☆♪ｗ";
  // Each symbol takes two Shift-JIS bytes, so the index moves by two and the failure message
  // prints i / 2, the symbol's position.
  for (size_t i = 0; i < symbols.size(); i += 2) EXPECT_TRUE(has(symbols.substr(i, 2))) << i / 2;
  for (const char* c : {"ぁ", "あ", "ん", "ァ", "ヴ", "ヶ", "〝", "〟", "腕"})
    EXPECT_TRUE(has(c)) << c;
  for (const char* c : {"ぢ", "ゎ", "ゐ", "ゑ", "ヂ", "ヮ", "ヰ", "ヱ", "ヵ", "Ａ", "ゝ"})
    EXPECT_FALSE(has(c)) << c;
  int level1 = 0, level2 = 0;
  // The two ranges do not overlap. Their 1883 and 146 characters make 2029, which leaves 193 of
  // the 2222 for kana, symbols and whatever else lies outside both.
  for (uint16_t v : chars) {
    level1 += v >= 0x889F && v <= 0x9872;
    level2 += v >= 0x989F && v <= 0xEAA4;
    const char two[2] = {char(v >> 8), char(v & 0xFF)};
    EXPECT_EQ(host::sjis_to_utf8(std::string_view(two, 2)).find('?'), std::string::npos)
        << std::hex << v;
  }
  EXPECT_EQ(level1, 1883);
  EXPECT_EQ(level2, 146);
}

TEST_F(BuilderTest, BuildsAFileOfEveryCharacterFromItsOwnFontAndPage) {
  struct Case {
    int height, width;
    const char* name;
    int font_w;  // the font's width: 4 x width, + 2 for an odd height
  };
  // The file name carries 4 x width and 4 x height, not the font's real width: height 21 gives 084
  // and a font 42 wide, yet the name still says 040. The names differ, so the first case's file
  // does not stop the second build.
  const Case cases[] = {{20, 10, "fc_Face_040x080.fcd", 40}, {21, 10, "fc_Face_040x084.fcd", 42}};
  for (const auto& c : cases) {
    // The previous round loaded its built file as the cache; without this reset the check below
    // that nothing is loaded would fail in the second round.
    text_reset_all();
    env("FC_NAME Face\nFC_HEIGHT " + std::to_string(c.height) + "\nFC_WIDTH " +
        std::to_string(c.width) + "\nFC_PROPORTIONAL 1\n");
    // Taking the logs empties them, so what is read after the build comes from the build alone.
    host::take_font_creates();
    host::take_font_draws();
    fontcache_build();
    auto creates = host::take_font_creates();
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].face, "Face");
    EXPECT_EQ(creates[0].height, c.height * 4);
    EXPECT_EQ(creates[0].width, c.font_w);
    EXPECT_EQ(creates[0].charset, host::FONT_CHARSET_SHIFTJIS);
    EXPECT_EQ(creates[0].pitch, host::FONT_PITCH_DEFAULT);
    auto draws = host::take_font_draws();
    ASSERT_EQ(draws.size(), 2222u);
    for (const auto& d : draws) {
      ASSERT_EQ(d.canvas_width, 4 * c.font_w);
      ASSERT_EQ(d.canvas_height, c.height * 4);
      // For the first case the page is 4 x 40 = 160 wide, so d is 80 and each character is drawn
      // at (81, 1).
      ASSERT_EQ(d.x, d.canvas_width / 2 + 1);  // (d + 1, 1), d half the page
      ASSERT_EQ(d.y, 1);
    }
    ASSERT_TRUE(fs::exists(user_file(c.name))) << c.name;
    EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');  // built, not loaded
    load_built("Face", c.height, c.width);
    const glyph_cache& cache = glyph_cache_loaded();
    int glyphs = 0;
    for (uint16_t v : fontcache_builder_chars()) {
      // The cache wants the lead byte in the low half, the reverse of the list: 0x82A0 becomes
      // 0xA082.
      uint32_t code = uint32_t(v >> 8) | uint32_t(v & 0xFF) << 8;
      glyphs += glyph_cache_has(cache, code);
      // A full-width character is twice the font's width: (80 + 3) / 4 gives 20 in the first case
      // and (84 + 3) / 4 gives 21 in the second.
      ASSERT_EQ(cache.header.advance[code], (2 * c.font_w + 3) / 4)
          << std::hex << v;  // (cx + 3) / 4
    }
    EXPECT_EQ(glyphs, 2222);
  }
}

TEST_F(BuilderTest, KeepsTheReducedColumnsOfEachGlyph) {
  env("FC_NAME Face\nFC_HEIGHT 20\nFC_WIDTH 10\n");
  // "あ" is 80 wide (a = 20): ink the first 4 x 4 block the reduction reads, at (d - 2a, 0), and
  // for "い" only its centre pixel (1, 1).
  font.ink = [](const host::FontRequest&, std::string_view ch, const host::FontCanvas& c, int x,
                int y) {
    // The draw arrives at (81, 1), so taking off the 1 and 2a = 40 gives (40, 0), the corner of
    // the block that becomes the glyph's first pixel.
    int bx = x - 1 - 40, by = y - 1;
    if (ch == "あ") {
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) host::font_ink(c, bx + dx, by + dy);
    } else if (ch == "い") {
      host::font_ink(c, bx + 1, by + 1);
    }
  };
  fontcache_build();
  load_built("Face", 20, 10);
  std::vector<uint8_t> out(20 * 20);
  glyph_cache_fetch(0xA082, out.data(), 20);
  EXPECT_EQ(out[0], 0);
  // 255 is a blank pixel and 0 full ink. Only one of the 20 x 20 = 400 pixels had ink under it, so
  // 399 stay blank.
  EXPECT_EQ(std::count(out.begin(), out.end(), 255), 399);
  glyph_cache_fetch(0xA282, out.data(), 20);  // "い"
  // One inked pixel out of the block's sixteen leaves a light grey, between 0 and 255.
  EXPECT_EQ(out[0], 229);
  EXPECT_EQ(std::count(out.begin(), out.end(), 255), 399);
}

TEST_F(BuilderTest, MinchoFacesGetTheExtraStrikesUnlessTheCacheIsSmart) {
  struct Case {
    const char* smart;
    size_t strikes;
    const char* name;
  };
  // The bar in FC_NAME stands for the space in the face's name. The smart cache uses the prefix
  // fca_ instead of fc_, so the second case is not stopped by the file the first one left.
  const Case cases[] = {{"0", 4, "fc_ＭＳ 明朝_040x080.fcd"},
                        {"1", 1, "fca_ＭＳ 明朝_040x080.fcd"}};
  for (const auto& c : cases) {
    env(std::string("FC_NAME ＭＳ|明朝\nFC_HEIGHT 20\nFC_WIDTH 10\nFONTCACHESMART ") + c.smart +
        "\n");
    host::take_font_draws();
    fontcache_build();
    auto draws = host::take_font_draws();
    ASSERT_EQ(draws.size(), 2222u * c.strikes);
    // The four strikes of a character come one after another, at the corners of a square around
    // (d, 0), so the first four draws belong to the first character.
    if (c.strikes == 4) {
      int d = draws[0].canvas_width / 2;
      EXPECT_EQ(std::make_pair(draws[0].x, draws[0].y), std::make_pair(d + 1, 1));
      EXPECT_EQ(std::make_pair(draws[1].x, draws[1].y), std::make_pair(d - 1, 1));
      EXPECT_EQ(std::make_pair(draws[2].x, draws[2].y), std::make_pair(d + 1, -1));
      EXPECT_EQ(std::make_pair(draws[3].x, draws[3].y), std::make_pair(d - 1, -1));
    }
    EXPECT_TRUE(fs::exists(user_file(c.name))) << c.name;
  }
}

TEST_F(BuilderTest, DoesNothingWhenTheFileExistsOrNothingIsAsked) {
  struct Case {
    std::string env;
    bool existing;
  };
  // After the existing file come a missing name, a missing height, a missing width, a negative
  // height and a width that is too large.
  const Case cases[] = {
      {"FC_NAME Face\nFC_HEIGHT 20\nFC_WIDTH 10\n", true},  // even an empty file is kept
      {"FC_HEIGHT 20\nFC_WIDTH 10\n", false},
      {"FC_NAME Face\nFC_WIDTH 10\n", false},
      {"FC_NAME Face\nFC_HEIGHT 20\n", false},
      {"FC_NAME Face\nFC_HEIGHT -20\nFC_WIDTH 10\n", false},
      {"FC_NAME Face\nFC_HEIGHT 20\nFC_WIDTH 99999\n", false},
  };
  for (const auto& c : cases) {
    // A file left by an earlier round would make the builder stop for the wrong reason.
    fs::remove_all(user_root);
    if (c.existing) {
      fs::create_directories(user_root + "/savedata");
      std::ofstream(user_file("fc_Face_040x080.fcd"));
    }
    env(c.env);
    host::take_font_creates();
    fontcache_build();
    // No font may even be created, so the builder has to decide before it does any drawing work.
    EXPECT_TRUE(host::take_font_creates().empty()) << c.env;
    if (c.existing)
      EXPECT_EQ(fs::file_size(user_file("fc_Face_040x080.fcd")), 0u);
    else
      EXPECT_FALSE(fs::exists(user_root + "/savedata")) << c.env;
  }
}

TEST_F(BuilderTest, SecondBuilderReadsItsOwnKeys) {
  // Both sets of keys are given, so reading the wrong one would show up as a file for First. Width
  // 8 and height 16 give 032x064.
  env("FC_NAME First\nFC_HEIGHT 20\nFC_WIDTH 10\nFC_NAME2 Second\nFC_HEIGHT2 16\nFC_WIDTH2 8\n");
  fontcache_build2();
  EXPECT_TRUE(fs::exists(user_file("fc_Second_032x064.fcd")));
  EXPECT_FALSE(fs::exists(user_file("fc_First_040x080.fcd")));
}

TEST_F(BuilderTest, ShutdownWritesTheCacheAndRemovesTheGamesFonts) {
  fs::create_directories(user_root + "/savedata");
  font_cache_load("Face", 20, 10);
  // 40 bytes are 20 rows of 2. The stored glyph gives the cache something to write at shutdown.
  std::vector<uint8_t> rows(40, 3);
  glyph_cache_store(0x41, 2, rows.data(), 2);
  std::string font_path = dir.write("font/a.ttf", "not a font");
  ASSERT_EQ(font_file_register(font_path.c_str()), 0);
  // A refused path must not join the list, which is why the single entry's next is null below.
  ASSERT_EQ(font_file_register(std::string(260, 'x').c_str()), 1);  // longer than its field
  ASSERT_NE(font_file_list(), nullptr);
  EXPECT_EQ(font_file_list()->next, nullptr);
  ExecOut();
  EXPECT_TRUE(fs::exists(user_file("fc_Face_040x080.fcd")));
  EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');
  EXPECT_EQ(font_file_list(), nullptr);
}

}  // namespace
}  // namespace texttest

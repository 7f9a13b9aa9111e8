// The renderer's own arithmetic, on a fake font: measuring, the font and glyph page made for a
// record, where each character is drawn, the plain copy and the 4 x 4 reduction, bold, edges and
// shadows with their colours and order, and what a bad style does.
#include <map>
#include <tuple>

#include "text_fixture.h"
#include "vm/pending.h"

namespace texttest {
namespace {

std::string times_a(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "あ";
  return s;
}

class RenderTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    use_fake();
  }
  // Draws onto a fresh 24-bit page filled with grey; returns the advance.
  int32_t draw(const font_record& r, std::string_view text, page_rect* out = nullptr) {
    if (!target) target = page_new_rgb(64, 40, 0);
    std::memset(target->bits, 0x77, size_t(target->pitch) * target->height);
    page_rect rect{};
    int32_t w = text_render(&r, target, text, &rect);
    if (out) *out = rect;
    return w;
  }
  page* target = nullptr;
};

TEST_F(RenderTest, MeasureFollowsTheFactorsRules) {
  struct Case {
    int mode;
    const char* text;
    int extent;  // every character's extent
    std::vector<int32_t> widths;
  };
  const Case cases[] = {
      {1, "a", 13, {3}},                               // (13 + 3) / 4 - 1 for a one-byte character
      {1, "あ", 40, {10}},                             // (40 + 3) / 4
      {1, "aあb", 13, {3, 4, 3}}, {0, "a", 13, {13}},  // plain: the extent as it is
      {0, "aあ", 40, {40, 40}},
  };
  for (const auto& c : cases) {
    text_render_mode_set(c.mode);
    font.extent_of = [&](const host::FontRequest&, std::string_view) { return c.extent; };
    font_record r = record();
    text_size size{};
    int32_t total = 0;
    for (int32_t w : c.widths) total += w;
    EXPECT_EQ(text_measure(&r, c.text, 1, &size), total) << c.text << " mode " << c.mode;
    EXPECT_EQ(size.width, total);
    EXPECT_EQ(size.height, 20);
    EXPECT_EQ(text_width_list(), c.widths) << c.text;
  }
  // Measuring without storing leaves the list of the last stored measure.
  font_record r = record();
  text_size size{};
  text_measure(&r, "aaaa", 0, &size);
  EXPECT_EQ(text_width_list().size(), 2u);
}

TEST_F(RenderTest, FontAndGlyphPageAreMadeForTheRecordAtTheFactor) {
  text_links_get().font_is_extra = [](const char* face) {
    return std::string_view(face) == "Engine" ? 1 : 0;
  };
  struct Case {
    int mode, size, width;
    const char* face;
    int proportional;
    int height4, width4, pitch;
  };
  const Case cases[] = {
      {1, 20, 10, "ＭＳ ゴシック", 0, 80, 40, host::FONT_PITCH_DEFAULT},
      {1, 21, 10, "ＭＳ ゴシック", 0, 84, 42, host::FONT_PITCH_DEFAULT},  // odd size: + m / 2
      {0, 21, 10, "ＭＳ ゴシック", 0, 21, 10, host::FONT_PITCH_DEFAULT},
      {0, 20, 10, "ＭＳ ゴシック", 1, 20, 10,
       host::FONT_PITCH_DEFAULT},  // only engine fonts ask a pitch
      {1, 20, 10, "Engine", 1, 80, 40, host::FONT_PITCH_VARIABLE},
      {1, 20, 10, "Engine", 0, 80, 40, host::FONT_PITCH_FIXED},
  };
  for (const auto& c : cases) {
    text_reset_all();
    text_links_get().font_is_extra = [](const char* face) {
      return std::string_view(face) == "Engine" ? 1 : 0;
    };
    host::take_font_creates();
    host::take_font_draws();
    text_render_mode_set(c.mode);
    font_record r = record(c.size, c.width);
    font_record_set_face(&r, c.face);
    r.proportional = c.proportional;
    draw(r, "あ");
    auto creates = host::take_font_creates();
    ASSERT_EQ(creates.size(), 1u) << c.face << " " << c.size;
    EXPECT_EQ(creates[0].face, c.face);
    EXPECT_EQ(creates[0].height, c.height4);
    EXPECT_EQ(creates[0].width, c.width4);
    EXPECT_EQ(creates[0].pitch, c.pitch);
    EXPECT_EQ(creates[0].charset, host::FONT_CHARSET_DEFAULT);
    auto draws = host::take_font_draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].canvas_width, 4 * c.width4);  // the glyph page: 4 x the font width ...
    EXPECT_EQ(draws[0].canvas_height, c.height4);    // ... by the font height
  }
}

TEST_F(RenderTest, FontIsMadeAgainOnlyWhenFaceSizeWidthOrPitchChange) {
  text_links_get().font_is_extra = [](const char* face) {
    return std::string_view(face) == "Engine" ? 1 : 0;
  };
  font_record r = record();
  auto creates_after = [&](auto change) {
    change(r);
    draw(r, "あ");
    return host::take_font_creates().size();
  };
  EXPECT_EQ(creates_after([](font_record&) {}), 1u);
  EXPECT_EQ(creates_after([](font_record& x) { x.x = 5, x.colour = 0x123456, x.edge = 0; }), 0u);
  EXPECT_EQ(creates_after([](font_record& x) { x.proportional = 1; }), 0u);  // not an engine font
  EXPECT_EQ(creates_after([](font_record& x) { x.size = 24; }), 1u);
  EXPECT_EQ(creates_after([](font_record& x) { x.width = 12; }), 1u);
  EXPECT_EQ(creates_after([](font_record& x) { font_record_set_face(&x, "Other"); }), 1u);
  EXPECT_EQ(creates_after([](font_record& x) { font_record_set_face(&x, "Engine"); }), 1u);
  EXPECT_EQ(creates_after([](font_record& x) { x.proportional = 0; }), 1u);  // its pitch changes
  EXPECT_EQ(creates_after([](font_record&) {}), 0u);
}

TEST_F(RenderTest, CharactersAreDrawnAtTheirAnchorsWithTheExtraStrikes) {
  struct Case {
    int mode;
    const char* face;
    const char* smart;
    std::vector<std::pair<int, int>> anchors;
  };
  // "あ" measures w = 20 in both modes (extent 80 at m = 4, 20 at m = 1).
  const Case cases[] = {
      {1, "ＭＳ ゴシック", "0", {{81, 1}}},
      {1, "ＭＳ 明朝", "0", {{81, 1}, {79, 1}, {81, -1}, {79, -1}}},
      {1, "ＭＳ 明朝", "1", {{81, 1}}},
      {0, "ＭＳ ゴシック", "0", {{20, 0}}},
      {0, "ＭＳ 明朝", "0", {{20, 0}, {21, 0}}},
      {0, "ＭＳ 明朝", "1", {{20, 0}}},
  };
  for (const auto& c : cases) {
    env(std::string("FONTCACHESMART ") + c.smart + "\n");
    text_render_mode_set(c.mode);
    font_record r = record();
    font_record_set_face(&r, c.face);
    host::take_font_draws();
    draw(r, "あ");
    std::vector<std::pair<int, int>> got;
    for (const auto& d : host::take_font_draws()) {
      EXPECT_EQ(d.ch, "あ");
      got.emplace_back(d.x, d.y);
    }
    EXPECT_EQ(got, c.anchors) << c.face << " mode " << c.mode << " smart " << c.smart;
  }
}

TEST_F(RenderTest, PlainCopyTakesTheColumnsFromHalfTheWidthOn) {
  text_render_mode_set(0);
  // Ink at the glyph page's column w / 2 + k lands in the mask's column cursor + k; the column
  // before w / 2 is never copied.
  font.ink = [](const host::FontRequest&, std::string_view ch, const host::FontCanvas& c, int x,
                int) {
    int w = x;  // drawn at (w, 0)
    int k = ch == "a" ? 0 : 3;
    host::font_ink(c, w / 2 + k, 2);
    host::font_ink(c, w / 2 - 1, 4);
  };
  font_record r = record();
  EXPECT_EQ(draw(r, "aあ"), 30);  // 10 + 20
  const page* m = text_line_mask();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 640);
  EXPECT_EQ(m->height, 20);
  int ink = 0;
  for (int y = 0; y < m->height; ++y)
    for (int x = 0; x < m->width; ++x) ink += mask_at(m, x, y) != 255;
  EXPECT_EQ(ink, 2);
  EXPECT_EQ(mask_at(m, 0, 2), 0);
  EXPECT_EQ(mask_at(m, 13, 2), 0);
}

TEST_F(RenderTest, ReductionWeighsTheCentreTwice) {
  page* g = page_new_grey(8, 8, 0);
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, uint8_t>> pixels;  // set before reducing
    int bx, by;
    uint8_t expected;
  };
  std::vector<std::tuple<int, int, uint8_t>> all, centre, border;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      all.emplace_back(x, y, 0);
      ((x == 1 || x == 2) && (y == 1 || y == 2) ? centre : border).emplace_back(x, y, 0);
    }
  const Case cases[] = {
      {"no ink", {}, 0, 0, 255},
      {"full ink", all, 0, 0, 0},
      {"a corner", {{0, 0, 0}}, 0, 0, 242},                        // 19 x 255 / 20
      {"a centre pixel", {{1, 1, 0}}, 0, 0, 229},                  // 18 x 255 / 20
      {"the centre", centre, 0, 0, 153},                           // 12 x 255 / 20
      {"the border", border, 0, 0, 102},                           // 8 x 255 / 20
      {"a grey corner", {{3, 3, 100}}, 0, 0, 247},                 // (19 x 255 + 100) / 20
      {"past the right edge", {{6, 4, 0}, {7, 5, 0}}, 6, 4, 216},  // outside counts as no ink
      {"before the top left", {{0, 0, 0}, {1, 1, 0}}, -2, -2, 216},
  };
  for (const auto& c : cases) {
    std::memset(g->bits, 255, size_t(g->pitch) * g->height);
    for (auto [x, y, v] : c.pixels) g->bits[y * g->pitch + x] = v;
    EXPECT_EQ(text_reduce_block(g, c.bx, c.by), c.expected) << c.name;
  }
}

TEST_F(RenderTest, OversampledGlyphIsReducedFromItsBlocks) {
  font.ink = box_ink(&font);
  font_record r = record();
  EXPECT_EQ(draw(r, "あ"), 20);
  // Drawn at (81, 1) with extent 80: ink in columns 41..120 and rows 1..80 of the glyph page;
  // mask column c reads columns 40 + 4c .. 43 + 4c, mask row r reads rows 4r .. 4r + 3.
  const page* m = text_line_mask();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mask_at(m, 0, 0), 89);  // 7 plain pixels without ink: 7 x 255 / 20
  EXPECT_EQ(mask_at(m, 0, 5), 51);  // the block's first column: 4 x 255 / 20
  EXPECT_EQ(mask_at(m, 5, 0), 51);  // the block's first row
  EXPECT_EQ(mask_at(m, 5, 5), 0);
  EXPECT_EQ(mask_at(m, 19, 19), 0);
  EXPECT_EQ(mask_at(m, 20, 5), 255);  // past the glyph
}

TEST_F(RenderTest, BoldTakesTheDarkestOfEachPixelAndItsRightAndLowerNeighbours) {
  text_render_mode_set(0);
  text_links_get().font_bold = [] { return 1; };
  // "ab" at size 8, width 4: w = 4 each, the mask 8 rows high; "a" inks mask (1, 3) and (2, 7).
  font.ink = [](const host::FontRequest&, std::string_view ch, const host::FontCanvas& c, int x,
                int) {
    if (ch != "a") return;
    host::font_ink(c, x / 2 + 1, 3);
    host::font_ink(c, x / 2 + 2, 7);
  };
  font_record r = record(8, 4);
  draw(r, "ab");
  const page* m = text_line_mask();
  std::vector<std::pair<int, int>> inked;
  for (int y = 0; y < m->height; ++y)
    for (int x = 0; x < 16; ++x)
      if (mask_at(m, x, y) != 255) inked.emplace_back(x, y);
  // (1, 3) spreads to its left and upper neighbours; the last row is not filtered, so (2, 7)
  // only darkens the row above it.
  const std::vector<std::pair<int, int>> expected = {{0, 2}, {1, 2}, {0, 3}, {1, 3},
                                                     {1, 6}, {2, 6}, {2, 7}};
  EXPECT_EQ(inked, expected);
}

// The paints of one edge style, in their order: offset and colour.
struct Paint {
  int dx, dy;
  uint32_t colour;
};

std::vector<Paint> paints_of(int style, uint32_t edge, int K, int J, bool shadow, bool outline) {
  std::vector<Paint> p;
  auto dirs = [&] {
    for (auto [x, y] : std::vector<std::pair<int, int>>{
             {J, J}, {-J, J}, {J, -J}, {-J, -J}, {J, 0}, {-J, 0}, {0, -J}, {0, J}})
      p.push_back({x, y, edge});
  };
  switch (style) {
    case 0:
      p.push_back({K, J, edge});
      break;
    case 1:
      dirs();
      break;
    case 2:
      dirs();
      p.push_back({2 * J, 2 * J, edge});
      p.push_back({2 * J, J, edge});
      break;
    case 3:
      p.push_back({2 * J, 2 * J, edge | 0x808080});
      p.push_back({2 * J, J, edge | 0x808080});
      dirs();
      break;
    case 4:
    case 5:
    case 6:
    case 7: {
      int sx = style == 5 ? 2 * J + 1 : 2 * J;
      uint32_t c = style >= 6 ? (edge & 0xFFFFFF) : (edge | 0x505050);
      if (shadow) p.insert(p.end(), 2, Paint{sx, 2 * J, c});
      if (outline) dirs();
      break;
    }
    default:
      break;
  }
  return p;
}

TEST_F(RenderTest, EdgeStylesPaintTheirOffsetsColoursAndOrder) {
  text_render_mode_set(0);
  // Two pixels of full ink at mask (0, 0) and (1, 0): overlapping paints show their order.
  font.ink = [](const host::FontRequest&, std::string_view, const host::FontCanvas& c, int x, int) {
    host::font_ink(c, x / 2, 0);
    host::font_ink(c, x / 2 + 1, 0);
  };
  const uint32_t text_colour = 0x00ABCDEF, edge_colour = 0x00102030;
  for (int size : {8, 20, 36}) {
    int K = std::max(1, size / 9), J = std::max(1, size / 18);
    for (int style : {0, 1, 2, 3, 4, 5, 6, 7, 8, 127}) {
      for (int switches = 0; switches < 4; ++switches) {
        bool shadow = switches & 1, outline = switches & 2;
        if (style < 4 && switches != 3) continue;  // styles 0 to 3 ignore the switches
        text_links_get().font_shadow = shadow ? +[] { return 1; } : +[] { return 0; };
        text_links_get().fuchidori = outline ? +[] { return 1; } : +[] { return 0; };
        font_record r = record(size, size / 2);
        r.x = 20;
        r.y = 10;
        r.colour = static_cast<int32_t>(text_colour);
        r.edge = static_cast<int32_t>(uint32_t(style) << 24 | edge_colour);
        invalidations().clear();
        page_rect out{};
        int32_t W = draw(r, "あ", &out);
        EXPECT_EQ(W, size);
        // Expected pixels: the page's grey, then each paint in order, then the text.
        std::map<std::pair<int, int>, uint32_t> expected;
        auto paint = [&](int dx, int dy, uint32_t colour) {
          for (int k = 0; k < 2; ++k) expected[{20 + dx + k, 10 + dy}] = colour & 0xFFFFFF;
        };
        for (const auto& p : paints_of(style, r.edge, K, J, shadow, outline))
          paint(p.dx, p.dy, p.colour);
        paint(0, 0, text_colour);
        std::string where = "size " + std::to_string(size) + " style " + std::to_string(style) +
                            " switches " + std::to_string(switches);
        for (int y = 0; y < target->height; ++y)
          for (int x = 0; x < target->width; ++x) {
            auto it = expected.find({x, y});
            ASSERT_EQ(colour_at(target, x, y), it == expected.end() ? 0x777777u : it->second)
                << where << " at " << x << "," << y;
          }
        int grow_w = style <= 1 ? K + 1 : style <= 7 ? 2 * K + 1 : 0;
        int grow_h = style <= 1 ? J : style <= 7 ? 2 * J : 0;
        EXPECT_EQ(out.x, 20) << where;
        EXPECT_EQ(out.y, 10) << where;
        EXPECT_EQ(out.width, W + grow_w) << where;
        EXPECT_EQ(out.height, size + grow_h) << where;
        ASSERT_EQ(invalidations().size(), 1u) << where;
        EXPECT_EQ(invalidations()[0].p, target);
        EXPECT_EQ(invalidations()[0].r.width, out.width);
        EXPECT_EQ(invalidations()[0].r.height, out.height);
      }
    }
  }
}

TEST_F(RenderTest, NoInkLeavesThePageAsItWasAndNoEdgeClaimsOnlyTheText) {
  // The fake draws nothing: every mask byte stays 255, which paints nothing.
  font_record r = record();
  r.edge = -1;
  r.x = 3;
  r.y = 4;
  page_rect out{};
  int32_t W = draw(r, "あい", &out);
  EXPECT_EQ(W, 40);
  for (int i = 0; i < target->pitch * target->height; ++i) ASSERT_EQ(target->bits[i], 0x77);
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 4);
  EXPECT_EQ(out.width, 40);
  EXPECT_EQ(out.height, 20);
  ASSERT_EQ(invalidations().size(), 1u);
  EXPECT_EQ(r.x, 3);  // the caller moves the cursor
}

TEST_F(RenderTest, EmptyTextTouchesNothing) {
  font_record r = record();
  target = page_new_rgb(8, 8, 0);
  page_rect out = {1, 2, 3, 4};
  EXPECT_EQ(text_render(&r, target, "", &out), 0);
  EXPECT_EQ(out.x, 1);
  EXPECT_EQ(out.width, 3);
  EXPECT_TRUE(invalidations().empty());
  EXPECT_TRUE(host::take_font_creates().empty());
  EXPECT_EQ(text_line_mask(), nullptr);
}

TEST_F(RenderTest, WidthOverrideServesOneRenderOnly) {
  font_record r = record();
  text_render_width_override_set(300);
  page_rect out{};
  EXPECT_EQ(draw(r, "あ", &out), 301);
  EXPECT_EQ(out.width, 301);
  EXPECT_EQ(text_render_width_override_get(), 0);
  EXPECT_EQ(draw(r, "あ", &out), 20);
  EXPECT_EQ(out.width, 20);
}

TEST_F(RenderTest, ModeTwoDrawsAndMeasuresPlainWhileTextIsSkipped) {
  static int skipping = 0;
  vm_pending_get().text_skip_now = [] { return skipping; };
  text_render_mode_set(2);
  font.extent_of = [](const host::FontRequest& s, std::string_view) {
    return s.height == 20 ? 17 : 80;
  };
  font_record r = record();
  for (int skip : {1, 0}) {
    skipping = skip;
    host::take_font_creates();
    text_size size{};
    EXPECT_EQ(text_measure(&r, "あ", 0, &size), skip ? 17 : 20);
    auto creates = host::take_font_creates();
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].height, skip ? 20 : 80);
    EXPECT_EQ(draw(r, "あ"), skip ? 17 : 20);
  }
  text_render_mode_set(7);  // any other mode is oversampled
  EXPECT_EQ(text_render_factor(), 4);
  text_render_mode_set(0);
  EXPECT_EQ(text_render_factor(), 1);
}

TEST_F(RenderTest, SkipStateChangingBetweenMeasureAndDrawNeverWritesPastTheMask) {
  // Mode 2 asks the skip state when measuring and again when drawing: measured plain (5 pixels
  // a character here) and drawn oversampled from a cache whose glyphs are 20 wide.
  env("CLIENT_WIDTH 64\n");
  static int asks = 0;
  asks = 0;
  vm_pending_get().text_skip_now = [] { return asks++ % 2 == 0 ? 1 : 0; };
  font.extent_of = [](const host::FontRequest& s, std::string_view) {
    return s.height == 20 ? 5 : 80;
  };
  font_cache_load("ＭＳ ゴシック", 20, 10);
  std::vector<uint8_t> rows(20 * 20);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % 20 * 10);  // column k holds 10k
  glyph_cache_store(0xA082, 20, rows.data(), 20);
  text_render_mode_set(2);
  font_record r = record();
  r.cache_match = 1;
  EXPECT_EQ(draw(r, times_a(13)), 13 * 5);
  // Glyphs from column 45 on would reach past column 63: the font draws them (no ink here)
  // rather than the cache spilling them into the next row or past the mask.
  const page* m = text_line_mask();
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(mask_at(m, 0, y), 0);
    EXPECT_EQ(mask_at(m, 4, y), 40);
    EXPECT_EQ(mask_at(m, 44, y), 40);  // the last hit, at column 40
    EXPECT_EQ(mask_at(m, 63, y), 255);
  }
}

TEST_F(RenderTest, TextWiderThanTheMaskStillCountsEveryCharacter) {
  env("CLIENT_WIDTH 64\n");
  font.ink = box_ink(&font);
  font_record r = record();
  page_rect out{};
  std::string text;
  for (int i = 0; i < 10; ++i) text += "あ";
  EXPECT_EQ(draw(r, text, &out), 200);
  EXPECT_EQ(out.width, 200);
  const page* m = text_line_mask();
  EXPECT_EQ(m->width, 64);
  EXPECT_EQ(mask_at(m, 63, 10), 0);  // the fourth character is cut at the mask's edge
}

TEST_F(RenderTest, StylesThatCannotBeDrawnAreMeasuredAndDrawNothing) {
  font.ink = box_ink(&font);
  struct Case {
    int size, width;
  };
  const Case cases[] = {{0, 10},         {-5, 10},   {1025, 10},  {100000, 10},
                        {INT32_MIN, 10}, {20, 2000}, {20, -2000}, {20, INT32_MAX}};
  for (const auto& c : cases) {
    font_record r = record(c.size, c.width);
    text_size size{};
    int32_t measured = text_measure(&r, "aあ", 0, &size);
    invalidations().clear();
    page_rect out{};
    EXPECT_EQ(draw(r, "aあ", &out), measured) << c.size << " x " << c.width;
    EXPECT_EQ(out.width, measured);
    EXPECT_TRUE(invalidations().empty());
    for (int i = 0; i < target->pitch * target->height; ++i)
      ASSERT_EQ(target->bits[i], 0x77) << c.size;
  }
}

TEST_F(RenderTest, OneByteCharacterOfNoExtentStepsBackWithoutWritingOutsideTheMask) {
  // Extent 0 measures (0 + 3) / 4 - 1 = -1 oversampled: the cursor stands left of the mask.
  font.extent_of = [](const host::FontRequest& s, std::string_view ch) {
    return ch == "\x01" ? 0 : 2 * s.width;
  };
  font.ink = box_ink(&font);
  font_cache_load("ＭＳ ゴシック", 20, 10);
  font_record r = record();
  r.cache_match = font_record_cache_match(r);
  EXPECT_EQ(draw(r, "\x01\x01あ"), 18);
  EXPECT_EQ(text_width_list(), (std::vector<int32_t>{-1, -1, 20}));
  const page* m = text_line_mask();
  EXPECT_EQ(mask_at(m, 17, 10), 0);  // "あ" from column -2: its columns 2..19 land at 0..17
  EXPECT_EQ(mask_at(m, 18, 10), 255);
  EXPECT_FALSE(
      glyph_cache_has(glyph_cache_loaded(), 0xA082));  // never stored from outside the mask
}

TEST_F(RenderTest, FaceNamesAreCutToTheirField) {
  struct Case {
    std::string face;
    size_t kept;
    int thicken;
  };
  std::string kana16;
  for (int i = 0; i < 16; ++i) kana16 += "あ";
  const Case cases[] = {
      {std::string(40, 'A'), 31, 0},
      {kana16, 30, 0},  // never half a character
      {"a" + kana16.substr(0, 30), 31, 0},
      {std::string("Face\0Tail", 9), 4, 0},
      {"ＭＳ 明朝", 9, 1},
      {"ＭＳ ゴシック", 13, 0},
  };
  for (const auto& c : cases) {
    font_record r = record();
    font_record_set_face(&r, c.face);
    EXPECT_EQ(font_record_face(r).size(), c.kept) << c.face;
    EXPECT_EQ(font_record_face(r), c.face.substr(0, c.kept));
    EXPECT_EQ(r.thicken, c.thicken);
  }
  // A face with no terminator in its field is read as its 32 bytes, never further.
  font_record r = record();
  std::memset(r.face, 'X', sizeof r.face);
  EXPECT_EQ(font_record_face(r), std::string(32, 'X'));
  EXPECT_EQ(draw(r, "あ"), 20);
  EXPECT_EQ(host::take_font_creates().back().face, std::string(32, 'X'));
}

TEST_F(RenderTest, UnmappedBytesDrawNothingAndKeepTheirAdvance) {
  host::fonts_use_fake(nullptr);  // the box font: one cell per character
  font_record r = record();
  // Three bytes the code page lacks, "a", and a lead byte that ends the text.
  EXPECT_EQ(draw(r,
                 "\x80\xA0\xFD"
                 "a\x82"),
            5 * 9);
  const page* m = text_line_mask();
  auto column_has_ink = [&](int x) {
    for (int y = 0; y < m->height; ++y)
      if (mask_at(m, x, y) != 255) return true;
    return false;
  };
  for (int x = 0; x < 27; ++x) EXPECT_FALSE(column_has_ink(x)) << x;
  EXPECT_TRUE(column_has_ink(31));
  for (int x = 36; x < 45; ++x) EXPECT_FALSE(column_has_ink(x)) << x;
}

}  // namespace
}  // namespace texttest

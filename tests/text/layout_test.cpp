// The line breaker as the console drives it: each line taken off the front of the pending text,
// the next one starting at box_left + indent. Full-width characters are 20 pixels wide and
// half-width ones 10 (a size 20, width 10 style drawn oversampled).
#include "text/layout.h"

#include "text_fixture.h"

namespace texttest {
namespace {

std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Laid {
  std::vector<std::string> lines;
  std::vector<int> starts;  // the cursor x of each line
};

class LayoutTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    use_fake();
    // "■" is three cells wide, "◆" wider than any box.
    font.extent_of = [](const host::FontRequest& s, std::string_view ch) {
      if (ch == "■") return 3 * s.width;
      if (ch == "◆") return 60 * s.width;
      return ch.size() > 1 ? 2 * s.width : s.width;
    };
    box = record();
    box.box_left = 30;
    box.box_top = 0;
    box.box_width = 400;
    box.box_height = 400;
  }
  Laid lay_out(std::string text, layout_markers markers = {}) {
    Laid out;
    box.x = box.box_left;
    for (int guard = 0; guard < 100; ++guard) {
      std::string line;
      out.starts.push_back(box.x);
      text_layout_line(&box, &text, markers, &line);
      out.lines.push_back(line);
      if (text.empty()) break;
      box.x = box.box_left + box.indent;
    }
    return out;
  }
  font_record box;
};

TEST_F(LayoutTest, LinesBreakByTheRulesOfEachKinsokuType) {
  const std::string A19 = times("あ", 19), A18 = times("あ", 18), A17 = times("あ", 17);
  struct Case {
    int type;
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, "20 characters fill the line exactly", times("あ", 20) + "い", {times("あ", 20), "い"}},
      {0,
       "a word longer than the line breaks inside it",
       std::string(50, 'a'),
       {std::string(40, 'a'), std::string(10, 'a')}},
      {0,
       "half-width runs count half",
       times("ｱ", 30) + times("あ", 6),
       {times("ｱ", 30) + times("あ", 5), "あ"}},
      {0,
       "a line-start character moves down with the one before it",
       A19 + "い。う",
       {A19, "い。う"}},
      {0, "... unless that one follows an opening bracket", A18 + "「い。", {A18 + "「い", "。"}},
      {0, "an opening bracket never ends a line", A19 + "「う」", {A19, "「う」"}},
      {0,
       "an opening bracket after an opening bracket stays",
       A18 + "「「う",
       {A18 + "「「", "う"}},
      {0, "the bracket moved down leads the next line", A19 + "「。。", {A19, "「。。"}},
      {1,
       "too little room left: the last character moves down",
       times("あ", 20) + "。",
       {A19, "あ。"}},
      {1, "... unless it may not begin a line", A19 + "。い", {A19 + "。", "い"}},
      {1, "enough room left behind a wide character", A19 + "■", {A19, "■"}},
      {1, "both move down when the one before may not end a line", A18 + "「いう", {A18, "「いう"}},
      {2, "an early break near the end", times("あ", 20), {A18, "ああ"}},
      {2, "no early break after an opening bracket", A17 + "「いう", {A17 + "「い", "う"}},
      {2, "no early break before a line-start character", A18 + "。い", {A18 + "。", "い"}},
  };
  for (const auto& c : cases) {
    env("KINSOKU_TYPE " + std::to_string(c.type) + "\nSPACEINDENT 0\n");
    box.indent = 0;
    EXPECT_EQ(lay_out(c.text).lines, c.lines) << "type " << c.type << ": " << c.what;
  }
}

// A pair that may not part and makes the whole of a fresh line stays on it: moved down, it would
// leave every line empty. Moved down from inside a line, it gets a wider one.
TEST_F(LayoutTest, APairThatMayNotPartFillsANarrowFreshLine) {
  struct Case {
    int type;
    int box_width;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {1, 40, "「いう", {"「い", "う"}},
      {1, 40, "（（（", {"（（", "（"}},
      {3, 40, "「「「「", {"「「", "「「"}},
      {1, 60, "あ「いう", {"あ", "「いう"}},
  };
  for (const auto& c : cases) {
    env("KINSOKU_TYPE " + std::to_string(c.type) + "\nSPACEINDENT 0\n");
    box.indent = 0;
    box.box_width = c.box_width;
    EXPECT_EQ(lay_out(c.text).lines, c.lines) << "type " << c.type << ": " << c.text;
  }
  box.box_width = 60;
  box.x = box.box_left + 20;
  std::string pending = "「いう", line;
  text_layout_line(&box, &pending, {}, &line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(pending, "「いう");
}

TEST_F(LayoutTest, OpeningQuoteHangsTheIndentAndContinuationsDropLeadingBlanks) {
  struct Case {
    std::string env;
    std::string text;
    layout_markers markers;
    std::vector<std::string> lines;
    std::vector<int> starts;
    int indent_after;
  };
  const std::string A19 = times("あ", 19);
  const Case cases[] = {
      {"",
       "「" + A19 + times("あ", 6) + "」",
       {},
       {"「" + A19, times("あ", 6) + "」"},
       {30, 50},
       0},
      {"", "「" + A19 + "　　あ", {}, {"「" + A19, "あ"}, {30, 50}, 20},
      {"", "「" + A19 + "　 　あ", {}, {"「" + A19, "あ"}, {30, 50}, 20},
      {"", "「" + A19 + "　 　 あ", {}, {"「" + A19, " あ"}, {30, 50}, 20},  // one round of each
      {"INDENTOFFSET 5\n", "「" + A19 + "あ", {}, {"「" + A19, "あ"}, {30, 55}, 25},
      {"SPACEINDENT 0\n", "「" + A19 + "　あ", {}, {"「" + A19, "　あ"}, {30, 30}, 0},
      {"", "（" + A19 + "あ", {}, {"（" + A19, "あ"}, {30, 30}, 0},
      {"", "（" + A19 + "あ）", {0, 0, 1}, {"（" + A19, "あ）"}, {30, 50}, 0},
      {"", "『" + A19 + "あ", {0, 0, 1}, {"『" + A19, "あ"}, {30, 50}, 20},
      // An opening quote moved down takes its indent along: the next line starts at the box.
      {"", A19 + "「う」", {}, {A19, "「う」"}, {30, 30}, 0},
  };
  for (const auto& c : cases) {
    env(c.env);
    box.indent = 0;
    Laid laid = lay_out(c.text, c.markers);
    EXPECT_EQ(laid.lines, c.lines) << c.text;
    EXPECT_EQ(laid.starts, c.starts) << c.text;
    EXPECT_EQ(box.indent, c.indent_after) << c.text;
  }
}

TEST_F(LayoutTest, EdgesOfTheText) {
  // An empty text gives an empty line and leaves the indent.
  box.indent = 7;
  box.x = box.box_left;
  std::string pending, line = "old";
  text_layout_line(&box, &pending, {}, &line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(box.indent, 7);

  // A lead byte that ends the buffer is a one-byte character of its own.
  box.indent = 0;
  EXPECT_EQ(lay_out("あ\x82").lines, std::vector<std::string>{"あ\x82"});
  EXPECT_EQ(lay_out(times("あ", 19) + "a\x82").lines,
            std::vector<std::string>{times("あ", 19) + "a\x82"});

  // A character wider than the whole box stands alone on its line...
  EXPECT_EQ(lay_out("◆あ").lines, (std::vector<std::string>{"◆", "あ"}));
  // ... but at an indented start it waits for a line at the box's left edge.
  box.indent = 20;
  box.x = box.box_left + 20;
  pending = "◆";
  text_layout_line(&box, &pending, {}, &line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(pending, "◆");
}

TEST_F(LayoutTest, RubySizedRunsTakeTheirOwnWidths) {
  box.size = 10;
  box.width = 5;
  EXPECT_EQ(lay_out(times("あ", 41)).lines, (std::vector<std::string>{times("あ", 40), "あ"}));
}

TEST_F(LayoutTest, ProportionalStyleReportsItsBrokenLineToTheBoxEdge) {
  box.proportional = 1;
  box.x = 70;
  std::string pending = times("あ", 30), line;
  text_layout_line(&box, &pending, {}, &line);
  EXPECT_EQ(line, times("あ", 18));
  EXPECT_EQ(text_render_width_override_get(), 30 + 400 - 70);
  text_render_width_override_set(0);
  text_layout_line(&box, &pending, {}, &line);  // the rest fits: no override
  EXPECT_EQ(text_render_width_override_get(), 0);
  box.proportional = 0;
  pending = times("あ", 30);
  text_layout_line(&box, &pending, {}, &line);
  EXPECT_EQ(text_render_width_override_get(), 0);
}

TEST_F(LayoutTest, CachedAdvancesAndOneByteWidthsDifferFromTheRenderer) {
  font_cache_load("ＭＳ ゴシック", 20, 10);
  std::vector<uint8_t> rows(15 * 20, 255);
  glyph_cache_store(0xA082, 15, rows.data(), 15);  // "あ" cached 15 wide
  box.cache_match = font_record_cache_match(box);
  ASSERT_EQ(box.cache_match, 1);
  EXPECT_EQ(lay_out(times("あ", 27)).lines, (std::vector<std::string>{times("あ", 26), "あ"}));
  // A one-byte character: 10 in the layout, 9 in the renderer (both as the rules give them).
  EXPECT_EQ(lay_out(std::string(41, 'a')).lines,
            (std::vector<std::string>{std::string(40, 'a'), "a"}));
  text_size size{};
  EXPECT_EQ(text_measure(&box, "a", 0, &size), 9);
}

TEST_F(LayoutTest, KinsokuListsMatchWholeCharactersOnly) {
  struct Case {
    const char* text;
    int head, end;
  };
  const Case cases[] = {
      {"。", 1, 0},
      {"ー", 1, 0},
      {"っ", 1, 0},
      {"「", 0, 1},
      {"（", 0, 1},
      {"あ", 0, 0},
      {"", 0, 0},
      {"[", 0, 0},     // "ー" is 0x81 0x5B: its trail byte alone is no
                       // match
      {"\x81", 0, 0},  // a lead byte without its trail
      {"。あ", 1, 0},  // only the character at the position counts
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kinsoku_line_head_forbidden(c.text), c.head) << c.text;
    EXPECT_EQ(kinsoku_line_end_forbidden(c.text), c.end) << c.text;
  }
  EXPECT_EQ(kinsoku_line_head_forbidden(nullptr), 0);
  EXPECT_EQ(kinsoku_line_end_forbidden(nullptr), 0);

  // The game's own lists, read once and kept; longer than 255 bytes they are cut.
  text_reset_all();
  env("GYOUTOUKINSOKU ab\nGYOUMATUKINSOKU ■\n");
  EXPECT_EQ(kinsoku_line_head_forbidden("b"), 1);
  EXPECT_EQ(kinsoku_line_head_forbidden("。"), 0);
  EXPECT_EQ(kinsoku_line_end_forbidden("■"), 1);
  env("GYOUTOUKINSOKU cd\n");
  EXPECT_EQ(kinsoku_line_head_forbidden("b"), 1);
  text_reset_all();
  env("GYOUTOUKINSOKU " + std::string(300, 'x') + "y\n");
  EXPECT_EQ(kinsoku_line_head_forbidden("x"), 1);
  EXPECT_EQ(kinsoku_line_head_forbidden("y"), 0);
}

}  // namespace
}  // namespace texttest

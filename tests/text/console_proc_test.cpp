// The console's PROC step on pages directly: the window opening first, speaker names and quote
// markers, one line per step with the cursor and the line-shown rectangle, page breaks when a
// line leaves the box, the skip to the next choice, voice lines and the text buffers.
#include "text/console_fixture.h"
#include "vm/pending.h"

namespace texttest {
namespace {

class ConsoleProc : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    out = page_alloc_rgb(640, 480, 0);
    console().rec.page = out->handle;
    console().window_open = 1;
  }
  // Steps until the pending text is used up (at most 50 steps); the steps that asked to run again.
  int run(std::string_view text) {
    console_pending_append(text);
    int steps = 0;
    while (message_op_proc(2) && steps < 50) ++steps;
    return steps;
  }
  page* out = nullptr;
};

TEST_F(ConsoleProc, ClosedWindowOpensFirstAndShowsNothingInThatStep) {
  console().window_open = 0;
  console_pending_append("あ");
  EXPECT_EQ(message_op_proc(2), 1);
  EXPECT_EQ(joined_events(), "open(0,0)");
  EXPECT_EQ(console().rec.x, 100);
  EXPECT_EQ(message_window_is_open(), 1);
  EXPECT_EQ(message_op_proc(2), 1);
  EXPECT_EQ(message_op_proc(2), 0);
  EXPECT_EQ(joined_events(), "open(0,0) line(" + std::to_string(out->handle) + ",100,50,20,20,0)");
}

TEST_F(ConsoleProc, SpeakerNameAndQuoteMarkers) {
  struct Case {
    const char* env;
    const char* text;
    const char* events;  // the page handle written as H
    const char* shown;   // buffer A afterwards
  };
  const Case cases[] = {
      {"", "太郎「こんにちは」", "name(太郎) line(H,100,50,140,20,0)", "「こんにちは」"},
      {"NAMEPOPUP 0\n", "太郎「こんにちは」", "line(H,100,50,180,20,0)", "太郎「こんにちは」"},
      {"", "「「ふむ」」", "line(H,100,50,40,20,0)", "ふむ"},
      {"", "「（考え）」", "line(H,100,50,80,20,0)", "（考え）"},
      // One-byte characters draw one pixel narrower than they measure.
      {"", "a|b‰c", "line(H,100,50,56,20,0)", "a b　c"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    SetUp();
    if (*k.env) env(k.env);
    run(k.text);
    std::string want = k.events;
    for (size_t at; (at = want.find('H')) != std::string::npos;)
      want.replace(at, 1, std::to_string(out->handle));
    EXPECT_EQ(joined_events(), want);
    EXPECT_STREQ(console().buffer_a, k.shown);
    TearDown();
  }
}

TEST_F(ConsoleProc, OneLinePerStepWithTheCursorMovingDown) {
  std::string text;
  for (int i = 0; i < 45; ++i) text += "あ";  // 20 characters fill a line of the 400-pixel box
  EXPECT_EQ(run(text), 3);
  std::string h = std::to_string(out->handle);
  EXPECT_EQ(joined_events(), "line(" + h + ",100,50,400,20,0) line(" + h +
                                 ",100,75,400,20,0) line(" + h + ",100,100,100,20,0)");
  // Behind the text on the last line; nothing pending.
  EXPECT_EQ(console().rec.x, 200);
  EXPECT_EQ(console().rec.y, 100);
  EXPECT_EQ(console().current, nullptr);
  // The first line after a page break is buffer B.
  SetUp();
  console().page_start = 1;
  run(text);
  EXPECT_EQ(std::string(console().buffer_b), text.substr(0, 40));
  EXPECT_EQ(std::string(console().buffer_a), text);
}

TEST_F(ConsoleProc, LineLeavingTheBoxBreaksThePageAndContinues) {
  console().rec.y = 240;  // box bottom 250: a 20-pixel line no longer fits below 230
  console_pending_append("続き");
  EXPECT_EQ(message_op_proc(2), 1);
  EXPECT_EQ(joined_events(), "page");
  EXPECT_EQ(console().rec.y, 50);
  EXPECT_STREQ(console().current->text, "続き");
  while (message_op_proc(2)) {
  }
  EXPECT_EQ(joined_events(), "page line(" + std::to_string(out->handle) + ",100,50,40,20,0)");

  // A box lower than the font still takes the first line of each page.
  SetUp();
  console().rec.box_height = 10;
  EXPECT_EQ(run("あ"), 1);
  EXPECT_EQ(joined_events(), "line(" + std::to_string(out->handle) + ",100,50,20,20,0)");
}

// Without a line height the cursor cannot move down past a line that does not fit where it
// stands (an indent wider than the box): the text goes on at the top of a fresh page instead.
TEST_F(ConsoleProc, ALineThatDoesNotFitWithoutLineHeightBreaksThePage) {
  for (int height : {0, -25}) {
    SCOPED_TRACE(height);
    SetUp();
    console().rec.line_height = height;
    console().rec.indent = 500;
    console().rec.x = 600;
    EXPECT_EQ(run("あい"), 2);
    EXPECT_EQ(joined_events(), "page line(" + std::to_string(out->handle) + ",100,50,40,20,0)");
    EXPECT_EQ(console().rec.indent, 0);
    EXPECT_EQ(console().current, nullptr);
    TearDown();
  }
}

TEST_F(ConsoleProc, ChoiceSkipDropsTextAndReportsOnlyUnreadLines) {
  vm_pending_get().choice_skip_active = [] { return 1; };
  text_links_get().line_read = [] { return 0; };
  EXPECT_EQ(run("読んでいない"), 1);
  EXPECT_EQ(joined_events(), "unread");
  EXPECT_EQ(console().rec.y, 75);
  events().clear();
  text_links_get().line_read = [] { return 1; };
  EXPECT_EQ(run("読んだ"), 1);
  EXPECT_EQ(joined_events(), "");
  EXPECT_EQ(console().rec.y, 100);
}

TEST_F(ConsoleProc, SpokenLinesGetTheirTopAndHeight) {
  std::strcpy(console().voice_lines[0].voice, "v01");
  std::strcpy(console().voice_lines[1].voice, "v02");
  run("「一つ目」");
  console_exec_command("n", 1);
  run("「二つ目の");
  console_exec_command("N", 1);
  run("続き」");
  EXPECT_EQ(console().voice_count, 2);
  EXPECT_EQ(console().voice_lines[0].y, 50);
  EXPECT_EQ(console().voice_lines[0].height, 25);
  EXPECT_EQ(console().voice_lines[1].y, 75);
  EXPECT_EQ(console().voice_lines[1].height, 50);
  EXPECT_EQ(console().voice_lines[1].open, 0);
  // "N" inside the speech kept buffer A.
  EXPECT_STREQ(console().buffer_a, "「二つ目の続き」");
}

TEST_F(ConsoleProc, TextLongerThanASlotIsCutAtACharacterBoundary) {
  std::string text(1000, 'a');
  console_pending_append(text);
  console_pending_append("ああああああああああああああああああああ");
  size_t n = std::strlen(console().current->text);
  EXPECT_LE(n, size_t(CONSOLE_SLOT_SIZE - 1));
  EXPECT_EQ(n, 1022u);  // 1000 + 11 two-byte characters
  int used = 0;
  for (const console_slot& s : console().slots) used += s.in_use;
  EXPECT_EQ(used, 1);
  // Buffer A holds at most its size whatever is shown.
  for (int i = 0; i < 4; ++i) {
    console().rec.x = console().rec.box_left;
    console().rec.y = console().rec.box_top;
    run(std::string(600, 'b'));
  }
  EXPECT_EQ(std::strlen(console().buffer_a), size_t(CONSOLE_BUFFER_A - 1));
}

TEST_F(ConsoleProc, ResetDropsPendingTextAndClosesTheWindow) {
  console_pending_append("あ");
  console().newline_guard = 1;
  console().no_history = 2;
  console().in_quote = 1;
  message_reset();
  EXPECT_EQ(console().current, nullptr);
  EXPECT_EQ(message_op_proc(2), 0);
  EXPECT_EQ(message_window_is_open(), 0);
  EXPECT_EQ(console().newline_guard, 0);
  EXPECT_EQ(console().no_history, 0);
  EXPECT_EQ(console().in_quote, 1);
  EXPECT_EQ(console().rec.x, 100);
}

}  // namespace
}  // namespace texttest

// The console's and the backlog's builtins on assembled scripts: the window builtins, the
// console's font defaults, free text in a box, the voice-line queries, and the replay of a
// backlog page with its voice names.
#include "graphics/page.h"
#include "host/headless/fonts_testing.h"
#include "text/backlog.h"
#include "text/console.h"
#include "text/text_links.h"
#include "vm/interpreter.h"
#include "vmrun/run_fixture.h"

namespace runtest {
namespace {

// One log for console events and voice calls, so that a test can compare the order between the
// two.
std::vector<std::string>& seen() {
  static std::vector<std::string> v;
  return v;
}

class ConsoleBuiltins : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    host::fonts_use_fake(&font);
    vm_set_message_ops({message_op_text, message_op_proc, message_op_ctrl});
    seen().clear();
    console_event_observer_set([](uint32_t key, const console_event_arg* a, int n) {
      std::string s = key == EV_WINDOW_OPEN    ? "open"
                      : key == EV_WINDOW_CLOSE ? "close"
                      : key == EV_LINE_SHOWN   ? "line"
                      : key == EV_CLICK_WAIT_P ? "P"
                                               : "other";
      // Arguments are logged behind the name, as in "open 3 7". A shown line is logged bare, so
      // its arguments do not matter to the expected lists.
      for (int k = 0; k < n && key != EV_LINE_SHOWN; ++k) s += " " + std::to_string(a[k].i);
      seen().push_back(s);
    });
    // Of the numeric arguments only force is kept; it is the last word of a "voice" entry.
    text_links_get().voice_play = [](const char* name, int, int force, int, int) {
      seen().push_back(std::string("voice ") + name + " " + std::to_string(force));
    };
    out = page_alloc_rgb(640, 480, 0);
  }
  // Runs a script (UTF-8) whose main ends in an endless wait.
  void run(const std::string& body) {
    // The closing loop keeps thread 0 alive, so its font_stack can still be read after the cycles.
    start(".entry main\nmain:\n" + body + "loop:\npush.i -1\nbcall.d wait 1\njmp loop\n");
    cycles(20);
  }
  struct Font : host::FakeFont {
    int extent(const host::FontRequest& request, std::string_view ch) override {
      // A character of more than one byte counts as full-width and takes twice the requested
      // width: 20 pixels at width 10.
      return ch.size() > 1 ? 2 * request.width : request.width;
    }
    void draw(const host::FontRequest&, std::string_view, const host::FontCanvas&, int,
              int) override {}
  } font;
  page* out = nullptr;
};

// A u8 literal has the element type char8_t, which does not convert to std::string by itself.
std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// The second console_on and the second console_off change nothing and raise no event. Arguments
// are read from the top of the stack, so pushing 7 and then 3 gives "open 3 7"; closing without
// arguments reports 0 0.
TEST_F(ConsoleBuiltins, WindowOpensAndClosesOnceEach) {
  run(
      u8s(u8R"(push.i 7
push.i 3
bcall.d console_on 2
bcall.d console_on 0
bcall console_is_on 0
bcall.d probe 1
bcall.d console_off 0
bcall.d console_off 0
bcall console_is_on 0
bcall.d probe 1
)"));
  EXPECT_EQ(seen(), (std::vector<std::string>{"open 3 7", "close 0 0"}));
  EXPECT_EQ(joined(), "1 0");
}

TEST_F(ConsoleBuiltins, ConsoleSetUpAndQueries) {
  // The script passes only a face name to console_font, so this size stays: the size query answers
  // 20 and the width becomes half of it, 10.
  console().rec.size = 20;
  run(u8s(u8R"(push.i 100
push.i 300
push.i 50
push.i 40
push.i )") +
      std::to_string(out->handle) + u8s(u8R"(
bcall.d console_set 5
push.s "ＭＳ ゴシック"
bcall.d console_font 1
push.i 0x123456
bcall.d console_color 1
push.i 47
push.i 45
bcall.d console_locate 2
bcall bi_console_x_in_box 0
bcall.d probe 1
bcall bi_console_y_in_box 0
bcall.d probe 1
bcall bi_console_font_size 0
bcall.d probe 1
push.i 25
bcall bi_console_vline_voice$ 1
bcall.d probe 1
push.i -1
bcall bi_console_vline_y 1
bcall.d probe 1
)"));
  font_record& r = console().rec;
  EXPECT_EQ(joined(), "5 -3 20  0");
  EXPECT_EQ(font_record_face(r), "ＭＳ ゴシック");
  EXPECT_EQ(r.width, 10);
  EXPECT_EQ(r.proportional, 0);
  EXPECT_EQ(r.colour, 0x123456);
  EXPECT_EQ(r.edge, -1);
  EXPECT_EQ(r.page, out->handle);
}

TEST_F(ConsoleBuiltins, FontoutCentresInItsBoxAndKeepsY) {
  // Six full-width characters are 120 pixels wide in a box of 200. The call with three arguments
  // centres them, (200 - 120) / 2 = 40 pixels in; the fourth argument -2 puts them at the right
  // edge, 80 pixels in. The second call starts where the first one left the cursor, at 170.
  run(u8s(u8R"(push.i 30
push.i 10
push.i )") +
      std::to_string(out->handle) + u8s(u8R"(
bcall.d fontout_locate 3
push.s "ＭＳ ゴシック"
bcall.d fontout_font 1
push.i 30
push.i 200
push.s "あいうえおか"
bcall.d fontout 3
push.i -2
push.i 30
push.i 200
push.s "あいうえおか"
bcall.d fontout 4
)"));
  auto* r = static_cast<font_record*>(vm_thread_by_id(0)->font_stack);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, 20);
  // 10 + 40 + 120, then + 80 + 120; y stays.
  EXPECT_EQ(r->x, 370);
  EXPECT_EQ(r->y, 30);
}

TEST_F(ConsoleBuiltins, ReplayShowsThePageAgainAndCollectsItsVoices) {
  console().rec = font_record_template;
  console().rec.page = out->handle;
  console().rec.box_width = 400;
  console().rec.box_height = 300;
  backlog_append_command("w");
  backlog_append_command("v0a01");
  backlog_append_text("「一つ目」");
  backlog_append_command("n");
  backlog_append_command("c0x000000010x00000002");
  backlog_append_command("v0a02");
  backlog_append_text("「二つ目」");
  backlog_append_command("p");
  // Copied after the last append, so the comparison at the end notices even a single byte that the
  // replay writes.
  std::string before(reinterpret_cast<const char*>(backlog_bytes()), BACKLOG_SIZE);
  run(R"(push.i -1
bcall console_replay 1
bcall.d probe 1
bcall bi_console_vline_count 0
bcall.d probe 1
)");
  EXPECT_EQ(joined(), "0 2");
  // Each voice is started before its line is shown, with force 0, and the page ends in its click
  // wait.
  EXPECT_EQ(seen(),
            (std::vector<std::string>{"voice a01 0", "line", "other", "voice a02 0", "line", "P"}));
  const console_state& c = console();
  EXPECT_STREQ(c.voice_lines[0].voice, "a01");
  EXPECT_EQ(c.voice_lines[0].y, 0);
  EXPECT_EQ(c.voice_lines[0].height, 25);
  EXPECT_STREQ(c.voice_lines[1].voice, "a02");
  EXPECT_EQ(c.voice_lines[1].y, 25);
  EXPECT_EQ(c.voice_lines[1].height, 25);
  EXPECT_EQ(c.rec.colour, font_record_template.colour);  // colours are not replayed
  // The replay mark is down again once the page has been shown.
  EXPECT_EQ(c.replay, 0);
  // Nothing of the replay went into the backlog.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(backlog_bytes()), BACKLOG_SIZE), before);
}

// The skipping replay still shows the line and records its voice name in voice_lines, but the
// voice hook is not called.
TEST_F(ConsoleBuiltins, ReplaySkipPlaysNoVoicesAndClearsPageSkip) {
  console().rec = font_record_template;
  console().rec.box_width = 400;
  console().rec.box_height = 300;
  backlog_append_command("w");
  backlog_append_command("v0a01");
  backlog_append_text("「一つ目」");
  run(R"(push.i -1
bcall bi_console_replay_skip 1
bcall.d probe 1
)");
  EXPECT_EQ(joined(), "0");
  EXPECT_EQ(seen(), (std::vector<std::string>{"line"}));
  EXPECT_STREQ(console().voice_lines[0].voice, "a01");
  EXPECT_EQ(console().rec.page_skip, 0);
}

// A page that is not live: the builtin's message; free text draws nothing and stays where it
// was, while fontout_locate and console_set fall back to the front page.
TEST_F(ConsoleBuiltins, DeadPagesAreReportedAndFreeTextDrawsNothing) {
  // Static, so that the hook's lambda can read it without a capture while each case changes it.
  static int32_t front = 0;
  text_links_get().front_page = [] { return front; };
  // The table stores plain handles, but every case rebuilds the fixture. It relies on the page
  // made by SetUp getting this same handle again, and on the handle of the destroyed second page
  // staying unused.
  const int32_t live = out->handle;
  page* gone = page_alloc_rgb(8, 8, 0);
  const int32_t dead = gone->handle;
  page_destroy(gone, 1);
  struct Case {
    std::string body;
    int32_t front;         // the front page at the time
    const char* error;     // the one report, or null
    int32_t fontout_page;  // the free-text record's page afterwards (-1: not checked)
    int32_t console_page;  // the console's page afterwards (-1: not checked)
    // One full-width character moves x by 20: from 5 to 25, or from 0 to 20. It is compared only
    // when fontout_page is, so the console_set case does not use it.
    int32_t x;             // the free-text record's x afterwards
    bool drawn;
  } cases[] = {
      // The fresh record takes the front page; without one nothing is drawn.
      {u8s(u8"push.s \"あ\"\nbcall.d fontout 1\n"), 0, "fontout: 出力先ページが存在しません", 0, -1,
       0, false},
      {u8s(u8"push.i 30\npush.i 200\npush.s \"あ\"\nbcall.d fontout 3\n"), 0,
       "fontout: 出力先ページが存在しません", 0, -1, 0, false},
      {"push.i 5\npush.i 5\npush.i " + std::to_string(dead) +
           u8s(u8"\nbcall.d fontout_locate 3\npush.s \"あ\"\nbcall.d fontout 1\n"),
       live, "fontout_locate: 出力先ページが存在しません", live, -1, 25, true},
      {"push.i 100\npush.i 300\npush.i 50\npush.i 40\npush.i " + std::to_string(dead) +
           "\nbcall.d console_set 5\n",
       live, "console_set : ページが存在しません", -1, live, 0, false},
      {u8s(u8"push.s \"あ\"\nbcall.d fontout 1\n"), live, nullptr, live, -1, 20, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.body);
    // The fixture is torn down and set up again, so each case starts with a new main thread and no
    // free-text record. The pairs still balance: the first TearDown answers the framework's SetUp,
    // and the framework's TearDown answers the last SetUp here.
    RunTest::TearDown();
    SetUp();
    text_links_get().front_page = [] { return front; };
    front = k.front;
    // Drops draws left from before, so the check at the end of the loop sees only this case.
    host::take_font_draws();
    // A value that no case expects: the console's page can equal the live handle afterwards only
    // if console_set stored it.
    console().rec.page = -5;
    run(k.body);
    std::vector<std::string> errs = errors();
    if (k.error) {
      // Stops the test on a wrong count, because errs[0] is read next.
      ASSERT_EQ(errs.size(), 1u);
      EXPECT_EQ(errs[0], k.error);
    } else {
      EXPECT_TRUE(errs.empty());
    }
    // Fetched for every case but required only where fontout_page is checked; the console_set
    // script makes no free-text call.
    auto* r = static_cast<font_record*>(vm_thread_by_id(0)->font_stack);
    if (k.fontout_page != -1) {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->page, k.fontout_page);
      // Text not drawn leaves the cursor; drawn text moves it behind the character.
      EXPECT_EQ(r->x, k.x);
    }
    if (k.console_page != -1) {
      EXPECT_EQ(console().rec.page, k.console_page);
    }
    EXPECT_EQ(!host::take_font_draws().empty(), k.drawn);
  }
}

}  // namespace
}  // namespace runtest

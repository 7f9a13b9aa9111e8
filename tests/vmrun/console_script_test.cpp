// The text instructions through the interpreter: TEXT gathers the pending text, PROC shows it
// one line per execution with the handlers of each event running before it goes on, CTRL
// builds commands from the stack; the backlog holds each text once and every command.
#include "graphics/page.h"
#include "host/headless/fonts_testing.h"
#include "text/backlog.h"
#include "text/console.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vmrun/run_fixture.h"

namespace runtest {
namespace {

class ConsoleScript : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    host::fonts_use_fake(&font);
    vm_set_message_ops({message_op_text, message_op_proc, message_op_ctrl});
    out = page_alloc_rgb(640, 480, 0);
    font_record& r = console().rec;
    r = font_record_template;
    r.page = out->handle;
    r.box_left = r.x = 10;
    r.box_top = r.y = 20;
    r.box_width = 200;
    r.box_height = 100;
  }
  void hook(uint32_t event, const char* function) {
    vm_event_add(0, event, vm_function_find(fkey(function)), false);
  }
  // Records from the oldest to the newest.
  static std::vector<std::string> records() {
    std::vector<std::string> all;
    for (int32_t p = BACKLOG_SIZE; p > 2;) {
      const uint8_t* b = backlog_bytes();
      int len = b[p - 2] | b[p - 1] << 8;
      if (len == 0) break;
      p -= len;
      all.insert(all.begin(), std::string(backlog_record_text(p)));
    }
    return all;
  }
  // Half-width characters 10 pixels wide, full-width ones 20; no ink.
  struct Font : host::FakeFont {
    int extent(const host::FontRequest& request, std::string_view ch) override {
      return ch.size() > 1 ? 2 * request.width : request.width;
    }
    void draw(const host::FontRequest&, std::string_view, const host::FontCanvas&, int,
              int) override {}
  } font;
  page* out = nullptr;
};

// UTF-8, as the assembler reads its source.
const std::string kScript = reinterpret_cast<const char*>(
    u8R"(.entry main
main:
ctrl "w"
text "太郎「こんにちは"
text "」"
proc
push.i 5
ctrl "d"
proc
push.i 1
push.i 2
ctrl "l"
push.i -1
push.i -1
push.i -1
push.s "ＭＳ 明朝"
push.i 0
ctrl "f"
ctrl "p"
push.i 0
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function on_open
push.s "open"
bcall.d probe 1
push.i 0
ret
.function on_name
push _s$:-2
bcall.d probe 1
push.i 0
ret
.function on_line
push _x:-3
bcall.d probe 1
push _y:-4
bcall.d probe 1
push.i 0
ret
.function on_click
push.s "click"
bcall.d probe 1
push.i 0
ret
)");

TEST_F(ConsoleScript, TextShowsLineByLineWithTheHandlersInOrder) {
  start(kScript);
  hook(EV_WINDOW_OPEN, "on_open");
  hook(EV_SPEAKER_NAME, "on_name");
  hook(EV_LINE_SHOWN, "on_line");
  hook(EV_CLICK_WAIT_LOWER_P, "on_click");
  cycles(40);
  EXPECT_EQ(joined(), reinterpret_cast<const char*>(u8"open 太郎 10 20 150 20 click 0"));
  // Each line-shown handler got the line's corner: 「こんにちは」 (7 x 20 pixels), then 5 behind
  // it.
  EXPECT_EQ(console().rec.x, 1);
  EXPECT_EQ(console().rec.y, 2);
  EXPECT_EQ(console().rec.thicken, 1);
  EXPECT_EQ(console().rec.size, 20);
  EXPECT_EQ(console().rec.width, 10);
  EXPECT_EQ(records(), (std::vector<std::string>{
                           "\\w", "太郎「こんにちは」", "5", "\\l0x000000010x00000002",
                           "\\f0xffffffff0xffffffff0xffffffff0x00000000ＭＳ 明朝", "\\p"}));
}

TEST_F(ConsoleScript, NewlineInsideSpeechKeepsTheLine) {
  console().window_open = 1;
  start(
      reinterpret_cast<const char*>(u8R"(.entry main
main:
text "「あ"
proc
ctrl "n"
text "い」"
proc
ctrl "n"
push.i 500
ctrl "t"
loop:
push.i -1
bcall.d wait 1
jmp loop
)"));
  cycles(3);
  std::vector<std::string> rec = records();
  ASSERT_GE(rec.size(), 5u);
  EXPECT_EQ(rec[1], "\\N");
  EXPECT_EQ(rec[3], "\\n");
  EXPECT_EQ(rec[4], "\\t0x000001f4");
  EXPECT_STREQ(console().buffer_a, "");
}

// "t" puts a deadline on the frame: the next wait in that frame lasts until it, whatever its own
// length, and a page skipping its text leaves the frame without a deadline.
TEST_F(ConsoleScript, PauseCommandMakesTheNextWaitLastUntilItsDeadline) {
  struct Case {
    const char* setup;  // runs before "t"
    bool paced;         // a line-shown handler waits 30 ms in its own frame
    int waited;         // script milliseconds from before "t" to after the wait
  } cases[] = {
      {"", false, 500}, {"", true, 500}, {"ctrl \"z\"", false, 0},  // page_skip: no pause
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setup);
    RunTest::TearDown();
    SetUp();
    console().window_open = 1;
    start(std::string(".entry main\nmain:\n") + k.setup +
          "\nbcall now 0\nbcall.d probe 1\n"
          "push.i 500\nctrl \"t\"\n"
          "text \"A\"\nproc\n"  // text shown in between does not end the pause
          "push.i 0\nbcall.d wait 1\n"
          "bcall now 0\nbcall.d probe 1\n"
          "idle:\npush.i -1\nbcall.d wait 1\njmp idle\n"
          ".function on_line\npush.i 30\nbcall.d wait 1\npush.i 0\nret\n");
    if (k.paced) hook(EV_LINE_SHOWN, "on_line");
    cycles(80);
    ASSERT_EQ(probes().size(), 2u) << joined();
    int waited = std::stoi(probes()[1]) - std::stoi(probes()[0]);
    // The wait ends in the first cycle at or after the deadline (cycles are 10 ms apart).
    EXPECT_GE(waited, k.waited);
    EXPECT_LT(waited, k.waited + 20);
  }
}

// A click made during the pause is taken by the click wait that follows, but only once the
// pause is over.
TEST_F(ConsoleScript, ClickWaitAfterThePauseAnswersWhenThePauseEnds) {
  console().window_open = 1;
  start(
      ".entry main\nmain:\nbcall now 0\nbcall.d probe 1\npush.i 300\nctrl \"t\"\n"
      "bcall input_wait 0\nbcall.d probe 1\nbcall now 0\nbcall.d probe 1\n"
      "idle:\npush.i -1\nbcall.d wait 1\njmp idle\n");
  cycles(5);
  press(VK_RETURN);
  cycles(10);
  EXPECT_EQ(probes().size(), 1u) << joined();
  cycles(30);
  ASSERT_EQ(probes().size(), 3u) << joined();
  EXPECT_EQ(probes()[1], "1");  // the decide press
  int waited = std::stoi(probes()[2]) - std::stoi(probes()[0]);
  EXPECT_GE(waited, 300);
  EXPECT_LT(waited, 320);
}

}  // namespace
}  // namespace runtest

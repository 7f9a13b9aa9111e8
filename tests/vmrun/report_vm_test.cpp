// Error reports and the debug log from running scripts: the location of real call stacks,
// the box answers, the log line and the logging builtins.
#include "host/desktop.h"
#include "vmrun/run_fixture.h"

#include <fstream>
#include <sstream>

#include "host/encoding.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/msgbox.h"
#include "vm/error.h"
#include "vm/platform_links.h"
#include "vm/scheduler.h"
#include "vm/vm.h"
#include "vm/vm_hooks.h"

namespace runtest {
namespace {

// Appears in the log as 311105_0703, with the single-digit day, hour and minute padded to two
// digits.
host::LocalTime fixed_time() { return host::LocalTime{2031, 11, 5, 7, 3, 0, 0, 3}; }

std::vector<std::string> g_boxes;
// The boxes the headless host has shown so far in the test (answered Retry by the fixture).
std::vector<std::string>& boxes() {
  for (std::string& t : testing_support::box_texts()) g_boxes.push_back(std::move(t));
  return g_boxes;
}

// Runs real scripts through RunTest and adds a fixed local time, so whole log lines can be
// compared.
class Reports : public RunTest {
 protected:
  void SetUp() override {
    // Comes first because it resets the engine; the fixed time is then set on the fresh state.
    RunTest::SetUp();
    host::set_local_time(fixed_time);
    g_boxes.clear();
  }
  void TearDown() override { RunTest::TearDown(); }
  std::string log() {
    std::ifstream in(dir.path() + "/debugout.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A script whose entry calls f1 .. f<levels-1> nested, the innermost refusing thread_end(0).
  std::string nested(int levels) {
    std::string src = ".entry main\nmain:\nline 1\n";
    src += levels > 1 ? "call.d f1 0\n" : "push.i 0\nbcall.d thread_end 1\n";
    // After the report the entry loops on a wait, so the thread stays alive and the cycle can end.
    src += "loop:\npush.i -1\nbcall.d wait 1\njmp loop\n";
    for (int i = 1; i < levels; ++i) {
      src += ".function f" + std::to_string(i) + "\nline " + std::to_string(10 * i) + "\n";
      if (i + 1 < levels)
        src += "call.d f" + std::to_string(i + 1) + " 0\n";
      else
        src += "push.i 0\nbcall.d thread_end 1\n";
      // Every function pushes a value before ret; the call.d that called it discards that value.
      src += "push.i 0\nret\n";
    }
    return src;
  }
};

TEST_F(Reports, LocationNamesTheCallLevels) {
  const std::string msg = "thread(0)の終了には$system_end()を使用してください";
  struct Case {
    int levels;
    std::string prefix;
  } cases[] = {
      {1, "TEST.TSO(1) : "},
      {2, "TEST.TSO(1).TEST.TSO(10) : "},
      {4, "TEST.TSO(1).TEST.TSO(10).TEST.TSO(20).TEST.TSO(30) : \n"},
      {6, "TEST.TSO(20).TEST.TSO(30).TEST.TSO(40).TEST.TSO(50) : \n"},
  };
  for (const Case& c : cases) {
    SetUp();
    start(nested(c.levels));
    cycle();
    ASSERT_EQ(boxes().size(), 1u) << c.levels;
    EXPECT_EQ(boxes()[0], c.prefix + msg) << c.levels;
  }
}

TEST_F(Reports, TheLogLineCarriesDateTimeAndTheReport) {
  start(nested(2));
  cycle();
  EXPECT_EQ(
      log(),
      "311105_0703 TEST.TSO(1).TEST.TSO(10) : thread(0)の終了には$system_end()を使用してください\n");
}

TEST_F(Reports, RetryGoesOnAndCancelEndsTheProcess) {
  // Empties the log of earlier boxes, so the count of two below covers this script alone.
  host::take_box_log();
  start(R"(.entry main
main:
line 3
push.i 0
bcall.d thread_end 1
push.s "went on"
bcall.d probe 1
push.i 0
bcall.d thread_end 1
push.s "not reached"
bcall.d probe 1
ret
)");
  // The first report is answered with Retry, the second with Cancel.
  host::set_box_answers({IDRETRY, IDCANCEL});
  // Stays 99 if no exit is thrown, which makes the check for -1 fail.
  int code = 99;
  try {
    // Cancel ends the process. The fixture has turned process exit into a ProcessExit exception,
    // which leaves cycle() here before the second probe can run.
    cycle();
  } catch (const testing_support::ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  EXPECT_EQ(joined(), "went on");
  std::vector<std::string> shown = host::take_box_log();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("TEST.TSO(3) : thread(0)の終了"), std::string::npos);
}

TEST_F(Reports, ReleaseModeShowsAndWritesNothing) {
  // Set after SetUp, whose reset has already run. The script then tries a script error, a log
  // write and a dialog, and the last probe shows that it runs on past all three.
  vm_error_silent_set(2);
  start(R"(.entry main
main:
push.i 0
bcall.d thread_end 1
push.s "x"
bcall.d debugout 1
push.s "y"
bcall.d debugout_dialog 1
push.s "went on"
bcall.d probe 1
ret
)");
  cycle();
  EXPECT_EQ(joined(), "went on");
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(host::is_file(dir.path() + "/debugout.log"));
}

TEST_F(Reports, DebugoutWritesTheValuesAndTheCallStack) {
  start(R"(.entry main
main:
line 2
call.d inner 0
push.i -1
bcall.d wait 1
ret
.function inner
line 7
push.s "a"
push.f 2.5
push.i 1
bcall debugout 3
bcall.d probe 1
push.i 0
ret
)");
  cycle();
  EXPECT_EQ(joined(), "0");
  EXPECT_EQ(log(), "311105_0703 1 2.500000 a \ntest.tss(7)\ntest.tss(2)\n-------------------\n");
}

TEST_F(Reports, DebugoutNamesArraysAndTurnsEveryTsoIntoTss) {
  start(R"(.entry main
main:
line 3
push.s "x.tso y.tso"
push.i 2
bcall dim_create$# 1
push.i 2
bcall dim_create%# 1
push.i 2
bcall dim_create# 1
bcall debugout 4
bcall.d probe 1
ret
)");
  cycle();
  EXPECT_EQ(joined(), "0");
  // The array pushed last comes first. An array prints as its type name, not its contents, and
  // both .tso in the string argument become .tss.
  EXPECT_EQ(log(),
            "311105_0703 [INT_ARRAY] [FIXED_ARRAY] [STRING_ARRAY] x.tss y.tss \ntest.tss(3)\n"
            "-------------------\n");
}

TEST_F(Reports, DebugoutDialogShowsTheTextAndPutsItOnTheClipboard) {
  start(R"(.entry main
main:
line 4
push.s "%s%n"
bcall.d debugout_dialog 1
ret
)");
  cycle();
  ASSERT_EQ(boxes().size(), 1u);
  std::string box = boxes()[0];
  // The percent signs come through as typed, so the script's text is not used as a format.
  EXPECT_EQ(box, "%s%n \ntest.tss(4)\n-------------------");
  EXPECT_EQ(host::last_box_style(), unsigned(WIN_STYLE_ERROR));
  // The text goes on the clipboard first; the error box then adds its own text after it.
  std::string clip;
  ASSERT_TRUE(host::clipboard_get_text(&clip));
  EXPECT_EQ(clip, box + box);
  EXPECT_EQ(log(), "311105_0703 " + box + "\n");
}

TEST_F(Reports, ScriptPositionIsTheInnermostFrameWithReadMarks) {
  // Only its address matters: a readmark pointer that is not null marks the object as having read
  // marks.
  static int marks = 0;
  vm_object* lib = load(R"(.function deep
line 9
push.i -1
bcall.d wait 1
push.i 0
ret
)",
                        "LIB");
  vm_object* story = load(R"(.entry main
main:
line 5
push.i 0
call.d deep 0
ret
)",
                          "STORY");
  // Does by hand what start() does, because start() would load a source of its own instead of
  // using story.
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  t->frames[0].ip = vm_object_position(story, static_cast<uint32_t>(story->entry));
  cycle();
  char name[64];
  int line = 0;
  // Without read marks anywhere: frame 0.
  ASSERT_EQ(vm_script_position(name, sizeof name, &line), 1);
  EXPECT_STREQ(name, story->name);
  EXPECT_EQ(line, 5);
  lib->readmark = &marks;
  ASSERT_EQ(vm_script_position(name, sizeof name, &line), 1);
  EXPECT_STREQ(name, lib->name);
  EXPECT_EQ(line, 9);
  // Taken back so that the object no longer points at a variable of this test when the engine is
  // reset.
  lib->readmark = nullptr;
}

}  // namespace
}  // namespace runtest

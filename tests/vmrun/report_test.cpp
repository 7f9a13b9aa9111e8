// Error reports and the debug log, fed with a call stack by a test location source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>
#include "host/headless/system_testing.h"

#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/config.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "vm/error.h"
#include "vm/pending.h"
#include "vm/user_data.h"
#include "vm/vm_hooks.h"

namespace {

std::vector<vm_location> g_stack;  // frame 0 first; the last is the current frame

// The index of the current frame, not a count: three frames give 2, and an empty stack gives -1.
int stack_depth() { return static_cast<int>(g_stack.size()) - 1; }
void stack_frame(int i, vm_location* out) { *out = g_stack.at(static_cast<size_t>(i)); }

// Log lines stamp this as 250317_0942: two-digit year, month and day, then hour and minute. The
// seconds do not appear.
host::LocalTime fixed_time() { return host::LocalTime{2025, 3, 17, 9, 42, 5, 0, 1}; }

std::vector<std::string> g_boxes;
std::vector<int> g_skip_modes;
std::vector<std::string> g_editor;
// The Retry boxes the headless host has shown so far in the test.
std::vector<std::string>& boxes() {
  // Texts are appended to g_boxes, so those collected by an earlier call in the same test stay
  // visible in a later one.
  for (std::string& t : testing_support::box_texts()) g_boxes.push_back(std::move(t));
  return g_boxes;
}
void record_skip(int mode) { g_skip_modes.push_back(mode); }
void record_editor(const char* name, int line) {
  g_editor.push_back(std::string(name) + ":" + std::to_string(line));
}

// A missing file reads as an empty string. Binary mode keeps the bytes as written, so line ends
// compare exactly.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Feeds the reporting functions a hand-made call stack and records what they do to the skip mode,
// the editor, the boxes and the log.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    vm_location_source_set({stack_depth, stack_frame});
    host::set_local_time(fixed_time);
    host::set_box_answers({IDRETRY});
    user_data_root_set(dir.path());
    // The recorders are globals and outlive the fixture object, so each test has to start by
    // emptying them.
    g_stack.clear();
    g_boxes.clear();
    g_skip_modes.clear();
    g_editor.clear();
    vm_pending_get().skip_mode_set = record_skip;
    vm_pending_get().editor_open = record_editor;
  }
  void TearDown() override {
    user_data_root_set("");
    engine_test_reset();
  }
  std::string log() { return read_all(dir.path() + "/debugout.log"); }
  void frames(int count) {
    for (int i = 0; i < count; ++i)
      g_stack.push_back({true, "F" + std::to_string(i) + ".TSO", 10 + i, true});
  }
  // SetUp makes this the user data root, which is why debugout.log is looked for here.
  testing_support::TempDir dir;
};

TEST_F(ReportTest, PrefixNamesUpToFourCallLevels) {
  struct Case {
    int levels;
    const char* expected;
  } cases[] = {
      {1, "F0.TSO(10) : msg"},
      {2, "F0.TSO(10).F1.TSO(11) : msg"},
      {3, "F0.TSO(10).F1.TSO(11).F2.TSO(12) : msg"},
      {4, "F0.TSO(10).F1.TSO(11).F2.TSO(12).F3.TSO(13) : \nmsg"},
      {6, "F2.TSO(12).F3.TSO(13).F4.TSO(14).F5.TSO(15) : \nmsg"},
  };
  for (const Case& c : cases) {
    g_stack.clear();
    frames(c.levels);
    EXPECT_EQ(vm_location_prefix("msg"), c.expected) << c.levels << " levels";
  }
}

// The current frame alone decides: F0 is still inside an object, yet no location is printed.
TEST_F(ReportTest, CurrentFrameOutsideAnyObjectGivesTheBareMessage) {
  frames(2);
  g_stack.back().in_object = false;
  EXPECT_EQ(vm_location_prefix("msg"), "msg");
}

TEST_F(ReportTest, LogLineCarriesDateAndTimeFields) {
  vm_log_write("first");
  vm_log_write("second");
  EXPECT_EQ(log(), "250317_0942 first\n250317_0942 second\n");
}

// The frame name and the string argument both hold percent signs. If the finished text went
// through formatting a second time, they would be read as directives instead of being shown as
// typed.
TEST_F(ReportTest, PercentInNamesAndArgumentsStaysText) {
  g_stack.push_back({true, "A%sB%d.TSO", 3, true});
  vm_script_error("bad %s here %d", "%n%s", 7);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], "A%sB%d.TSO(3) : bad %n%s here 7");
  EXPECT_EQ(log(), "250317_0942 A%sB%d.TSO(3) : bad %n%s here 7\n");
}

TEST_F(ReportTest, ErrorTurnsSkippingOffLogsAndShowsTheBox) {
  frames(1);
  vm_script_error("配列が初期化されていません。");
  EXPECT_EQ(g_skip_modes, std::vector<int>{0});
  EXPECT_EQ(boxes(), std::vector<std::string>{"F0.TSO(10) : 配列が初期化されていません。"});
  EXPECT_EQ(log(), "250317_0942 F0.TSO(10) : 配列が初期化されていません。\n");
  EXPECT_EQ(g_editor, std::vector<std::string>{"F0.TSO:10"});
}

TEST_F(ReportTest, LibraryWithoutReadMarksAlsoOpensTheStoryScript) {
  frames(3);
  g_stack.back().has_read_marks = false;
  vm_script_error("x");
  EXPECT_EQ(g_editor, (std::vector<std::string>{"F2.TSO:12", "F0.TSO:10"}));
  g_editor.clear();
  // With the setting at 0 neither of the two places opens.
  cfg_auto_open_error_line_set(0);
  vm_script_error("x");
  EXPECT_TRUE(g_editor.empty());
}

TEST_F(ReportTest, ScriptLogWritesWithoutBox) {
  frames(1);
  vm_script_log("value %d", 5);
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(g_skip_modes.empty());
  EXPECT_EQ(log(), "250317_0942 F0.TSO(10) : value 5\n");
}

TEST_F(ReportTest, ReleaseModeIsSilent) {
  frames(1);
  struct Kind {
    int kind, flag;
  } kinds[] = {{-2, -2}, {0, 0}, {1, 0}, {-1, 0}, {2, 1}, {5, 1}};
  // Positive kinds read back as 1, -2 stays -2, and 0 and -1 read back as 0. The last entry, 5,
  // leaves silent mode on for the calls below.
  for (const Kind& k : kinds) {
    vm_error_silent_set(k.kind);
    EXPECT_EQ(vm_error_silent_get(), k.flag) << k.kind;
  }
  vm_script_error("e");
  vm_script_log("l");
  vm_log_write("w");
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(g_skip_modes.empty());
  EXPECT_FALSE(host::is_file(dir.path() + "/debugout.log"));
  vm_error_silent_set(0);  // a function that cannot be found forces its report
  vm_script_error("e");
  EXPECT_EQ(boxes().size(), 1u);
}

// The stack is listed innermost first, so LIB precedes SCENE01 although it was pushed last. The
// .tso in the caller's own text turns into .tss as well.
TEST_F(ReportTest, DebugoutTextEndsWithTheLowerCasedCallStack) {
  g_stack.push_back({true, "SCENE01.TSO", 4, true});
  g_stack.push_back({true, "LIB.TSO", 9, false});
  EXPECT_EQ(vm_debugout_finish("1 x.tso "),
            "1 x.tss \nlib.tss(9)\nscene01.tss(4)\n-------------------");
}

// The stack part is lower-cased letter by letter: "ア" is 0x83 0x41, and its trail byte 0x41
// (an "A" on its own) stays as it is.
TEST_F(ReportTest, CallStackTextLowerCasesSingleByteLettersOnly) {
  g_stack.push_back({true, "アB.TSO", 4, true});
  g_stack.push_back({true, "ソLIB.TSO", 12, false});
  // The plain call stack text keeps .tso; the change to .tss happens in vm_debugout_finish, as the
  // next check shows.
  EXPECT_EQ(vm_call_stack_text(), "\nソlib.tso(12)\nアb.tso(4)");
  EXPECT_EQ(vm_debugout_finish("x "), "x \nソlib.tss(12)\nアb.tss(4)\n-------------------");
}

// The desktop's opener is a stand-in on PATH that writes down what it was asked to open.
TEST_F(ReportTest, OpeningTheLogRunsTheBeforeModalHookFirst) {
  // Static because the hook below is a lambda without captures and can still name them. Statics
  // survive a repeated run of the test, so steps is cleared.
  static std::vector<std::string> steps;
  static std::string opened;
  steps.clear();
  opened = dir.path() + "/opened.txt";
  std::string bin = dir.path() + "/bin";
  // The script writes to a .part file and renames it, so the polling loop below cannot find the
  // file half written.
  dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened + ".part\" && mv \"" +
                                opened + ".part\" \"" + opened + "\"\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string old_path = path ? path : "";
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  win_modal_hook_set(
      [] { steps.push_back(host::is_file(opened) ? "modal after opening" : "modal"); });
  vm_log_open();
  // Waits up to about 10 seconds, 1000 sleeps of 10 ms, for the script to finish. On a timeout
  // read_all gives an empty string and the final comparison fails.
  for (int i = 0; i < 1000 && !host::is_file(opened); ++i) host::sleep_ms(10);
  setenv("PATH", old_path.c_str(), 1);
  steps.push_back(read_all(opened));
  EXPECT_EQ(steps, (std::vector<std::string>{"modal", dir.path() + "/debugout.log"}));
}

// Sets no root, clock or hooks of its own; each test chooses its root and TearDown clears it
// again.
class UserDataPath : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override {
    user_data_root_set("");
    engine_test_reset();
  }
};

// The root and the path are joined with one backslash. An empty root returns the path unchanged,
// without a leading separator.
TEST_F(UserDataPath, JoinsUnderTheRoot) {
  user_data_root_set("C:\\game");
  EXPECT_EQ(user_data_path("savedata\\x.sav"), "C:\\game\\savedata\\x.sav");
  user_data_root_set("");
  EXPECT_EQ(user_data_path("savedata\\x.sav"), "savedata\\x.sav");
}

// The log's folder is not made: a write under a missing folder writes nothing anywhere, and the
// same write goes through once the folder exists.
TEST_F(UserDataPath, LogUnderAMissingFolderIsSkipped) {
  testing_support::TempDir dir;
  // Two levels are missing, so the checks below also show that the parent folder was not created.
  const std::string root = dir.path() + "/missing/user";
  user_data_root_set(root);
  vm_log_write("lost");
  EXPECT_FALSE(host::is_directory(dir.path() + "/missing"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  ASSERT_TRUE(host::make_directories(root));
  vm_log_write("kept");
  std::string text = read_all(root + "/debugout.log");
  // This fixture sets no fixed time, so the date stamp is unknown and the check begins at the
  // space after it.
  EXPECT_NE(text.find(" kept\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("lost"), std::string::npos) << text;
}

}  // namespace

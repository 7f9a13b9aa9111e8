/*
 * Feeds scripted button answers to the message boxes and compares what the headless host recorded:
 * title, text, style, clipboard and window raises. The hooks and the exit handler append to one
 * shared list, which shows whether they ran and in what order. Cancel in the retry box ends the
 * process, which reaches a test as a ProcessExit exception; from another thread that exit arrives
 * through the main thread's message pump.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <thread>

#include "host/desktop.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/window_testing.h"
#include "platform/window_fixture.h"

namespace {

std::vector<std::string> g_events;
void modal_hook() { g_events.push_back("modal"); }
void exit_hook() { g_events.push_back("exit-hook"); }
void exit_handler() { g_events.push_back("exit-handler"); }

class Boxes : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    g_events.clear();
    win_modal_hook_set(modal_hook);
    win_exit_hook_set(exit_hook);
    host::set_window_title(w, "ゲーム");
  }
};

enum class Box { retry, error, warning, message, question };

// Boxes without a result give -100, which no returning box in the table is expected to give, so
// one table can hold both kinds.
int show(Box b, const char* text) {
  switch (b) {
    case Box::retry:
      return win_error_box_retry("%s", text);
    case Box::error:
      win_error_box("%s", text);
      return -100;
    case Box::warning:
      win_warning_box("%s", text);
      return -100;
    case Box::message:
      return win_message_box("%s", text);
    case Box::question:
      return win_question_box("%s", text);
  }
  return 0;
}

TEST_F(Boxes, EachBoxHasItsButtonsHookClipboardAndResult) {
  struct Case {
    Box box;
    int answer;
    unsigned style;
    bool modal, clipboard;
    int result;
  } cases[] = {
      {Box::retry, IDRETRY, 0x40015, true, true, IDRETRY},
      {Box::error, IDOK, 0x40010, true, true, -100},
      {Box::warning, IDOK, 0x40030, false, true, -100},
      {Box::message, IDOK, 0x40000, false, false, IDOK},
      {Box::question, IDYES, 0x24, false, false, 1},
      {Box::question, IDNO, 0x24, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << std::hex << c.style);
    g_events.clear();
    // A box that does not copy must leave this text in place.
    host::clipboard_set_text("before");
    host::set_box_answers({c.answer});
    // The count runs on from case to case, so it is compared with its value just before the box.
    int raises = host::headless_window_state().raises;
    EXPECT_EQ(show(c.box, "本文です"), c.result);
    EXPECT_EQ(host::last_box_style(), c.style);
    EXPECT_EQ(g_events.empty(), !c.modal);
    EXPECT_EQ(clipboard(), c.clipboard ? "本文です" : "before");
    EXPECT_EQ(host::headless_window_state().raises, raises + 1);
    EXPECT_EQ(host::take_box_log(), (std::vector<std::string>{"ゲーム|本文です"}));
  }
}

TEST_F(Boxes, FormatTakesItsArguments) {
  win_message_box("%s と %s: %d %x", "一", "二", -3, 255u);
  EXPECT_EQ(host::take_box_log(), (std::vector<std::string>{"ゲーム|一 と 二: -3 ff"}));
  win_message_box("100%% plain");
  EXPECT_EQ(host::take_box_log(), (std::vector<std::string>{"ゲーム|100% plain"}));
}

TEST_F(Boxes, CancelInTheRetryBoxRunsTheExitHookThenEndsWithMinusOne) {
  host::add_exit_handler(exit_handler);
  host::set_box_answers({IDCANCEL});
  try {
    win_error_box_retry("Ffopen : %s", "a.arc");
    FAIL() << "the box returned";
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  EXPECT_EQ(g_events, (std::vector<std::string>{"modal", "exit-hook", "exit-handler"}));
}

TEST_F(Boxes, RetryThenCancelFromTheScriptedAnswers) {
  // Answers are used up one per box: the first two calls return, and the third, with Cancel,
  // throws.
  host::set_box_answers({IDRETRY, IDRETRY, IDCANCEL});
  EXPECT_EQ(win_error_box_retry("x"), IDRETRY);
  EXPECT_EQ(win_error_box_retry("x"), IDRETRY);
  EXPECT_THROW(win_error_box_retry("x"), testing_support::ProcessExit);
}

TEST_F(Boxes, ErrorBoxAfterClipboardSetLeavesBothTextsAndTheNextReplaces) {
  // Setting the clipboard arms one append. The next box that copies adds its text to the debug
  // line, and the copying box after that replaces the lot.
  win_clipboard_set("debugout: 値=5\r\n");
  win_error_box("エラー %d", 1);
  EXPECT_EQ(clipboard(), "debugout: 値=5\r\nエラー 1");
  win_error_box("エラー %d", 2);
  EXPECT_EQ(clipboard(), "エラー 2");
  win_clipboard_set("first");
  win_warning_box("warn");
  EXPECT_EQ(clipboard(), "firstwarn");
  // Boxes that do not copy leave the flag armed for the next one that does.
  win_clipboard_set("kept");
  win_message_box("msg");
  win_question_box("q?");
  win_warning_box("w");
  EXPECT_EQ(clipboard(), "keptw");
}

TEST_F(Boxes, LongTextAndTitleAreCutNeverOverrun) {
  std::string title(300, 'T');
  host::set_window_title(w, title.c_str());
  std::string text(2000, 'x');
  win_warning_box("%s", text.c_str());
  auto log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], std::string(259, 'T') + "|" + std::string(1023, 'x'));
  EXPECT_EQ(clipboard(), std::string(1023, 'x'));
  // A two-byte character across the cut goes whole.
  std::string sjis(1022, 'y');
  // The limit is 1023 bytes and 1022 are taken, so half of the first two-byte character would fit;
  // it is dropped instead.
  for (int i = 0; i < 20; ++i) sjis += "表";
  win_message_box("%s", sjis.c_str());
  log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], std::string(259, 'T') + "|" + std::string(1022, 'y'));
  // Formats that expand past the buffer are cut the same way.
  win_message_box("%1500d|", 7);
  log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  // The format gives 1501 characters, padding first, so the 7 and its bar fall beyond the cut.
  EXPECT_EQ(log[0].size(), 259u + 1u + 1023u);
}

TEST_F(Boxes, CancelOnAnotherThreadEndsTheProcessOnTheMainThread) {
  host::add_exit_handler(exit_handler);
  host::set_box_answers({IDCANCEL});
  std::atomic<int> worker_result{0};
  std::thread worker([&] { worker_result = win_error_box_retry("stream: %s", "bgm01"); });
  // The worker hands its exit to the main thread; the pump carries it out.
  bool ended = false;
  // The bound of 2000 tries makes an exit that does not come fail the test instead of hanging it.
  for (int i = 0; i < 2000 && !ended; ++i) {
    try {
      win_pump_messages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } catch (const testing_support::ProcessExit& e) {
      EXPECT_EQ(e.code, -1);
      ended = true;
    }
  }
  // Not an ASSERT: returning here would destroy a joinable thread, which calls std::terminate.
  EXPECT_TRUE(ended);
  // The release comes before the join, which could otherwise wait for ever on a worker still held
  // in its box.
  win_box_release_waiting_threads();
  worker.join();
  EXPECT_EQ(worker_result.load(), IDCANCEL);
  // The list has no lock, so it is read after the join.
  EXPECT_EQ(g_events, (std::vector<std::string>{"modal", "exit-hook", "exit-handler"}));
}

}  // namespace

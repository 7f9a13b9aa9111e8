// Boxes drawn by the SDL backend under a virtual X server: answered by keys, clicks and the
// close button arriving while the box runs, drawn with visible text, and the engine's own
// events left queued in order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/msgbox.h"
#include "host/sdl/window_testing.h"
#include "host/system.h"
#include "host/window.h"

namespace {

// Runs real message boxes and answers them from inside: a test puts the wanted answer into g_seen,
// message_box draws its window and on_frame is called, which measures the pixels and queues the
// key, click or close for that window. The test then compares the returned button and the
// measurements. g_seen links both sides, so it has to be reset before each further box, and an
// answer other than Enter set after the reset.
LRESULT box_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

enum class Answer { Enter, Escape, Close, Letter, ClickRight };

struct Seen {
  Answer answer = Answer::Enter;
  // Read for Answer::Letter alone.
  uint32_t letter = 0;
  // Frames reported since the last reset; 0 means that the hook never ran.
  int calls = 0;
  uint32_t window = 0;
  int w = 0, h = 0;
  size_t ink = 0;   // pixels unlike the top-left one (text, icon, buttons)
  size_t dark = 0;  // near-black pixels: the text
};
Seen g_seen;

void on_frame(uint32_t win, int w, int h, const uint32_t* argb) {
  ++g_seen.calls;
  g_seen.window = win;
  g_seen.w = w;
  g_seen.h = h;
  // Counted anew in each frame, so the figures are those of the last one and not a sum.
  g_seen.ink = g_seen.dark = 0;
  // An empty frame has no first pixel to take as the background.
  if (w > 0 && h > 0) {
    uint32_t bg = argb[0];
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
      if (argb[i] != bg) ++g_seen.ink;
      uint32_t p = argb[i];
      if (((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80) ++g_seen.dark;
    }
  }
  switch (g_seen.answer) {
    case Answer::Enter:
      host::sdl::push_test_key_to(win, VK_RETURN, true, false);
      break;
    case Answer::Escape:
      host::sdl::push_test_key_to(win, VK_ESCAPE, true, false);
      break;
    case Answer::Letter:
      host::sdl::push_test_key_to(win, g_seen.letter, true, false);
      break;
    case Answer::Close:
      host::sdl::push_test_close_to(win);
      break;
    case Answer::ClickRight:
      // The buttons sit right-aligned in the bottom band: the last one ends 16 pixels in.
      host::sdl::push_test_click_to(win, w - 16 - 20, h - 16 - 14);
      break;
  }
}

class ImguiBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl") << "the SDL backend did not start";
    if (host::main_window() == nullptr) {
      host::create_main_window("TesselMain", "テスト窓", 320, 240, box_proc);
    }
    ASSERT_NE(host::main_window(), nullptr);
  }
  void SetUp() override {
    MSG m;
    while (host::peek_message(&m, true)) {
    }
    g_seen = Seen{};
    host::sdl::set_box_frame_hook(on_frame);
  }
  void TearDown() override { host::sdl::set_box_frame_hook(nullptr); }
};

TEST_F(ImguiBox, AnswersFromKeysClicksAndTheCloseButton) {
  struct Case {
    unsigned style;
    Answer answer;
    uint32_t letter;
    int expect;
  } cases[] = {
      {MB_OK, Answer::Enter, 0, IDOK},
      {MB_OK, Answer::Escape, 0, IDOK},
      {MB_YESNO | MB_ICONQUESTION, Answer::Enter, 0, IDYES},
      {MB_YESNO | MB_ICONQUESTION, Answer::Escape, 0, IDNO},
      {MB_YESNO, Answer::Close, 0, IDNO},
      {MB_YESNO, Answer::Letter, 'N', IDNO},
      {MB_RETRYCANCEL | MB_ICONWARNING, Answer::Enter, 0, IDRETRY},
      {MB_RETRYCANCEL, Answer::Escape, 0, IDCANCEL},
      {MB_OKCANCEL | MB_ICONERROR, Answer::ClickRight, 0, IDCANCEL},
      {MB_YESNOCANCEL | MB_TOPMOST, Answer::Escape, 0, IDCANCEL},
      {MB_ABORTRETRYIGNORE, Answer::Letter, 'I', IDIGNORE},
  };
  for (const Case& c : cases) {
    g_seen = Seen{};
    g_seen.answer = c.answer;
    g_seen.letter = c.letter;
    int got = host::message_box(host::main_window(), "終了してよろしいですか？", "確認", c.style);
    EXPECT_EQ(got, c.expect) << "style " << c.style << " answer " << static_cast<int>(c.answer);
    EXPECT_EQ(g_seen.calls, 1) << "the box was not drawn with ImGui (style " << c.style << ")";
    EXPECT_FALSE(host::sdl::test_window_exists(g_seen.window)) << "the box window was left open";
  }
}

TEST_F(ImguiBox, DrawsTheTextWrappedWithLineBreaks) {
  g_seen.answer = Answer::Enter;
  ASSERT_EQ(host::message_box(host::main_window(), "一行目\r\n二行目", "確認", MB_OK), IDOK);
  ASSERT_EQ(g_seen.calls, 1);
  ASSERT_GT(g_seen.w, 0);
  // Kept in a local because the resets below wipe g_seen.
  int two_lines_h = g_seen.h;
  EXPECT_GT(g_seen.dark, 50u) << "no text pixels were drawn";
  // Ink takes in everything unlike the background, so it exceeds the dark count once something
  // besides the text, such as the button, is drawn.
  EXPECT_GT(g_seen.ink, g_seen.dark);

  // A fresh Seen already answers with Enter, so the answer need not be set again.
  g_seen = Seen{};
  ASSERT_EQ(host::message_box(host::main_window(), "一行目", "確認", MB_OK), IDOK);
  EXPECT_LT(g_seen.h, two_lines_h) << "the line break was not kept";

  std::string longer;
  // This makes 200 characters; on a single line they would stay below 600 pixels only at less than
  // 3 pixels each.
  for (int i = 0; i < 20; ++i) longer += "長い文章が続きます。";
  g_seen = Seen{};
  ASSERT_EQ(host::message_box(host::main_window(), longer.c_str(), "確認", MB_OK), IDOK);
  EXPECT_LT(g_seen.w, 600) << "long text was not wrapped";
  EXPECT_GT(g_seen.h, two_lines_h);
}

TEST_F(ImguiBox, LeavesTheEnginesEventsQueuedInOrder) {
  host::sdl::push_test_key(VK_F5, true, false);
  host::sdl::push_test_key(VK_F6, true, false);
  // Both keys are queued before the box opens. The box must take its own Enter and leave them, so
  // the loop below finds F5, then F6, and no Return.
  g_seen.answer = Answer::Enter;
  ASSERT_EQ(host::message_box(host::main_window(), "テスト", "確認", MB_OKCANCEL), IDOK);
  std::vector<WPARAM> keys;
  MSG m;
  while (host::peek_message(&m, true)) {
    if (m.message == WM_KEYDOWN) keys.push_back(m.wParam);
  }
  EXPECT_EQ(keys, (std::vector<WPARAM>{VK_F5, VK_F6}));
}

TEST_F(ImguiBox, AnswersABoxAskedForOnAnotherThread) {
  g_seen.answer = Answer::Escape;
  int got = 0;
  std::thread t([&] { got = host::message_box(nullptr, "別スレッド", "確認", MB_YESNO); });
  MSG m;
  // The box is served while the main thread reads messages, so this loop comes before the join;
  // got is read after it, when the other thread has finished writing.
  for (int i = 0; i < 2000 && g_seen.calls == 0; ++i) {
    host::peek_message(&m, true);
    host::sleep_ms(1);
  }
  t.join();
  EXPECT_EQ(got, IDNO);
  EXPECT_EQ(g_seen.calls, 1);
}

}  // namespace

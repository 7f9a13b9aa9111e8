// The save-file chooser drawn with ImGui under a virtual X server: confirmed with Enter,
// cancelled with Escape and the close button, and an existing file replaced only after a Yes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/sdl/chooser_sdl.h"
#include "host/sdl/window_sdl.h"
#include "host/sdl/window_testing.h"
#include "host/system.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

// Runs the chooser against a list of planned answers: a test fills g_plan and calls
// imgui_save_file, and on_frame, hooked into the drawing, notes each window as it appears and
// queues the answer planned for its position. The chooser is window 0 and the question about
// replacing a file is window 1. g_plan must be renewed before each call, because its list of
// windows also picks the next answer.
LRESULT chooser_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

// What each drawn window gets, in the order they appear: VK_RETURN, VK_ESCAPE or 0 (close).
struct Plan {
  std::vector<int> answers;
  std::vector<uint32_t> windows;
  size_t dark = 0;  // near-black pixels of the first window: its texts
};
Plan g_plan;

void answer(uint32_t win, int a) {
  if (a == 0) {
    host::sdl::push_test_close_to(win);
  } else {
    host::sdl::push_test_key_to(win, static_cast<uint32_t>(a), true, false);
  }
}

void on_frame(uint32_t win, int w, int h, const uint32_t* argb) {
  // Taken before the push, so the count so far is this window's own position.
  const size_t k = g_plan.windows.size();
  g_plan.windows.push_back(win);
  if (k == 0) {
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
      const uint32_t p = argb[i];
      // Alpha is left out: 0xFF303030 has 48 in each channel and counts as dark, 0xFF0000C0 has a
      // blue of 192 and does not.
      if (((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80) ++g_plan.dark;
    }
  }
  if (k < g_plan.answers.size()) answer(win, g_plan.answers[k]);
  // A question box answered No leaves the chooser open: it gets the answer after that.
  if (k == 1 && g_plan.answers.size() > 2) answer(g_plan.windows[0], g_plan.answers[2]);
}

class ImguiChooser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl") << "the SDL backend did not start";
    if (host::main_window() == nullptr) {
      host::create_main_window("TesselMain", "テスト窓", 320, 240, chooser_proc);
    }
    ASSERT_NE(host::main_window(), nullptr);
  }
  void SetUp() override {
    MSG m;
    // Empties the queue, so that no event left by an earlier test reaches the first window.
    while (host::peek_message(&m, true)) {
    }
    host::sdl::set_box_frame_hook(on_frame);
  }
  void TearDown() override { host::sdl::set_box_frame_hook(nullptr); }

  host::SaveFileRequest request(const std::string& name) const {
    host::SaveFileRequest r;
    r.title = "画面の保存(キャプチャ)";
    r.filter_name = "BMP Files (*.BMP)";
    r.pattern = "*.bmp";
    r.default_ext = "bmp";
    r.folder = dir.path();
    r.name = name;
    return r;
  }
  testing_support::TempDir dir;
};

TEST_F(ImguiChooser, AnswersFromKeysAndTheCloseButton) {
  // The unnamed stream closes at the end of the statement, so the file exists before the chooser
  // looks; the two replace cases need it to bring up the question.
  std::ofstream(dir.path() + "/old.bmp") << "old";
  struct Case {
    const char* what;
    const char* name;
    std::vector<int> answers;
    host::ChooserResult result;
    size_t windows;
  } cases[] = {
      {"Enter", "new.bmp", {VK_RETURN}, host::ChooserResult::chosen, 1},
      {"Escape", "new.bmp", {VK_ESCAPE}, host::ChooserResult::cancelled, 1},
      {"close", "new.bmp", {0}, host::ChooserResult::cancelled, 1},
      {"replace: yes", "old.bmp", {VK_RETURN, VK_RETURN}, host::ChooserResult::chosen, 2},
      {"replace: no",
       "old.bmp",
       {VK_RETURN, VK_ESCAPE, VK_ESCAPE},
       host::ChooserResult::cancelled,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_plan = Plan{};
    g_plan.answers = c.answers;
    std::string path;
    // The answers arrive during this call. For "replace: no", Enter goes to the chooser, Escape to
    // the question and the second Escape to the chooser again, which gives cancelled with two
    // windows.
    const host::ChooserResult r = host::sdl::imgui_save_file(
        static_cast<SDL_Window*>(host::sdl::native()), request(c.name), &path);
    EXPECT_EQ(r, c.result);
    // The path stays empty unless a file was chosen.
    EXPECT_EQ(path, r == host::ChooserResult::chosen ? dir.path() + "/" + c.name : "");
    ASSERT_EQ(g_plan.windows.size(), c.windows) << "not drawn with ImGui";
    EXPECT_GT(g_plan.dark, 50u) << "no text was drawn";
    for (uint32_t w : g_plan.windows) EXPECT_FALSE(host::sdl::test_window_exists(w));
  }
}

}  // namespace

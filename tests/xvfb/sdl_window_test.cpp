// The real SDL backend under a virtual X server: window, queue, desktop events as messages,
// and the clipboard with Japanese text.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop.h"
#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/sdl/window_sdl.h"
#include "host/sdl/window_testing.h"
#include "host/window.h"

// SDL keeps a link to the desktop bus that libdbus never frees; that is not ours to find.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

// The window is shared by the whole suite through the static w_. SetUpTestSuite() finds or creates
// it once, and SetUp() checks it and empties the queue before each test, so messages counted in a
// test come from that test or from the desktop during it. A test that destroys the window must
// leave a new one in w_.
class SdlWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl") << "the SDL backend did not start";
    // Other suites of this program may have made the window already.
    w_ = host::main_window();
    if (w_ == nullptr)
      w_ = host::create_main_window("TesselMain", "テスト窓", 320, 240, plain_proc);
    ASSERT_NE(w_, nullptr);
    // A window taken over from another suite carries that suite's title and size, so both are set
    // again for the checks below.
    host::set_window_title(w_, "テスト窓");
    host::set_client_size(w_, 320, 240);
  }
  void SetUp() override {
    ASSERT_NE(w_, nullptr);
    drain();  // whatever the desktop sent meanwhile (expose, focus)
  }

  // Every message of the queue after the desktop's pending events, translated.
  std::vector<MSG> drain() {
    std::vector<MSG> out;
    MSG m;
    // Passing true removes each message as it is read, and the loop relies on that to reach the
    // end of the queue.
    while (host::peek_message(&m, true)) {
      // Translating inside the loop lets a later turn pick up the character message made from a
      // key press, so it lands in the same result.
      host::translate_message(&m);
      out.push_back(m);
    }
    return out;
  }
  // Filters by message kind and keeps the queue's order. The inner loop does not stop at a match,
  // so a kind listed twice would return its messages twice.
  static std::vector<MSG> only(const std::vector<MSG>& all, std::vector<uint32_t> kinds) {
    std::vector<MSG> out;
    for (const MSG& m : all) {
      for (uint32_t k : kinds) {
        if (m.message == k) out.push_back(m);
      }
    }
    return out;
  }

  static HWND w_;
};
HWND SdlWindow::w_ = nullptr;

// SDL is released once, after every suite of the program.
class SdlRelease : public ::testing::Environment {
 public:
  void TearDown() override { host::shutdown_backend(); }
};
// The initializer registers the environment before main() starts the tests. GoogleTest owns the
// object from then on, so it must not be deleted here.
const auto* g_release = ::testing::AddGlobalTestEnvironment(new SdlRelease);

TEST_F(SdlWindow, WindowExistsWithItsTitleAndSize) {
  EXPECT_NE(host::sdl::native(), nullptr);
  EXPECT_EQ(host::main_window(), w_);
  EXPECT_EQ(host::window_title(w_), "テスト窓");
  int cw = 0, ch = 0;
  host::client_size(w_, &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);
  int dw = 0, dh = 0;
  host::desktop_size(&dw, &dh);
  // These figures are the screen size of the virtual server, so the test depends on a 1024 x 768
  // display.
  EXPECT_EQ(dw, 1024);
  EXPECT_EQ(dh, 768);
}

TEST_F(SdlWindow, PostedMessagesComeBackInOrder) {
  host::post_message(w_, WM_USER + 1, 10, 20);
  // Joining before the drain guarantees that the second message is queued, and queued after the
  // first, so the order checked below does not depend on timing.
  std::thread([] { host::post_message(host::main_window(), WM_USER + 2, 30, 40); }).join();
  auto got = only(drain(), {WM_USER + 1, WM_USER + 2});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].wParam, 10u);
  EXPECT_EQ(got[1].lParam, 40);
}

// Four key events give six messages: G down, its character, the repeated G down, its character, G
// up, F5 down. F5 yields no character, and WM_SYSKEYDOWN is in the filter so that a key wrongly
// treated as a system key would still be noticed.
TEST_F(SdlWindow, KeyEventsBecomeKeyAndCharacterMessages) {
  ASSERT_TRUE(host::sdl::push_test_key('G', true, false));
  ASSERT_TRUE(host::sdl::push_test_key('G', true, true));
  ASSERT_TRUE(host::sdl::push_test_key('G', false, false));
  ASSERT_TRUE(host::sdl::push_test_key(VK_F5, true, false));
  auto got = only(drain(), {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN});
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>('G'));
  // A first press of G passes as 0x00220001: the low 16 bits hold 1, the next eight hold 0x22, and
  // the previous-state bit is clear.
  uint32_t lp = static_cast<uint32_t>(got[0].lParam);
  EXPECT_EQ(lp & 0xFFFF, 1u);           // repeat count
  EXPECT_EQ((lp >> 16) & 0xFF, 0x22u);  // scan code of G
  EXPECT_EQ(lp & KF_PREVIOUS_BIT, 0u);
  EXPECT_EQ(got[1].message, WM_CHAR);
  EXPECT_EQ(got[1].wParam, static_cast<WPARAM>('g'));
  EXPECT_EQ(got[2].message, WM_KEYDOWN);  // the repeat
  EXPECT_NE(static_cast<uint32_t>(got[2].lParam) & KF_PREVIOUS_BIT, 0u);
  EXPECT_EQ(got[4].message, WM_KEYUP);
  lp = static_cast<uint32_t>(got[4].lParam);
  // On a release both bits are set: the key was down before, and it is now going up.
  EXPECT_NE(lp & KF_PREVIOUS_BIT, 0u);
  EXPECT_NE(lp & KF_TRANSITION_BIT, 0u);
  EXPECT_EQ(got[5].message, WM_KEYDOWN);
  EXPECT_EQ(got[5].wParam, static_cast<WPARAM>(VK_F5));
  // F5 was only pressed above, so it is released and the queue emptied to leave no key held for
  // the next test.
  host::sdl::push_test_key(VK_F5, false, false);
  drain();
}

// The left Alt key is pushed as VK_LMENU but arrives as the general VK_MENU. The plain key and
// character kinds are in the filter too, so one of them slipping in would break the count of five.
TEST_F(SdlWindow, AltMakesSystemKeys) {
  host::sdl::push_test_key(VK_LMENU, true, false);
  host::sdl::push_test_key('X', true, false);
  host::sdl::push_test_key('X', false, false);
  host::sdl::push_test_key(VK_LMENU, false, false);
  auto got = only(drain(), {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_CHAR});
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(got[1].message, WM_SYSKEYDOWN);
  EXPECT_NE(static_cast<uint32_t>(got[1].lParam) & KF_ALTDOWN_BIT, 0u);
  EXPECT_EQ(got[2].message, WM_SYSCHAR);
  EXPECT_EQ(got[3].message, WM_SYSKEYUP);
  EXPECT_EQ(got[4].message, WM_SYSKEYUP);
  EXPECT_FALSE(host::key_is_down(VK_MENU));
}

// The click count decides the press message: a press with count 2 arrives as WM_LBUTTONDBLCLK in
// place of a second WM_LBUTTONDOWN. The right button is held across the wheel step, so the wheel
// message must carry MK_RBUTTON.
TEST_F(SdlWindow, MouseEventsBecomeMouseMessagesInClientPixels) {
  host::sdl::push_test_mouse_motion(15, 25);
  host::sdl::push_test_mouse_button(MK_LBUTTON, true, 1, 40, 50);
  host::sdl::push_test_mouse_button(MK_LBUTTON, false, 1, 40, 50);
  host::sdl::push_test_mouse_button(MK_LBUTTON, true, 2, 40, 50);
  host::sdl::push_test_mouse_button(MK_LBUTTON, false, 2, 40, 50);
  host::sdl::push_test_mouse_button(MK_RBUTTON, true, 1, 7, 8);
  host::sdl::push_test_wheel(-1);
  host::sdl::push_test_mouse_button(MK_RBUTTON, false, 1, 7, 8);
  auto got = only(drain(), {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                            WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEWHEEL});
  std::vector<uint32_t> kinds;
  for (const MSG& m : got) kinds.push_back(m.message);
  // Pushed events may be followed by motion the X server reports; keep the ones we pushed.
  std::vector<uint32_t> want = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP,  WM_LBUTTONDBLCLK,
                                WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEWHEEL, WM_RBUTTONUP};
  ASSERT_GE(kinds.size(), want.size());
  // Only extra messages at the end are tolerated. The indexes into got below rely on the eight
  // pushed events coming first.
  kinds.resize(want.size());
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 15);
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 25);
  EXPECT_EQ(GET_X_LPARAM(got[1].lParam), 40);
  EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), 50);
  EXPECT_NE(got[1].wParam & MK_LBUTTON, 0u);
  // The button state in a release message already excludes the button being released.
  EXPECT_EQ(got[2].wParam & MK_LBUTTON, 0u);
  EXPECT_NE(got[5].wParam & MK_RBUTTON, 0u);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[6].wParam), -WHEEL_DELTA);
  EXPECT_NE(got[6].wParam & MK_RBUTTON, 0u);
}

TEST_F(SdlWindow, MenuRowsAboveTheClientAreaAreLeftOut) {
  host::sdl::set_client_top(20);
  int cw = 0, ch = 0;
  host::client_size(w_, &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);  // the window grew by the rows
  host::sdl::push_test_mouse_motion(15, 50);
  auto got = only(drain(), {WM_MOUSEMOVE});
  // The offset is put back before the first ASSERT, which would leave the test on failure and pass
  // the 20 rows on to later tests.
  host::sdl::set_client_top(0);
  ASSERT_FALSE(got.empty());
  // Row 50 of the window less the 20 rows above the client area is client row 30.
  EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 30);
  host::client_size(w_, &cw, &ch);
  EXPECT_EQ(ch, 240);
}

// Gaining focus sends WM_ACTIVATEAPP before WM_SETFOCUS, while losing it sends WM_KILLFOCUS first
// and WM_ACTIVATEAPP after.
TEST_F(SdlWindow, WindowEventsAndDrops) {
  host::sdl::push_test_window_event(0);
  host::sdl::push_test_window_event(2);
  host::sdl::push_test_window_event(3);
  // The desktop names files in UTF-8 (literals here are Shift-JIS).
  host::sdl::push_test_drop(host::sjis_to_utf8("/tmp/セーブ.dat").c_str());
  auto got = only(drain(), {WM_PAINT, WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_DROPFILES});
  std::vector<uint32_t> kinds;
  for (const MSG& m : got) kinds.push_back(m.message);
  // The expose leaves the window invalid: its WM_PAINT comes once the queue is empty.
  std::vector<uint32_t> want = {WM_ACTIVATEAPP, WM_SETFOCUS,  WM_KILLFOCUS,
                                WM_ACTIVATEAPP, WM_DROPFILES, WM_PAINT};
  EXPECT_EQ(kinds, want);
  std::string path;
  ASSERT_TRUE(host::dropped_file_take(&path));
  EXPECT_EQ(path, "/tmp/セーブ.dat");  // Shift-JIS, as the engine keeps names
  // Taking a dropped name uses it up, so a second call finds nothing.
  EXPECT_FALSE(host::dropped_file_take(&path));
}

TEST_F(SdlWindow, CloseRequestBecomesCloseMessage) {
  host::sdl::push_test_window_event(1);
  // drain() translates but does not dispatch, so the request is not handed on to plain_proc from
  // here.
  EXPECT_EQ(only(drain(), {WM_CLOSE}).size(), 1u);
}

TEST_F(SdlWindow, ATerminationRequestBeforeTheWindowExistsIsKeptForIt) {
  host::destroy_window(w_);
  // Clearing the shared handle makes SetUp() stop the later tests at its null check if this test
  // fails before a new window exists.
  w_ = nullptr;
  ASSERT_EQ(host::main_window(), nullptr);
  ASSERT_TRUE(host::sdl::push_test_quit());
  EXPECT_TRUE(only(drain(), {WM_CLOSE}).empty());  // taken from the desktop, kept by the host
  w_ = host::create_main_window("TesselMain", "テスト窓", 320, 240, plain_proc);
  ASSERT_NE(w_, nullptr);
  std::vector<MSG> closes = only(drain(), {WM_CLOSE});
  // The kept request is delivered exactly once, addressed to the new window.
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].hwnd, w_);
}

TEST_F(SdlWindow, ClipboardRoundTripWithJapaneseText) {
  ASSERT_TRUE(host::clipboard_set_text("日本語のテキスト ABC"));
  std::string back;
  ASSERT_TRUE(host::clipboard_get_text(&back));
  EXPECT_EQ(back, "日本語のテキスト ABC");
  std::string desktop;
  ASSERT_TRUE(host::sdl::clipboard_get_utf8(&desktop));
  EXPECT_EQ(desktop, host::sjis_to_utf8("日本語のテキスト ABC"));  // UTF-8 on the desktop
  // From another thread the main thread does the work inside its pump.
  std::string from_thread;
  // Atomic because the main thread polls it while the other thread sets it. from_thread needs no
  // such care, as it is read only after join().
  std::atomic<bool> ok{false};
  std::thread t([&] {
    host::clipboard_set_text("別スレッド");
    ok = host::clipboard_get_text(&from_thread);
  });
  for (int i = 0; i < 5000 && !ok; ++i) {
    MSG m;
    // The peek is made for the pumping it does, which serves the other thread's clipboard calls;
    // false leaves messages in the queue. With 5000 turns of at least 1 ms, the wait lasts about
    // five seconds or more before giving up.
    host::peek_message(&m, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(from_thread, "別スレッド");
}

TEST_F(SdlWindow, TitleAndTopmostReachTheDesktopWindow) {
  host::set_window_title(w_, "タイトル変更");
  EXPECT_EQ(host::window_title(w_), "タイトル変更");
  // window_title() answers in Shift-JIS like the literals here, while the title SDL holds is
  // UTF-8.
  EXPECT_EQ(host::sdl::title(), host::sjis_to_utf8("タイトル変更"));
  // No result is read back from these calls; they only have to go through, and topmost ends
  // switched off.
  host::set_topmost(w_, true);
  host::set_topmost(w_, false);
  host::raise_window(w_);
}

}  // namespace

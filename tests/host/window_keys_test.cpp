// Key translation, key message bits, the default procedure, drops and the clipboard of the
// headless backend.
#include <gtest/gtest.h>

#include <thread>

#include "host/desktop.h"
#include "host/headless/window_testing.h"
#include "host/reset.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

// The window procedure is a plain function with no context argument, so what it receives goes into
// a global that SetUp clears.
std::vector<MSG> g_seen;
LRESULT record_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back(MSG{w, msg, wp, lp, 0});
  return host::default_window_proc(w, msg, wp, lp);
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    g_seen.clear();
    w = host::create_main_window("TesselMain", "title", 640, 480, record_proc);
  }
  void TearDown() override { engine_test_reset(); }

  // The messages the keys make once translated: "down A", "char a" and so on.
  std::vector<std::string> pump() {
    std::vector<std::string> out;
    MSG m;
    while (host::peek_message(&m, true)) {
      // Translating a key-down may queue a character message, which a later turn of this loop
      // picks up. That is why "char" entries appear although only key events were fed in.
      host::translate_message(&m);
      char buf[64];
      const char* kind = m.message == WM_KEYDOWN      ? "down"
                         : m.message == WM_KEYUP      ? "up"
                         : m.message == WM_SYSKEYDOWN ? "sysdown"
                         : m.message == WM_SYSKEYUP   ? "sysup"
                         : m.message == WM_CHAR       ? "char"
                         : m.message == WM_SYSCHAR    ? "syschar"
                                                      : "other";
      // The number is wParam in decimal: a virtual key for key messages, a character code for the
      // char kinds. Pressing Q alone gives "down 81", "char 113", "up 81".
      std::snprintf(buf, sizeof buf, "%s %u", kind, static_cast<unsigned>(m.wParam));
      out.push_back(buf);
    }
    return out;
  }
  // Expects an empty queue at the start, because pump returns whatever else is still waiting there
  // too.
  std::vector<std::string> press(uint32_t vk) {
    host::headless_key(vk, true);
    host::headless_key(vk, false);
    return pump();
  }

  HWND w = nullptr;
};

TEST_F(Keys, PrintableKeysGiveCharactersWithShiftAndCtrl) {
  // Each case holds the listed keys, presses vk and names the character expected. Ctrl with a
  // letter gives its control code, so Ctrl+C is 3, while Ctrl+5 gives none. Enter, Escape,
  // Backspace and Tab do give characters; arrows, function keys and Delete do not.
  struct Case {
    std::vector<uint32_t> held;
    uint32_t vk;
    int ch;  // 0: no character
  } cases[] = {
      {{}, 'Q', 'q'},      {{VK_SHIFT}, 'Q', 'Q'},  {{VK_LSHIFT}, '1', '!'},
      {{}, '7', '7'},      {{VK_CONTROL}, 'C', 3},  {{VK_RCONTROL}, '5', 0},
      {{}, VK_SPACE, ' '}, {{}, VK_RETURN, '\r'},   {{}, VK_ESCAPE, 0x1B},
      {{}, VK_BACK, 8},    {{}, VK_TAB, 9},         {{}, VK_NUMPAD4, '4'},
      {{}, VK_ADD, '+'},   {{}, VK_OEM_MINUS, '-'}, {{VK_SHIFT}, VK_OEM_2, '?'},
      {{}, VK_F1, 0},      {{}, VK_LEFT, 0},        {{}, VK_HOME, 0},
      {{}, VK_SHIFT, 0},   {{}, VK_DELETE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "vk " << c.vk);
    for (uint32_t h : c.held) host::headless_key(h, true);
    // Throws away the messages of the held keys, so that got has only those of the key under test.
    // Taking them also brings the keyboard state used for translation up to date.
    pump();
    auto got = press(c.vk);
    std::vector<std::string> want = {"down " + std::to_string(c.vk)};
    if (c.ch != 0) want.push_back("char " + std::to_string(c.ch));
    want.push_back("up " + std::to_string(c.vk));
    EXPECT_EQ(got, want);
    for (uint32_t h : c.held) host::headless_key(h, false);
    pump();
  }
}

TEST_F(Keys, AltAndF10AreSystemKeys) {
  // With Alt held, X arrives as system messages and its character as WM_SYSCHAR: 18 is VK_MENU, 88
  // is 'X' and 120 is 'x'. Alt's own press and release are system messages as well.
  host::headless_key(VK_MENU, true);
  host::headless_key('X', true);
  host::headless_key('X', false);
  host::headless_key(VK_MENU, false);
  std::vector<std::string> want = {"sysdown 18", "sysdown 88", "syschar 120", "sysup 88",
                                   "sysup 18"};
  EXPECT_EQ(pump(), want);
  // F10 is a system key even with Alt up, and it makes no character.
  EXPECT_EQ(press(VK_F10), (std::vector<std::string>{"sysdown 121", "sysup 121"}));
  EXPECT_FALSE(host::key_is_down(VK_MENU));
}

TEST_F(Keys, KeyLparamCarriesRepeatScanPreviousAndTransition) {
  host::headless_key('A', true);
  host::headless_key('A', true);  // auto-repeat
  host::headless_key('A', false);
  host::headless_key(VK_UP, true);
  host::headless_key(VK_MENU, true);
  // These are taken without translate_message, so no character message joins the queue and five
  // key events give exactly five messages.
  std::vector<MSG> got;
  MSG m;
  while (host::peek_message(&m, true)) got.push_back(m);
  ASSERT_EQ(got.size(), 5u);
  auto bits = [](const MSG& x) { return static_cast<uint32_t>(x.lParam); };
  // The low 16 bits hold the repeat count and the next 8 the scan code, so 0x001E0001 is one press
  // of the key with scan code 0x1E.
  EXPECT_EQ(bits(got[0]), 0x001E0001u);                    // first press
  EXPECT_EQ(bits(got[1]), 0x001E0001u | KF_PREVIOUS_BIT);  // repeat
  // A release has both the previous-state and the transition bit set, and its repeat count stays
  // 1.
  EXPECT_EQ(bits(got[2]), 0x001E0001u | KF_PREVIOUS_BIT | KF_TRANSITION_BIT);
  EXPECT_EQ(bits(got[3]), 0x00480001u | KF_EXTENDED_BIT);  // arrows are extended
  // Alt's own key-down already carries the Alt bit.
  EXPECT_EQ(bits(got[4]), 0x00380001u | KF_ALTDOWN_BIT);
  EXPECT_TRUE(host::key_is_down(VK_UP));
}

TEST_F(Keys, ScanCodesOfTheNamedKeys) {
  struct Case {
    uint32_t vk, scan;
    bool ext;
  } cases[] = {{VK_ESCAPE, 0x01, false},  {VK_RETURN, 0x1C, false}, {VK_SPACE, 0x39, false},
               {VK_F1, 0x3B, false},      {VK_F12, 0x58, false},    {VK_F24, 0x76, false},
               {VK_NUMPAD0, 0x52, false}, {VK_HOME, 0x47, true},    {VK_NEXT, 0x51, true},
               {VK_INSERT, 0x52, true},   {VK_DELETE, 0x53, true},  {'Z', 0x2C, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so the check fails if vk_scan_code leaves the
    // flag unwritten.
    bool ext = !c.ext;
    EXPECT_EQ(host::vk_scan_code(c.vk, &ext), c.scan) << c.vk;
    EXPECT_EQ(ext, c.ext) << c.vk;
  }
}

TEST_F(Keys, DefaultProcedureClosesOnCloseAndAltF4) {
  // Drops the WM_CREATE from SetUp, so that kinds lists only what the dispatching below causes.
  g_seen.clear();
  host::headless_key(VK_MENU, true);
  host::headless_key(VK_F4, true);
  MSG m;
  while (host::peek_message(&m, true)) host::dispatch_message(&m);
  std::vector<uint32_t> kinds;
  for (const MSG& x : g_seen) kinds.push_back(x.message);
  // The two key-downs are Alt and F4. Only the second makes the default procedure send WM_CLOSE,
  // whose default handling destroys the window. WM_CLOSE and WM_DESTROY show up through
  // record_proc, which is why this test must dispatch and not just peek.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_CLOSE, WM_DESTROY}));
  EXPECT_EQ(host::main_window(), nullptr);
  // A destroyed window takes no more messages.
  EXPECT_EQ(host::send_message(w, WM_USER, 0, 0), 0);
}

TEST_F(Keys, DroppedFilesQueueWithTheirMessages) {
  host::headless_drop_file("C:\\データ\\a.sav");
  host::headless_drop_file("b.sav");
  int drops = 0;
  MSG m;
  while (host::peek_message(&m, true)) drops += m.message == WM_DROPFILES;
  EXPECT_EQ(drops, 2);
  std::string p;
  // The paths wait in a queue of their own, which taking the messages leaves untouched. They come
  // out in drop order, and an empty queue gives false.
  ASSERT_TRUE(host::dropped_file_take(&p));
  EXPECT_EQ(p, "C:\\データ\\a.sav");
  ASSERT_TRUE(host::dropped_file_take(&p));
  EXPECT_EQ(p, "b.sav");
  EXPECT_FALSE(host::dropped_file_take(&p));
}

TEST_F(Keys, ClipboardTitleAndMenuModel) {
  EXPECT_TRUE(host::clipboard_set_text("クリップ"));
  std::string t;
  EXPECT_TRUE(host::clipboard_get_text(&t));
  EXPECT_EQ(t, "クリップ");
  host::set_window_title(w, "題名");
  EXPECT_EQ(host::window_title(w), "題名");

  // Items start enabled and unchecked.
  host::menu_reset({1, 2});
  EXPECT_TRUE(host::menu_is_enabled(1));
  EXPECT_FALSE(host::menu_is_checked(1));
  host::menu_set_checked(1, true);
  host::menu_set_enabled(2, false);
  host::menu_set_checked(99, true);  // not in the menu: nothing
  EXPECT_TRUE(host::menu_is_checked(1));
  EXPECT_FALSE(host::menu_is_enabled(2));
  EXPECT_FALSE(host::menu_exists(99));
  host::menu_delete(1);
  EXPECT_FALSE(host::menu_exists(1));
  // Deleting the item takes its check mark along, since item 1 was checked just before.
  EXPECT_FALSE(host::menu_is_checked(1));
  host::menu_redraw();
  // A count of 1 also shows that the check, enable and delete calls above do not count as redraws.
  EXPECT_EQ(host::menu_redraw_count(), 1);
}

TEST_F(Keys, WorkForTheMainThreadRunsInItsPeek) {
  int runs = 0;
  std::thread([&] {
    EXPECT_FALSE(host::is_main_thread());
    host::run_on_main_thread([](void* c) { ++*static_cast<int*>(c); }, &runs);
  }).join();
  // The worker has been joined, so its request is already queued, but it must not have run on that
  // thread. The join also makes reading the plain int free of a race.
  EXPECT_EQ(runs, 0);
  MSG m;
  // Queued work runs inside the peek even when no message is removed, so the peek's result does
  // not matter here.
  host::peek_message(&m, false);
  EXPECT_EQ(runs, 1);
  host::run_on_main_thread([](void* c) { ++*static_cast<int*>(c); }, &runs);  // at once here
  EXPECT_EQ(runs, 2);
}

}  // namespace

namespace {

TEST_F(Keys, TranslationUsesTheKeyboardAsOfTheTakenMessage) {
  // Shift released before the letter's message was taken still shifts the letter.
  host::headless_key(VK_RSHIFT, true);
  host::headless_key('K', true);
  host::headless_key('K', false);
  host::headless_key(VK_RSHIFT, false);
  EXPECT_FALSE(host::key_is_down(VK_SHIFT));
  // The right Shift is reported under the general code 16, not its own. The character is 75, 'K',
  // and not 107, 'k', because Shift counted as held when the letter's message was taken.
  std::vector<std::string> want = {"down 16", "down 75", "char 75", "up 75", "up 16"};
  EXPECT_EQ(pump(), want);
  EXPECT_FALSE(host::key_is_down(VK_SHIFT));
  EXPECT_FALSE(host::key_is_down(VK_RSHIFT));
}

TEST_F(Keys, SidesOfModifiersAreToldApartByScanCode) {
  host::headless_key(VK_RCONTROL, true);
  host::headless_key(VK_LSHIFT, true);
  MSG m;
  // The body is empty because taking the messages is itself what updates the key state read below.
  while (host::peek_message(&m, true)) {
  }
  EXPECT_TRUE(host::key_is_down(VK_RCONTROL));
  EXPECT_FALSE(host::key_is_down(VK_LCONTROL));
  // The general code reads as down while either side is held.
  EXPECT_TRUE(host::key_is_down(VK_CONTROL));
  EXPECT_TRUE(host::key_is_down(VK_LSHIFT));
  EXPECT_FALSE(host::key_is_down(VK_RSHIFT));
  host::headless_key(VK_RCONTROL, false);
  host::headless_key(VK_LSHIFT, false);
  while (host::peek_message(&m, true)) {
  }
  EXPECT_FALSE(host::key_is_down(VK_CONTROL));
  EXPECT_FALSE(host::key_is_down(VK_SHIFT));
}

}  // namespace

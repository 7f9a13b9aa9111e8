/*
 * Drives the window layer on a headless host by sending or posting messages and reading back
 * recorded calls, window state, menu state and the clipboard. A posted message travels from the
 * queue through the pump to win_main_proc, which offers it to the hook table and falls back to
 * default handling when no hook claims it. Hooks and upcalls are plain function pointers without a
 * context argument, so the test versions record into globals and read their answers from them.
 * After a platform reset the main window has to be set again.
 */
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/settings_testing.h"
#include "host/headless/window_testing.h"
#include "host/settings.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "platform/window_fixture.h"

namespace {

// Every call of every hook, as "name:message".
std::vector<std::string> g_calls;

// Each N makes a separate function with its own address, which matters because the table tells
// hooks apart by pointer. Returning 0 leaves the message unclaimed, so these hooks only watch.
template <int N>
int named_hook(HWND, uint32_t msg, WPARAM, LPARAM) {
  g_calls.push_back(std::to_string(N) + ":" + std::to_string(msg));
  return 0;
}

template <size_t... I>
std::array<msg_hook, sizeof...(I)> make_hooks(std::index_sequence<I...>) {
  return {named_hook<static_cast<int>(I)>...};
}
const auto kHooks = make_hooks(std::make_index_sequence<WIN_HOOK_SLOTS + 1>());

// Logs before it looks at the message, so the log shows that the hook ran even where it claims
// nothing. Only WM_USER is claimed, by returning 1 after setting the result.
int claim_5(HWND, uint32_t msg, WPARAM, LPARAM) {
  g_calls.push_back("c5");
  if (msg != WM_USER) return 0;
  win_hook_result_set(5);
  return 1;
}
int claim_9(HWND, uint32_t msg, WPARAM, LPARAM) {
  g_calls.push_back("c9");
  if (msg != WM_USER) return 0;
  win_hook_result_set(9);
  return 1;
}
int set_without_claim(HWND, uint32_t, WPARAM, LPARAM) {
  win_hook_result_set(42);
  return 0;
}

LRESULT g_inner_result = 0;
// Sends a second message from inside a hook. The inner pass sets 7 after the outer one has set 3,
// so the outer sender gets its 3 only if the result is saved and restored around the nested
// message.
int nesting_hook(HWND w, uint32_t msg, WPARAM, LPARAM) {
  if (msg == WM_USER) {
    win_hook_result_set(3);
    g_inner_result = host::send_message(w, WM_USER + 1, 0, 0);
    return 1;
  }
  if (msg == WM_USER + 1) {
    win_hook_result_set(7);
    return 1;
  }
  return 0;
}

std::vector<uint32_t> g_seen;
int record_hook(HWND, uint32_t msg, WPARAM wp, LPARAM) {
  g_seen.push_back(msg);
  // A character adds a second entry, offset by 0x10000 so that it cannot be mistaken for a message
  // number; the messages used here are all smaller.
  if (msg == WM_CHAR) g_seen.push_back(static_cast<uint32_t>(0x10000 + wp));
  return 0;
}

class Hooks : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    g_calls.clear();
    g_seen.clear();
  }
};

TEST_F(Hooks, EveryHookSeesEveryMessageInOrderAdded) {
  // Added as 2, 0, 1 so that the order of adding differs from the order of the numbers. In the
  // log, 1024 is WM_USER and 15 is WM_PAINT.
  ASSERT_EQ(win_hook_add(kHooks[2]), 0);
  ASSERT_EQ(win_hook_add(kHooks[0]), 0);
  ASSERT_EQ(win_hook_add(kHooks[1]), 0);
  host::send_message(w, WM_USER, 0, 0);
  host::send_message(w, WM_PAINT, 0, 0);
  std::vector<std::string> want = {"2:1024", "0:1024", "1:1024", "2:15", "0:15", "1:15"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Hooks, DuplicatesAreRefusedAndRemovalKeepsOrder) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(win_hook_add(kHooks[i]), 0);
  EXPECT_EQ(win_hook_add(kHooks[2]), 1);
  EXPECT_EQ(win_hook_remove(kHooks[1]), 0);
  EXPECT_EQ(win_hook_remove(kHooks[1]), 1);
  EXPECT_EQ(win_hook_remove(kHooks[9]), 1);
  host::send_message(w, WM_USER, 0, 0);
  std::vector<std::string> want = {"0:1024", "2:1024", "3:1024"};
  EXPECT_EQ(g_calls, want);
  // A freed slot is reused at the end, not in the middle.
  ASSERT_EQ(win_hook_add(kHooks[1]), 0);
  g_calls.clear();
  host::send_message(w, WM_USER, 0, 0);
  want = {"0:1024", "2:1024", "3:1024", "1:1024"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(Hooks, TableHoldsExactly256) {
  for (int i = 0; i < WIN_HOOK_SLOTS; ++i) ASSERT_EQ(win_hook_add(kHooks[i]), 0) << i;
  EXPECT_EQ(win_hook_add(kHooks[WIN_HOOK_SLOTS]), 1);
  host::send_message(w, WM_USER, 0, 0);
  ASSERT_EQ(g_calls.size(), 256u);
  EXPECT_EQ(g_calls.front(), "0:1024");
  EXPECT_EQ(g_calls.back(), "255:1024");
  // Removing the first makes room; the last slot is cleared and refilled.
  EXPECT_EQ(win_hook_remove(kHooks[0]), 0);
  EXPECT_EQ(win_hook_add(kHooks[WIN_HOOK_SLOTS]), 0);
  g_calls.clear();
  host::send_message(w, WM_USER, 0, 0);
  ASSERT_EQ(g_calls.size(), 256u);
  EXPECT_EQ(g_calls.front(), "1:1024");
  EXPECT_EQ(g_calls.back(), "256:1024");
}

TEST_F(Hooks, BothClaimersRunAndTheLastResultSetWins) {
  win_hook_add(claim_5);
  win_hook_add(claim_9);
  // A claim does not stop the pass: claim_9 still runs after claim_5 and overwrites its result.
  EXPECT_EQ(host::send_message(w, WM_USER, 0, 0), 9);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c5", "c9"}));
  win_hook_remove(claim_5);
  win_hook_add(claim_5);  // now 9 runs first and 5 sets the result last
  EXPECT_EQ(host::send_message(w, WM_USER, 0, 0), 5);
}

TEST_F(Hooks, UnclaimedMessageGetsTheDefaultResultWhateverWasSet) {
  win_hook_add(set_without_claim);
  EXPECT_EQ(win_main_proc(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(win_main_proc(w, WM_ERASEBKGND, 0, 0), 1);  // the default procedure's answer
}

TEST_F(Hooks, NestedMessageRestoresTheOuterResult) {
  win_hook_add(nesting_hook);
  EXPECT_EQ(host::send_message(w, WM_USER, 0, 0), 3);
  EXPECT_EQ(g_inner_result, 7);
}

TEST_F(Hooks, DestroyPostsQuitAndNoHookSeesIt) {
  win_hook_add(record_hook);
  // Destruction is handled without the hooks: the procedure posts the quit, with code 0, and
  // returns 1 itself.
  EXPECT_EQ(win_main_proc(w, WM_DESTROY, 0, 0), 1);
  EXPECT_TRUE(g_seen.empty());
  MSG m;
  ASSERT_TRUE(host::peek_message(&m, true));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(Hooks, CloseReachesTheHooksThenDestroysAndTheQuitEndsThePump) {
  win_hook_add(record_hook);
  // One message sets off the whole chain: the hook sees WM_CLOSE, the default handling destroys
  // the window, and the WM_DESTROY this brings posts a quit that ends the pump with code 0.
  host::post_message(w, WM_CLOSE, 0, 0);
  try {
    win_pump_messages();
    FAIL() << "the pump returned";
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{WM_CLOSE}));
}

// ---- pump ----

int g_exit_handler_runs = 0;
void count_exit() { ++g_exit_handler_runs; }

TEST_F(Hooks, PumpTranslatesButDoesNotDispatchRegisteredMessages) {
  win_hook_add(record_hook);
  host::post_message(w, WM_USER, 0, 0);
  host::post_message(w, 0xC000, 0, 0);
  host::post_message(w, 0xC0FF, 0, 0);
  host::post_message(w, 0xBFFF, 0, 0);
  // Registered messages start at 0xC000. The two in that range count towards the 4 but do not
  // reach the hook, while 0xBFFF, just below, does.
  EXPECT_EQ(win_pump_messages(), 4);
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{WM_USER, 0xBFFF}));
  EXPECT_EQ(win_pump_messages(), 0);
}

TEST_F(Hooks, PumpTranslatesKeysIntoCharacters) {
  win_hook_add(record_hook);
  host::headless_key('A', true);
  host::headless_key('A', false);
  // Two key events give three messages, because translating the key press puts a WM_CHAR ahead of
  // the release. No shift is held, so the A key yields a small a.
  EXPECT_EQ(win_pump_messages(), 3);
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, 0x10000 + 'a', WM_KEYUP}));
}

TEST_F(Hooks, QuitEndsTheProcessWithItsCodeAfterEarlierMessages) {
  win_hook_add(record_hook);
  host::add_exit_handler(count_exit);
  g_exit_handler_runs = 0;
  host::post_message(w, WM_USER, 0, 0);
  host::post_message(nullptr, WM_QUIT, 5, 0);
  host::post_message(w, WM_USER + 1, 0, 0);
  try {
    win_pump_messages();
    FAIL() << "the pump returned";
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, 5);
  }
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{WM_USER}));
  EXPECT_EQ(g_exit_handler_runs, 1);
}

// ---- window helpers ----

TEST_F(WindowLayer, TitleIsCutAt259Bytes) {
  std::string long_title(300, 'T');
  host::set_window_title(w, long_title.c_str());
  EXPECT_EQ(win_main_title(), std::string(259, 'T'));
  // A two-byte character straddling the cut is dropped whole.
  std::string sjis(258, 'x');
  // The cut falls inside the first of these characters: its lead byte is byte 259 of the title and
  // its trail byte is byte 260. Keeping the lead alone would leave half a character, so 258 bytes
  // remain.
  sjis += "\x82\xa0\x82\xa0";
  host::set_window_title(w, sjis.c_str());
  EXPECT_EQ(win_main_title(), std::string(258, 'x'));
  host::set_window_title(w, "短い");
  EXPECT_EQ(win_main_title(), "短い");
}

TEST_F(WindowLayer, TopmostKeepsTheFlagAndReappliesIt) {
  // The return value is the flag as it was before the call.
  EXPECT_EQ(win_topmost_set(1), 0);
  EXPECT_TRUE(host::headless_window_state().topmost);
  int calls = host::headless_window_state().topmost_calls;
  // -1 keeps the stored flag and applies it to the window again, which is why the host's call
  // count rises by one.
  EXPECT_EQ(win_topmost_set(-1), 1);
  EXPECT_EQ(win_topmost_get(), 1);
  EXPECT_TRUE(host::headless_window_state().topmost);
  EXPECT_EQ(host::headless_window_state().topmost_calls, calls + 1);
  EXPECT_EQ(win_topmost_set(0), 1);
  EXPECT_FALSE(host::headless_window_state().topmost);
  EXPECT_EQ(win_topmost_set(-1), 0);
  EXPECT_FALSE(host::headless_window_state().topmost);
}

TEST_F(WindowLayer, DroppedFileIsKeptAndCut) {
  EXPECT_STREQ(win_drop_file_get(), "");
  win_drop_file_set("C:\\game\\save.dat");
  EXPECT_STREQ(win_drop_file_get(), "C:\\game\\save.dat");
  win_drop_file_set(std::string(400, 'p').c_str());
  EXPECT_EQ(std::string(win_drop_file_get()), std::string(259, 'p'));
  win_drop_file_clear();
  EXPECT_STREQ(win_drop_file_get(), "");
}

int g_modal_calls = 0;
void modal_hook() { ++g_modal_calls; }

TEST_F(WindowLayer, ModalAndExitHookSlots) {
  g_modal_calls = 0;
  win_modal_hook_call();  // empty slot: nothing
  win_modal_hook_set(modal_hook);
  win_modal_hook_call();
  EXPECT_EQ(g_modal_calls, 1);
  win_modal_hook_set(nullptr);
  win_modal_hook_call();
  EXPECT_EQ(g_modal_calls, 1);
  EXPECT_EQ(win_exit_hook_get(), nullptr);
  win_exit_hook_set(modal_hook);
  EXPECT_EQ(win_exit_hook_get(), &modal_hook);
}

// ---- captions ----

int g_silent = 0, g_skipping = 0;
int silent() { return g_silent; }
int skipping() { return g_skipping; }
const char* g_pos_name = "";
int g_pos_line = 0;
int position(char* name, int size, int* line) {
  std::snprintf(name, static_cast<size_t>(size), "%s", g_pos_name);
  *line = g_pos_line;
  return 1;
}

TEST_F(WindowLayer, CaptionsOnlyInDevelopmentAndNotWhileSkipping) {
  // Silent mode suppresses everything, even remembering the script position. Skipping only holds
  // back the captions, so the position is still stored.
  struct Case {
    int silent, skipping;
    bool shown, position_stored;
  } cases[] = {{0, 0, true, true}, {1, 0, false, false}, {0, 1, false, true}};
  for (const Case& c : cases) {
    host::set_window_title(w, "Game");
    // The reset clears the position stored by the case before. The main window and the upcalls are
    // set again after it, so the order of these lines matters.
    platform_reset_all();
    win_main_set(w);
    platform_upcalls_get().silent = silent;
    platform_upcalls_get().skipping_to_choice = skipping;
    platform_upcalls_get().script_position = position;
    g_silent = c.silent;
    g_skipping = c.skipping;
    win_caption_status("loading 3/10");
    EXPECT_EQ(host::window_title(w), c.shown ? "loading 3/10" : "Game");
    host::set_window_title(w, "Game");
    g_pos_name = "scenario\\start.tso";
    g_pos_line = 12;
    win_caption_script_line();
    EXPECT_EQ(host::window_title(w), c.shown ? "start(12)" : "Game");
    EXPECT_STREQ(win_script_position_file(), c.position_stored ? "start" : "");
    EXPECT_EQ(win_script_position_line(), c.position_stored ? 12 : 0);
  }
}

TEST_F(WindowLayer, ScriptLineNameKeepsTrailBytesThatLookLikeBackslash) {
  platform_upcalls_get().script_position = position;
  // "表" is 0x95 0x5C: its second byte is not a folder separator.
  g_pos_name = "data/表示.obj.tso";
  g_pos_line = 3;
  win_caption_script_line();
  EXPECT_EQ(host::window_title(w), "表示.obj(3)");
}

std::vector<std::string> g_cleanup;
// Reports that auto-show is on, so the clean-up has to end by setting it to 1 again.
int band_get() {
  g_cleanup.push_back("band?");
  return 1;
}
void band_set(int on) { g_cleanup.push_back("band=" + std::to_string(on)); }
void set_full(int on) {
  // Records the caption at the moment of leaving full screen, which proves that the first caption
  // was set before it.
  g_cleanup.push_back("full=" + std::to_string(on) +
                      " caption=" + host::window_title(win_main_get()));
}
void detach() { g_cleanup.push_back("detach"); }

TEST_F(WindowLayer, CleanupScreenLeavesFullScreenBetweenTheTwoCaptions) {
  g_cleanup.clear();
  platform_upcalls_get().menu_band_auto_show_get = band_get;
  platform_upcalls_get().menu_band_auto_show_set = band_set;
  platform_upcalls_get().window_set_fullscreen = set_full;
  platform_upcalls_get().screen_detach_front_page = detach;
  win_cleanup_screen();
  std::vector<std::string> want = {"band?", "full=0 caption=KATAZUKE", "detach", "band=1"};
  EXPECT_EQ(g_cleanup, want);
  EXPECT_EQ(host::window_title(w), "KATAZUKE - END");
}

std::vector<int> g_modes;
void mode_set(int m) { g_modes.push_back(m); }

TEST_F(WindowLayer, ScreenModeRequestsGoToTheScriptMachine) {
  g_modes.clear();
  platform_upcalls_get().vm_screen_mode_set = mode_set;
  win_request_fullscreen();
  win_request_windowed();
  EXPECT_EQ(g_modes, (std::vector<int>{1, 0}));
}

// ---- help ----

// A fresh window layer whose environment file holds "HELP_FILE" with the value (none: no key).
void help_env(HWND w, const testing_support::TempDir& game, const char* value) {
  // Resets first, so that nothing from an earlier round remains. The base folder must be set
  // before the load, because tessel.env is given as a bare name and the file lies in the test's
  // own folder.
  platform_reset_all();
  win_main_set(w);
  game.write("tessel.env",
             value ? std::string("HELP_FILE ") + value + "\n" : std::string("TITLEBAR x\n"));
  src_base_folder_set(game.path().c_str());
  env_load("tessel.env");
}

TEST_F(WindowLayer, HelpFileNoneOpensNothingAndDeletesTheHelpCommands) {
  testing_support::TempDir game;
  // The word none counts in upper or lower case, and a missing key has the same effect.
  for (const char* value : {"none", "NoNe", static_cast<const char*>(nullptr)}) {
    help_env(w, game, value);
    host::menu_reset({40001, 40028, 40042, 40050});
    g_modal_calls = 0;
    win_modal_hook_set(modal_hook);
    win_help_open();
    EXPECT_FALSE(host::menu_exists(40028));
    EXPECT_FALSE(host::menu_exists(40042));
    EXPECT_TRUE(host::menu_exists(40001));
    EXPECT_TRUE(host::menu_exists(40050));
    EXPECT_EQ(g_modal_calls, 0);
  }
}

TEST_F(WindowLayer, HelpFileOpensWithTheDesktopOpenerAfterTheModalHook) {
  testing_support::TempDir bin, game;
  std::string log = bin.path() + "/log";
  std::string tool = bin.write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"" + log + "\"\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  game.write("Manual/Help.html", "<html>");
  const char* path = std::getenv("PATH");
  std::string old_path = path ? path : "";
  setenv("PATH", (bin.path() + ":" + old_path).c_str(), 1);
  // A local path is resolved to its real spelling, a web address is passed on untouched, and a
  // name starting with a dash gets ./ in front so that the opener does not read it as an option.
  struct Case {
    std::string value, opened;
  } cases[] = {
      {game.path() + "\\manual\\HELP.HTML", game.path() + "/Manual/Help.html"},
      {"https://example.org/help", "https://example.org/help"},
      {"-help.html", "./-help.html"},
  };
  testing_support::TempDir env_dir;
  for (const Case& c : cases) {
    help_env(w, env_dir, c.value.c_str());
    host::menu_reset({40028, 40042});
    g_modal_calls = 0;
    win_modal_hook_set(modal_hook);
    std::filesystem::remove(log);
    win_help_open();
    EXPECT_EQ(g_modal_calls, 1);
    EXPECT_TRUE(host::menu_exists(40028));
    std::vector<uint8_t> data;
    // The opener may still be running when win_help_open returns, so the log is polled for about
    // five seconds at the least before the check fails.
    for (int i = 0; i < 5000; ++i) {
      if (host::read_file(log, &data) && !data.empty()) break;
      host::sleep_ms(1);
    }
    EXPECT_EQ(std::string(data.begin(), data.end()), c.opened + "|") << c.value;
  }
  setenv("PATH", old_path.c_str(), 1);
}

// ---- link label ----

std::vector<uint32_t> g_label_msgs;
// Returns a value of its own, so a result of 77 shows that the message was forwarded.
LRESULT previous_proc(HWND, uint32_t msg, WPARAM, LPARAM) {
  g_label_msgs.push_back(msg);
  return 77;
}
LRESULT paint_label(HWND) {
  g_label_msgs.push_back(0xFFFF);
  return 0;
}

TEST_F(WindowLayer, LinkLabelPaintsItselfAndForwardsEverythingElse) {
  g_label_msgs.clear();
  platform_upcalls_get().link_label_paint = paint_label;
  HWND control = w;  // any handle stands for the control
  win_link_label_attach(control, previous_proc);
  EXPECT_EQ(win_link_label_proc(control, WM_LBUTTONDOWN, 0, 0), 77);
  // WM_PAINT goes to the paint upcall alone; its 0 comes back and the previous procedure does not
  // see the message.
  EXPECT_EQ(win_link_label_proc(control, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(win_link_label_proc(control, WM_SETCURSOR, 0, 0), 77);
  EXPECT_EQ(g_label_msgs, (std::vector<uint32_t>{WM_LBUTTONDOWN, 0xFFFF, WM_SETCURSOR}));
}

// ---- menu state ----

struct MenuCase {
  int full, saving, input_off, next, prev, movie, difficulty, speed, topmost;
};
MenuCase g_mc;
int mc_full() { return g_mc.full; }
int mc_saving() { return g_mc.saving; }
int mc_next() { return g_mc.next; }
int mc_prev() { return g_mc.prev; }

std::vector<int> all_commands() {
  std::vector<int> v;
  for (int c = 40000; c <= 40060; ++c) v.push_back(c);
  return v;
}

TEST_F(WindowLayer, MenuStateFollowsTheEngine) {
  testing_support::TempDir store;
  host::settings_set_root(store.path());
  host::menu_reset(all_commands());
  win_menu_state_update();  // a fresh engine
  EXPECT_FALSE(host::menu_is_checked(40002));
  EXPECT_TRUE(host::menu_is_checked(40003));
  EXPECT_TRUE(host::menu_is_enabled(40007));
  EXPECT_TRUE(host::menu_is_enabled(40009));
  // Defaults of a fresh engine, read by the numbering of the checks further down: movie method 2,
  // difficulty 1 (40018 + 1) and speed 1 (40023 + 1).
  EXPECT_TRUE(host::menu_is_checked(40053));
  EXPECT_TRUE(host::menu_is_checked(40019));
  EXPECT_TRUE(host::menu_is_checked(40024));
  EXPECT_FALSE(host::menu_is_enabled(40048));
  EXPECT_FALSE(host::menu_is_enabled(40047));
  EXPECT_EQ(host::menu_redraw_count(), 1);

  // The layers above answer through the upcalls; input, the settings and the stored movie
  // player are the platform's own.
  platform_upcalls& h = platform_upcalls_get();
  h.fullscreen_active = mc_full;
  h.saving_available = mc_saving;
  h.next_choice_available = mc_next;
  h.previous_choice_available = mc_prev;
  // Values are in MenuCase order. The second case has saving unavailable and the third has input
  // off, so each half of the save condition is tried alone.
  const MenuCase cases[] = {
      {1, 1, 0, 1, 0, 0, 0, 0, 1},
      {0, 0, 0, 0, 1, 1, 4, 3, 0},
      {0, 1, 1, 1, 1, 2, 2, 1, 0},
  };
  for (const MenuCase& c : cases) {
    g_mc = c;
    win_topmost_set(c.topmost);
    if (c.input_off)
      input_disable();
    else
      input_enable();
    reg_write_int(reg_global_name(), reg_local_name(), "MoviePlayMethod", c.movie);
    cfg_difficulty_set(c.difficulty);
    cfg_game_speed_set(c.speed);
    win_menu_state_update();
    SCOPED_TRACE(::testing::Message() << "full " << c.full << " movie " << c.movie);
    EXPECT_EQ(host::menu_is_checked(40002), c.full == 1);
    EXPECT_EQ(host::menu_is_checked(40003), c.full == 0);
    EXPECT_EQ(host::menu_is_enabled(40007), c.full == 0);
    bool can_save = c.saving == 1 && c.input_off == 0;
    for (int id : {40009, 40011, 40045}) EXPECT_EQ(host::menu_is_enabled(id), can_save) << id;
    EXPECT_EQ(host::menu_is_checked(40029), c.topmost == 1);
    EXPECT_EQ(host::menu_is_enabled(40048), c.next == 1);
    EXPECT_EQ(host::menu_is_enabled(40047), c.prev == 1);
    EXPECT_EQ(host::menu_is_checked(40040), c.movie == 0);
    EXPECT_EQ(host::menu_is_checked(40052), c.movie == 1);
    EXPECT_EQ(host::menu_is_checked(40053), c.movie == 2);
    // Each group works like radio buttons: difficulty 4 checks 40022 and leaves 40018 to 40021
    // unchecked.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(host::menu_is_checked(40018 + i), c.difficulty == i);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(host::menu_is_checked(40023 + i), c.speed == i);
  }
  host::settings_set_root("");
}

// ---- clipboard ----

TEST_F(WindowLayer, ClipboardAppendProtocol) {
  // Setting the text allows one append. The first add uses that up, so later adds replace the text
  // until it is set again.
  win_clipboard_set("first;");
  EXPECT_EQ(clipboard(), "first;");
  win_clipboard_add("second");
  EXPECT_EQ(clipboard(), "first;second");
  win_clipboard_add("third");  // the flag was cleared: replaces
  EXPECT_EQ(clipboard(), "third");
  win_clipboard_add("fourth");
  EXPECT_EQ(clipboard(), "fourth");
}

TEST_F(WindowLayer, ClipboardAppendStaysBelow4096Bytes) {
  std::string old(3000, 'o');
  // 3000 + 1095 = 4095 bytes, which is still joined. One byte more makes 4096, and then the old
  // text is dropped whole while the new text is kept uncut.
  std::string fits(1095, 'n');
  win_clipboard_set(old.c_str());
  win_clipboard_add(fits.c_str());
  EXPECT_EQ(clipboard().size(), 4095u);
  std::string too_long(1096, 'n');
  // Needed again because the add above used up the append; without it the next add would replace
  // the text whatever its length.
  win_clipboard_set(old.c_str());
  win_clipboard_add(too_long.c_str());
  EXPECT_EQ(clipboard(), too_long);
}

}  // namespace

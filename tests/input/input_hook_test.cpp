/*
 * Sends window messages to the input hook and checks the state, the queries and the upcalls that
 * result. A message updates the live state: down flags, press times and a press counter.
 * input_snapshot then copies it for the cycle, and the key queries answer from that copy, so tests
 * that query keys take a snapshot after the input. Skip modes and command clears go out through
 * upcalls that the fixture records. Time moves only when a test changes the fixture's clock, which
 * makes the limits exact.
 */
#include <set>

#include "host/headless/cursor_testing.h"
#include "input_fixture.h"

namespace input_test {
namespace {

// Reads the live down flags, not the snapshot, so a key shows up as soon as its message is
// handled.
std::set<int> downs() {
  std::set<int> s;
  for (int k = 0; k < 256; ++k)
    if (input_state_get().down[k]) s.insert(k);
  return s;
}

// One key and the exact set of entries its press must turn on, the key itself included where it
// reports itself. An empty set means that the press turns nothing on.
struct RoleCase {
  const char* name;
  uint32_t vk;
  bool shift;
  int space_role;  // -1 leave as is
  std::set<int> pressed;
};

TEST_F(InputTest, KeyRolesPressThePseudoKeys) {
  const RoleCase cases[] = {
      {"Enter", VK_RETURN, false, -1, {VK_RETURN, KEY_DECIDE}},
      {"Space", VK_SPACE, false, -1, {VK_SPACE, KEY_DECIDE}},
      {"Space extra role", VK_SPACE, false, 1, {VK_SPACE, KEY_EXTRA}},
      {"Space back to decide", VK_SPACE, false, 0, {VK_SPACE, KEY_DECIDE}},
      {"X", 'X', false, -1, {'X', KEY_DECIDE}},
      {"Z", 'Z', false, -1, {'Z', KEY_CANCEL}},
      {"Esc", VK_ESCAPE, false, -1, {VK_ESCAPE, KEY_CANCEL}},
      {"Numpad0", VK_NUMPAD0, false, -1, {VK_NUMPAD0, KEY_CANCEL}},
      {"Up", VK_UP, false, -1, {VK_UP, KEY_UP}},
      {"Numpad8", VK_NUMPAD8, false, -1, {VK_NUMPAD8, KEY_UP}},
      {"Down", VK_DOWN, false, -1, {VK_DOWN, KEY_DOWN}},
      {"Numpad2", VK_NUMPAD2, false, -1, {VK_NUMPAD2, KEY_DOWN}},
      {"Right", VK_RIGHT, false, -1, {VK_RIGHT, KEY_RIGHT}},
      {"Numpad4 goes with Right", VK_NUMPAD4, false, -1, {VK_NUMPAD4, KEY_RIGHT}},
      {"Left", VK_LEFT, false, -1, {VK_LEFT, KEY_LEFT}},
      {"Numpad6 goes with Left", VK_NUMPAD6, false, -1, {VK_NUMPAD6, KEY_LEFT}},
      {"Ctrl", VK_CONTROL, false, -1, {VK_CONTROL, KEY_SKIP}},
      {"Caps Lock", VK_CAPITAL, false, -1, {VK_CAPITAL, KEY_SKIP}},
      {"Tab", VK_TAB, false, -1, {VK_TAB, KEY_TAB, KEY_LEFT}},
      {"Shift+Tab", VK_TAB, true, -1, {VK_TAB, KEY_SHIFT_TAB, KEY_RIGHT}},
      {"A reports itself", 'A', false, -1, {'A'}},
      {"Numpad5 reports itself", VK_NUMPAD5, false, -1, {VK_NUMPAD5}},
      {"digit 8", '8', false, -1, {'8'}},
      {"digit 9 has no role", '9', false, -1, {}},
      {"F1 is not reported", VK_F1, false, -1, {}},
      {"Backspace has no role", VK_BACK, false, -1, {}},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so roles and down flags from the last one cannot leak in.
    fresh();
    if (c.space_role >= 0) {
      // Sets the opposite role first, so the second call really changes something. Without it the
      // case for role 0 would pass on the initial table alone.
      input_space_role_set(1 - c.space_role);
      input_space_role_set(c.space_role);
    }
    if (c.shift) key(VK_SHIFT, true);
    // Taken after Shift goes down, so what Shift itself presses is not counted as added by the key
    // under test.
    std::set<int> before = downs();
    int presses_before = input_state_get().presses;
    key(c.vk, true);
    std::set<int> after = downs();
    std::set<int> added;
    for (int k : after)
      if (!before.count(k)) added.insert(k);
    EXPECT_EQ(added, c.pressed);
    // The counter rises once per entry turned on, not once per message: Enter adds 2, Tab adds 3
    // and F1 adds 0.
    EXPECT_EQ(input_state_get().presses - presses_before, static_cast<int>(c.pressed.size()));
    // Recorded even for keys that turn nothing on, such as 9 or Backspace.
    EXPECT_EQ(input_state_get().last_key, static_cast<int>(c.vk));
    key(c.vk, false);
    if (c.shift) key(VK_SHIFT, false);
    // The releases must clear all that the presses set. Shift goes up last, so Tab is released in
    // the same Shift state in which it was pressed.
    EXPECT_TRUE(downs().empty());
  }
}

// The value 2 leaves the table as the call before it did, so Space keeps 0x0101 until a valid 0
// arrives.
TEST_F(InputTest, SpaceRoleIgnoresOtherValues) {
  input_space_role_set(1);
  input_space_role_set(2);
  EXPECT_EQ(key_role_table[VK_SPACE], 0x0101);
  input_space_role_set(0);
  EXPECT_EQ(key_role_table[VK_SPACE], 0x0003);
}

// A key that only reports itself changes neither the moved flag nor the queued command. Enter has
// a role, so it clears both, and its release adds no second clear.
TEST_F(InputTest, RoleKeysClearMovedAndTheQueuedCommand) {
  input_mouse_moved_set(1);
  tap('A');
  EXPECT_EQ(input_mouse_moved_get(), 1);
  EXPECT_EQ(g_command_clears, 0);
  tap(VK_RETURN);
  EXPECT_EQ(input_mouse_moved_get(), 0);
  EXPECT_EQ(g_command_clears, 1);
  // Shift has only the skip role (bit 7), which is not one of bits 1 to 6.
  input_mouse_moved_set(1);
  tap(VK_SHIFT);
  EXPECT_EQ(input_mouse_moved_get(), 1);
}

// The two queries have different windows, both measured from the press to the present clock rather
// than to the snapshot. That is why answers change below without a new snapshot.
TEST_F(InputTest, PressWindowsOfFifteenAndSixtyMilliseconds) {
  // A take returns the press's time stamp, not a plain 1, and returns 0 when there is nothing to
  // take.
  int32_t t = static_cast<int32_t>(g_now);
  tap(VK_RETURN);
  advance(10);
  input_snapshot();
  EXPECT_EQ(input_key_is_down(KEY_DECIDE), 1);  // released, but pressed 10 ms ago
  advance(10);
  EXPECT_EQ(input_key_is_down(KEY_DECIDE), 0);  // 20 ms: no longer down
  advance(30);
  EXPECT_EQ(input_key_press_take(KEY_DECIDE), t);  // 50 ms: still taken
  EXPECT_EQ(input_key_press_take(KEY_DECIDE), t);  // same cycle, same snapshot
  input_snapshot();
  EXPECT_EQ(input_key_press_take(KEY_DECIDE), 0);  // the take cleared the live time

  tap('A');
  input_snapshot();
  advance(60);
  EXPECT_EQ(input_key_press_take('A'), 0);  // 60 ms is too late

  key('B', true);
  input_snapshot();
  advance(1000);
  EXPECT_EQ(input_key_is_down('B'), 1);  // held keys stay down
  // Key numbers outside 0..255 read as not pressed instead of indexing past the arrays.
  EXPECT_EQ(input_key_press_take(-1), 0);
  EXPECT_EQ(input_key_press_take(256), 0);
  EXPECT_EQ(input_key_is_down(1000), 0);
}

// The guard swallows decide presses that follow a click closely. It ends after three swallowed
// presses, after a pause of 350 ms, or when a button it does not cover is pressed.
TEST_F(InputTest, ClickGuardSwallowsThreePresses) {
  auto click = [] {
    mouse(WM_LBUTTONDOWN, 10, 10);
    mouse(WM_LBUTTONUP, 10, 10);
  };
  click();  // the click the guard follows
  int32_t first = input_state_get().press_time[KEY_DECIDE];
  input_click_guard_set(1);
  // Each press comes 300 ms after the one before. The third is 900 ms after the click and still
  // swallowed, so the pause is counted from the last press and not from the click. An unchanged
  // press time shows the swallowing.
  for (int i = 0; i < 3; ++i) {
    advance(300);
    tap(VK_RETURN);
    EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], first) << i;
  }
  advance(300);
  tap(VK_RETURN);
  EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], static_cast<int32_t>(g_now));

  // A pause of 350 ms ends the guard at once.
  click();
  input_click_guard_set(1);
  advance(350);
  tap(VK_RETURN);
  EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], static_cast<int32_t>(g_now));

  // An unguarded button counts and ends the guard.
  click();
  input_click_guard_set(1);
  advance(100);
  // The value 1 does not cover the right button, so cancel is stamped. The Enter that follows is
  // only 200 ms after the click, yet it counts because the guard has ended.
  mouse(WM_RBUTTONDOWN, 10, 10);
  EXPECT_EQ(input_state_get().press_time[KEY_CANCEL], static_cast<int32_t>(g_now));
  advance(100);
  tap(VK_RETURN);
  EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], static_cast<int32_t>(g_now));
}

TEST_F(InputTest, SwallowedPressesAreNotCounted) {
  tap(VK_RETURN);
  // Adding 4 extends the guard to skip presses, whether they come from input_skip_key_press or
  // from the middle button.
  input_click_guard_set(1 | 4);
  int presses = input_state_get().presses;
  advance(100);
  input_skip_key_press();
  EXPECT_EQ(input_state_get().presses, presses);
  advance(100);
  mouse(WM_MBUTTONDOWN, 5, 5);
  EXPECT_EQ(input_state_get().presses, presses);
  EXPECT_EQ(input_state_get().down[KEY_SKIP], 0);
  // 400 ms exceed the pause limit, so this press goes through.
  advance(400);
  input_skip_key_press();
  EXPECT_EQ(input_state_get().presses, presses + 1);
  EXPECT_EQ(input_state_get().press_time[KEY_SKIP], static_cast<int32_t>(g_now));
  // input_skip_key_press stamps the time and counts the press but leaves no down flag, so no
  // release has to follow.
  EXPECT_EQ(input_state_get().down[KEY_SKIP], 0);
}

// One modifier key with the surroundings it is pressed in, and the skip modes that must be set, in
// order.
struct SkipCase {
  const char* name;
  int ctrl_key_def;
  int auto_active;  // vm_auto_active while the modifier goes down
  int choice_skip;
  bool caps_on_first;
  uint32_t vk;
  std::vector<int> modes;  // skip modes set by the press and the release
};

// A press chooses the mode and the release goes back: to 3 if auto mode was active at the press,
// otherwise to 0. A running choice skip suppresses both calls.
TEST_F(InputTest, SkipModeTransitions) {
  const SkipCase cases[] = {
      {"Shift", 0, 0, 0, false, VK_SHIFT, {2, 0}},
      {"Shift in auto mode", 0, 1, 0, false, VK_SHIFT, {2, 3}},
      {"Ctrl forced skip", 0, 0, 0, false, VK_CONTROL, {4, 0}},
      {"Ctrl in auto mode", 0, 1, 0, false, VK_CONTROL, {4, 3}},
      {"Ctrl with CTRLKEYDEF 1", 1, 0, 0, false, VK_CONTROL, {1, 0}},
      {"Caps Lock", 0, 0, 0, false, VK_CAPITAL, {0, 0}},
      {"Shift while Caps Lock is on", 0, 0, 0, true, VK_SHIFT, {0}},
      {"choice skip runs", 0, 1, 1, false, VK_SHIFT, {}},
      {"choice skip with Ctrl", 0, 0, 1, false, VK_CONTROL, {}},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load_env("CTRLKEYDEF " + std::to_string(c.ctrl_key_def) + "\n");
    if (c.caps_on_first) tap(VK_CAPITAL);
    // Drops the modes set by the Caps Lock tap, so only the key under test is compared.
    g_skip_modes.clear();
    g_auto_active = c.auto_active;
    g_choice_skip = c.choice_skip;
    key(c.vk, true);
    // The release therefore cannot learn from the upcall that auto mode was on; the hook has to
    // remember it from the press. auto_pending is back to 0 once the key is up.
    g_auto_active = 0;  // the press itself switched auto mode off
    key(c.vk, false);
    EXPECT_EQ(g_skip_modes, c.modes);
    EXPECT_EQ(input_state_get().auto_pending, 0);
    // fresh() does not reset this value, so it would otherwise still be set while the next case
    // prepares its engine.
    g_choice_skip = 0;
  }
}

// Each press sets mode 0 once and the release of Enter adds nothing. During a choice skip the
// press leaves the mode alone.
TEST_F(InputTest, DecideAndCancelSwitchSkippingOff) {
  tap(VK_RETURN);
  mouse(WM_RBUTTONDOWN, 1, 1);
  EXPECT_EQ(g_skip_modes, (std::vector<int>{0, 0}));
  g_skip_modes.clear();
  g_choice_skip = 1;
  tap(VK_RETURN);
  EXPECT_TRUE(g_skip_modes.empty());
}

// A locked key leaves no down flag, press time or count, but Shift still switches skip mode 2 on.
TEST_F(InputTest, KeyLockIgnoresKeysButNotModifiers) {
  input_state_get().key_lock = 1;
  int presses = input_state_get().presses;
  tap('A');
  key(VK_RETURN, true);
  EXPECT_EQ(input_state_get().down['A'], 0);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], 0);
  EXPECT_EQ(input_state_get().presses, presses);
  key(VK_SHIFT, true);
  EXPECT_EQ(g_skip_modes, (std::vector<int>{2}));
  // Through the window procedure, which returns the hook result of a claimed message.
  input_reset();
  // input_reset has just cleared the lock, so it must be set again.
  input_state_get().key_lock = 1;
  EXPECT_EQ(win_main_proc(nullptr, WM_SYSKEYDOWN, VK_MENU, 0), 1);
  // A result of 1 claims the message. Under the lock this holds for Alt going down and up, but not
  // for F10, and without the lock Alt is not claimed either.
  EXPECT_EQ(input_hook_proc(nullptr, WM_SYSKEYDOWN, VK_MENU, 0), 1);
  EXPECT_EQ(input_hook_proc(nullptr, WM_SYSKEYUP, VK_MENU, 0), 1);
  EXPECT_EQ(input_hook_proc(nullptr, WM_SYSKEYDOWN, VK_F10, 0), 0);
  input_state_get().key_lock = 0;
  EXPECT_EQ(input_hook_proc(nullptr, WM_SYSKEYDOWN, VK_MENU, 0), 0);
}

TEST_F(InputTest, ClickInABlackBandReleasesTheButtons) {
  // The image spans client x 80..559; the rest are letterbox bands.
  platform_upcalls_get().screen_point_in_client = [](int x, int y) {
    return x >= 80 && x < 560 && y < 480 ? 1 : 0;
  };
  mouse(WM_MOUSEMOVE, 100, 50);
  EXPECT_EQ(input_state_get().cursor_x, 100);
  // x = 10 lies in the left band. The button is captured but decide is not pressed, and the cursor
  // keeps its last position inside the image.
  mouse(WM_LBUTTONDOWN, 10, 50);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  EXPECT_EQ(input_state_get().cursor_x, 100);  // not moved into the band
  EXPECT_TRUE(host::cursor_fake().captured);
  mouse(WM_LBUTTONUP, 10, 50);
  EXPECT_FALSE(host::cursor_fake().captured);
  mouse(WM_LBUTTONDOWN, 200, 60);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 1);
  EXPECT_EQ(input_state_get().cursor_x, 200);
  EXPECT_EQ(input_state_get().cursor_y, 60);
  // Coordinates are unsigned 16-bit: a point dragged left of the window is far right.
  mouse(WM_MOUSEMOVE, -5, 60);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  EXPECT_EQ(input_state_get().cursor_x, 200);
}

// While the keyboard is in use, a position set by the program stays in force across snapshots.
// -10000 for both coordinates gives it up and brings back the mouse's own (30, 40).
TEST_F(InputTest, CursorFollowsTheMouseOnlyWhileInUse) {
  mouse(WM_MOUSEMOVE, 30, 40);
  input_snapshot();
  EXPECT_EQ(input_mouse_x(), 30);
  EXPECT_EQ(input_mouse_y(), 40);
  tap(VK_DOWN);  // keyboard in use
  EXPECT_EQ(input_mouse_moved_get(), 0);
  input_mouse_pos_set_logical(300, 200);
  EXPECT_EQ(input_mouse_x(), 300);
  input_snapshot();
  EXPECT_EQ(input_mouse_x(), 300);
  input_mouse_pos_set_logical(-10000, -10000);
  EXPECT_EQ(input_mouse_x(), 30);
  EXPECT_EQ(input_mouse_y(), 40);
  // Setting the logical position has not moved the real pointer; input_mouse_pos_set below does
  // move it.
  EXPECT_EQ(host::cursor_fake().warps, 0);
  input_mouse_pos_set(320, 240);
  EXPECT_EQ(host::cursor_fake().x, 320);
  EXPECT_EQ(host::cursor_fake().y, 240);
}

// Messages are mapped from client to screen and warps the other way. Client (300, 100) becomes
// ((300 - 100) / 2, 100 / 2) = (100, 50), and logical (10, 20) warps to (10 * 2 + 100, 20 * 2) =
// (120, 40).
TEST_F(InputTest, LogicalPositionsGoThroughTheScreenMaps) {
  platform_upcalls& l = platform_upcalls_get();
  l.screen_to_client_x = [](int x) { return x * 2 + 100; };
  l.screen_to_client_y = [](int y) { return y * 2; };
  l.client_to_screen_x = [](int x) { return (x - 100) / 2; };
  l.client_to_screen_y = [](int y) { return y / 2; };
  l.screen_point_in_client = [](int, int) { return 1; };
  mouse(WM_MOUSEMOVE, 300, 100);
  input_snapshot();
  EXPECT_EQ(input_mouse_x(), 100);
  EXPECT_EQ(input_mouse_y(), 50);
  input_mouse_pos_set(10, 20);
  EXPECT_EQ(host::cursor_fake().x, 120);
  EXPECT_EQ(host::cursor_fake().y, 40);
  EXPECT_EQ(input_mouse_x(), 10);
}

// Disabling empties the snapshot and not the live state. Enter is never released here, so it reads
// as down again as soon as a snapshot is taken with input enabled.
TEST_F(InputTest, DisabledInputReadsAsEmpty) {
  key(VK_RETURN, true);
  tap(VK_CAPITAL);
  input_disable();
  input_snapshot();
  EXPECT_EQ(input_is_disabled(), 1);
  EXPECT_EQ(input_key_is_down(KEY_DECIDE), 0);
  EXPECT_EQ(input_key_press_take(KEY_DECIDE), 0);
  EXPECT_EQ(input_state_get().snap_caps, 0);
  EXPECT_NE(input_state_get().press_time[KEY_DECIDE], 0);  // the live press is kept
  // While a system command runs, input counts as enabled.
  g_system_command = 7;
  EXPECT_EQ(input_is_disabled(), 0);
  input_snapshot();
  EXPECT_EQ(input_key_is_down(KEY_DECIDE), 1);
  EXPECT_EQ(input_state_get().snap_caps, 1);
  g_system_command = 0;
  input_enable();
  EXPECT_EQ(input_is_disabled(), 0);
}

// A wheel step has no release, so it stamps only a press time: no down flag and no count. A
// positive delta in the high word means PgUp, a negative one PgDn.
TEST_F(InputTest, WheelStampsThePageKeys) {
  int presses = input_state_get().presses;
  input_hook_proc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0);
  EXPECT_EQ(input_state_get().press_time[KEY_PGUP], static_cast<int32_t>(g_now));
  advance(5);
  input_hook_proc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16,
                  0);
  EXPECT_EQ(input_state_get().press_time[KEY_PGDN], static_cast<int32_t>(g_now));
  EXPECT_EQ(input_state_get().down[KEY_PGUP], 0);
  EXPECT_EQ(input_state_get().presses, presses);
}

// The parent window is told of a button going down over a child but not of its release, so the
// press must not leave a down flag behind.
TEST_F(InputTest, ChildWindowClickPressesAndReleases) {
  input_mouse_moved_set(0);
  input_hook_proc(nullptr, WM_PARENTNOTIFY, WM_RBUTTONDOWN, MAKELPARAM(5, 5));
  EXPECT_EQ(input_state_get().press_time[KEY_CANCEL], static_cast<int32_t>(g_now));
  EXPECT_EQ(input_state_get().down[KEY_CANCEL], 0);
  EXPECT_EQ(input_mouse_moved_get(), 1);
}

// A key released while another window has the focus sends no message here, so the flags would
// otherwise stay set.
TEST_F(InputTest, FocusChangesClearDownFlags) {
  key(VK_RETURN, true);
  key(VK_SHIFT, true);
  input_hook_proc(nullptr, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  EXPECT_EQ(input_async_key_state(VK_SHIFT), 0);
}

TEST_F(InputTest, ResetClearsLiveStateAndTheKeyLockAndAddsTheHookOnce) {
  key(VK_RETURN, true);
  input_snapshot();
  input_state_get().key_lock = 1;
  input_reset();
  // The second reset is what could add the hook twice; the press count at the end checks that it
  // did not.
  input_reset();
  EXPECT_EQ(input_state_get().key_lock, 0);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  EXPECT_EQ(input_state_get().snap_time[KEY_DECIDE], 0);
  EXPECT_EQ(joystick_state_get().layout, 1);
  EXPECT_EQ(joystick_state_get().current, -1);
  // The hook is in the window layer's table once: a key through the window procedure presses
  // Enter and decide a single time.
  int presses = input_state_get().presses;
  win_main_proc(nullptr, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 1);
  EXPECT_EQ(input_state_get().presses, presses + 2);
}

// Forcing the toggle posts key messages instead of changing it directly, so it takes effect only
// when deliver_posted hands them to the hook. Any nonzero argument asks for on, and nothing is
// posted when the toggle already is.
TEST_F(InputTest, CapsLockIsTheEnginesOwnToggle) {
  EXPECT_EQ(input_capslock_get(), 0);
  input_capslock_force(1);
  // A press and a release of Caps Lock in the engine's own queue.
  EXPECT_EQ(deliver_posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{WM_KEYDOWN, VK_CAPITAL},
                                                                          {WM_KEYUP, VK_CAPITAL}}));
  EXPECT_EQ(input_capslock_get(), 1);
  input_capslock_force(5);  // already on
  EXPECT_TRUE(deliver_posted().empty());
  // Key repeat does not toggle again.
  key(VK_CAPITAL, true);
  key(VK_CAPITAL, true);
  key(VK_CAPITAL, false);
  EXPECT_EQ(input_capslock_get(), 0);
  // "CAPSMODE" 0 (the default) makes Caps Lock the read switch, 1 the auto switch.
  for (int mode : {0, 1}) {
    fresh();
    load_env("CAPSMODE " + std::to_string(mode) + "\n");
    tap(VK_CAPITAL);
    input_snapshot();
    EXPECT_EQ(input_caps_read_switch(), mode == 0 ? 1 : 0) << mode;
    EXPECT_EQ(input_caps_auto_switch(), mode == 1 ? 1 : 0) << mode;
  }
}

TEST_F(InputTest, AsyncKeyStateIsTheWindowsOwn) {
  key('Q', true);
  mouse(WM_LBUTTONDOWN, 3, 3);
  // -32768 is a 16-bit value with only the top bit set, the way Windows reports a key that is
  // down.
  EXPECT_EQ(input_async_key_state('Q'), -32768);
  EXPECT_EQ(input_async_key_state(VK_LBUTTON), -32768);
  key('Q', false);
  mouse(WM_LBUTTONUP, 3, 3);
  EXPECT_EQ(input_async_key_state('Q'), 0);
  EXPECT_EQ(input_async_key_state(VK_LBUTTON), 0);
  // Keys of 256 and above are ignored by the hook.
  input_last_key_clear();
  input_hook_proc(nullptr, WM_KEYDOWN, 300, 0);
  EXPECT_EQ(input_state_get().last_key, 0);
}

TEST_F(InputTest, MouseInClientNeedsTrackingAndThePointerOverTheImage) {
  EXPECT_EQ(input_mouse_in_client(), 0);
  mouse(WM_MOUSEMOVE, 50, 50);
  // mouse() sends only the message, so the pointer the query looks at has to be placed separately.
  host::cursor_fake().x = 50;
  host::cursor_fake().y = 50;
  EXPECT_EQ(input_mouse_in_client(), 1);
  EXPECT_GE(host::cursor_fake().leave_requests, 1);
  host::cursor_fake().x = 700;
  EXPECT_EQ(input_mouse_in_client(), 0);
  host::cursor_fake().x = 50;
  // The pointer is back over the image, so the 0 below comes from the leave message ending the
  // tracking.
  input_hook_proc(nullptr, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(input_mouse_in_client(), 0);
}

// Hiding is a flag and not a count: one show undoes both hides and brings back the cursor that was
// there before.
TEST_F(InputTest, HidingTheCursorTwiceAndShowingItOnce) {
  HCURSOR arrow = host::cursor_current();
  input_cursor_hide();
  input_cursor_hide();
  EXPECT_EQ(host::cursor_current(), host::cursor_blank());
  EXPECT_EQ(input_cursor_is_shown(), 0);
  input_cursor_show();
  EXPECT_EQ(host::cursor_current(), arrow);
  EXPECT_EQ(input_cursor_is_shown(), 1);
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

TEST_F(InputTest, PressWindowsHoldAcrossTheClocksWrap) {
  g_now = 0xFFFFFFF0u;
  tap(VK_RETURN);
  input_snapshot();
  // The clock goes from 0xFFFFFFF0 to 0x10. The unsigned difference is 32 ms, inside the 60 ms
  // window, whereas a plain comparison of the two times would put the press far in the future.
  g_now += 0x20;  // wrapped past 0
  EXPECT_EQ(input_key_press_take(KEY_DECIDE), static_cast<int32_t>(0xFFFFFFF0u));
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

// Every entry of the initial key-role table, row by row as the keys are grouped; any entry
// not listed is 0.
TEST_F(InputTest, InitialKeyRoleTableEntryByEntry) {
  // Starts at zero and is compared in full below, so a key missing from the rows is checked to
  // have no role.
  uint16_t want[256] = {};
  struct Row {
    std::vector<int> keys;
    uint16_t role;
  };
  std::vector<int> reports_itself = {0x05, 0x09, 0x0C, 0x17, 0x21, 0x22, 0x24, 0x2F,
                                     0x61, 0x63, 0x65, 0x67, 0x69, 0x90, 0x91};
  for (int k = 0x30; k <= 0x38; ++k) reports_itself.push_back(k);
  // X and Z also act as decide and cancel, so they belong to rows of their own; including them
  // here would trip the check for duplicates.
  for (int k = 0x40; k <= 0x5A; ++k)
    if (k != 'X' && k != 'Z') reports_itself.push_back(k);
  for (int k = 0x6A; k <= 0x6F; ++k) reports_itself.push_back(k);
  std::vector<int> function_keys;
  for (int k = 0x70; k <= 0x87; ++k) function_keys.push_back(k);
  // Every row but the last includes bit 0x0001, with which a key reports itself. The function keys
  // lack it, which agrees with F1 turning nothing on in the role test.
  const Row rows[] = {
      {reports_itself, 0x0001},
      {{0x0D, 0x20, 0x58}, 0x0003},
      {{0x1B, 0x23, 0x2D, 0x2E, 0x5A, 0x60}, 0x0005},
      {{0x26, 0x68}, 0x0009},
      {{0x28, 0x62}, 0x0011},
      {{0x27, 0x64}, 0x0021},
      {{0x25, 0x66}, 0x0041},
      {{0x10, 0x11, 0x14}, 0x0081},
      {function_keys, 0x0200},
  };
  for (const Row& r : rows) {
    for (int k : r.keys) {
      // A nonzero entry was already filled by an earlier row. Without this check the later row
      // would silently win.
      EXPECT_EQ(want[k], 0) << "key listed twice: " << k;
      want[k] = r.role;
    }
  }
  for (int k = 0; k < 256; ++k) EXPECT_EQ(key_role_table[k], want[k]) << "key 0x" << std::hex << k;

  // input_reset leaves the table alone (the Space role chosen at start-up survives resets).
  input_space_role_set(1);
  input_reset();
  EXPECT_EQ(key_role_table[VK_SPACE], 0x0101);
}

}  // namespace
}  // namespace input_test

#include <utility>

#include "host/headless/joystick_testing.h"
#include "host/reset.h"
#include "input_fixture.h"

namespace input_test {
namespace {

using Sent = std::vector<std::pair<uint32_t, uint32_t>>;  // (WM_KEYDOWN or WM_KEYUP, vk)

class JoystickTest : public InputTest {
 protected:
  static void pad(int n, uint32_t x, uint32_t y, uint32_t buttons) {
    host::joystick_fake_set(n, true, x, y, buttons);
  }
  static void poll() {
    advance(10);
    joy_poll();
  }
  // The keys sent to the engine's own queue since the last call.
  static Sent take() { return deliver_posted(false); }
  // Whether the focus hook is in the window layer's table: a focus loss through the window
  // procedure reaches it only then (the flag is put back afterwards).
  static bool hooked() {
    int before = joystick_state_get().inactive;
    joystick_state_get().inactive = 0;
    win_main_proc(nullptr, WM_KILLFOCUS, 0, 0);
    bool seen = joystick_state_get().inactive == 1;
    joystick_state_get().inactive = before;
    return seen;
  }
};

constexpr uint32_t C = 32768;

TEST_F(JoystickTest, ThresholdsAndButtons) {
  struct Case {
    uint32_t x, y, buttons;
    int bits;
  } cases[] = {
      {C, C, 0, 0},        {10921, C, 0, 4}, {10922, C, 0, 0},
      {54612, C, 0, 0},    {54613, C, 0, 8}, {C, 0, 0, 0x10},
      {C, 65535, 0, 0x20}, {0, 0, 0, 0x14},  {C, C, 1, 1},
      {C, C, 4, 1},        {C, C, 5, 1},     {C, C, 2, 2},
      {C, C, 8, 2},        {C, C, 15, 3},    {65535, 65535, 3, 0x2B},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joy_reading_bits(c.x, c.y, c.buttons), c.bits)
        << c.x << "," << c.y << "," << c.buttons;
}

TEST_F(JoystickTest, OnlyChangesSendKeys) {
  pad(0, C, C, 0);
  joy_select(0);
  EXPECT_TRUE(hooked());
  poll();
  EXPECT_TRUE(take().empty());
  pad(0, 0, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, VK_LEFT}}));
  poll();
  EXPECT_TRUE(take().empty());
  pad(0, C, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYUP, VK_LEFT}}));
  // Several changes at once go in the order 1, 2, up, down, left, right.
  pad(0, 65535, 65535, 3);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, VK_ESCAPE},
                          {WM_KEYDOWN, VK_RETURN},
                          {WM_KEYDOWN, VK_DOWN},
                          {WM_KEYDOWN, VK_RIGHT}}));
}

TEST_F(JoystickTest, ButtonsOneAndThreeShareABit) {
  pad(0, C, C, 1 | 4);
  joy_select(0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, VK_ESCAPE}}));
  pad(0, C, C, 4);
  poll();
  EXPECT_TRUE(take().empty());
  pad(0, C, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYUP, VK_ESCAPE}}));
}

TEST_F(JoystickTest, InactiveWindowUpdatesBitsButSendsNothing) {
  pad(0, C, C, 0);
  joy_select(0);
  poll();
  joy_focus_hook(nullptr, WM_KILLFOCUS, 0, 0);
  pad(0, C, C, 2);
  poll();
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(joystick_state_get().bits, 2);
  joy_focus_hook(nullptr, WM_SETFOCUS, 0, 0);
  poll();
  EXPECT_TRUE(take().empty());  // still held: no press until it changes
  pad(0, C, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYUP, VK_RETURN}}));
  // An open menu makes it inactive; a closed one (high word 0xFFFF) active again.
  joy_focus_hook(nullptr, WM_MENUSELECT, 5, 0);
  EXPECT_EQ(joystick_state_get().inactive, 1);
  joy_focus_hook(nullptr, WM_MENUSELECT, static_cast<WPARAM>(0xFFFF) << 16, 0);
  EXPECT_EQ(joystick_state_get().inactive, 0);
}

TEST_F(JoystickTest, PollsAtMostEveryTenMilliseconds) {
  pad(0, C, C, 0);
  joy_select(0);
  joy_poll();
  int reads = host::joystick_fake_reads(0);
  advance(9);
  joy_poll();
  EXPECT_EQ(host::joystick_fake_reads(0), reads);
  advance(1);
  joy_poll();
  EXPECT_EQ(host::joystick_fake_reads(0), reads + 1);
  joy_poll();
  EXPECT_EQ(host::joystick_fake_reads(0), reads + 1);
}

TEST_F(JoystickTest, MissingPadSwitchesTheJoystickOff) {
  joy_select(1);
  poll();
  EXPECT_EQ(joystick_state_get().current, -1);
  EXPECT_EQ(joystick_state_get().selected, -1);
  EXPECT_FALSE(hooked());
  EXPECT_TRUE(take().empty());
}

TEST_F(JoystickTest, LayoutTwoFallsBackToTheFirstPad) {
  pad(0, C, C, 0);
  joy_set_mode(2);
  take();
  EXPECT_EQ(joystick_state_get().current, -2);
  pad(0, C, C, 1);
  poll();
  EXPECT_EQ(joystick_state_get().current, 0);
  EXPECT_EQ(joystick_state_get().selected, 0);
  EXPECT_TRUE(hooked());
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, 'Z'}}));
  pad(0, C, 0, 1);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, 'I'}}));
}

TEST_F(JoystickTest, LayoutTwoWithBothPads) {
  pad(0, C, C, 0);
  pad(1, C, C, 0);
  joy_set_mode(2);
  take();
  pad(1, 0, C, 2);
  pad(0, 65535, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_NUMPAD4}, {WM_KEYDOWN, 'L'}}));
  pad(1, C, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYUP, VK_LEFT}, {WM_KEYUP, VK_NUMPAD4}}));
  // Back to layout 1: the selection (none) comes back.
  joy_set_mode(1);
  EXPECT_EQ(joystick_state_get().current, -1);
}

TEST_F(JoystickTest, LayoutOneWithBothPadsCombinesThem) {
  pad(0, C, C, 0);
  pad(1, C, C, 0);
  joy_select(2);
  EXPECT_EQ(joystick_state_get().current, -2);  // both pads stay on
  EXPECT_EQ(joystick_state_get().selected, -2);
  pad(1, C, C, 1);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYDOWN, VK_ESCAPE}}));
  pad(0, C, C, 1);
  pad(1, C, C, 0);
  poll();
  EXPECT_TRUE(take().empty());
  // A second pad that goes away counts as nothing pressed; the first one goes on.
  host::joystick_fake_set(1, false, C, C, 0);
  pad(0, C, C, 0);
  poll();
  EXPECT_EQ(take(), (Sent{{WM_KEYUP, VK_ESCAPE}}));
  EXPECT_EQ(joystick_state_get().current, -2);
}

TEST_F(JoystickTest, SetModeReleasesEveryKeyUntilInactive) {
  joy_select(0);
  joy_set_mode(1);
  Sent all = take();
  const uint32_t order[] = {VK_ESCAPE, VK_RETURN, VK_UP,      VK_DOWN,    VK_LEFT,    VK_RIGHT,
                            VK_RIGHT,  VK_LEFT,   VK_NUMPAD8, VK_NUMPAD2, VK_NUMPAD4, VK_NUMPAD6,
                            'Z',       'X',       'I',        'M',        'J',        'L'};
  ASSERT_EQ(all.size(), 18u);
  for (size_t i = 0; i < 18; ++i)
    EXPECT_EQ(all[i], std::make_pair(uint32_t{WM_KEYUP}, order[i])) << i;
  EXPECT_EQ(joystick_state_get().current, 0);
  // An inactive window gets none of the releases; active again, all of them.
  joy_focus_hook(nullptr, WM_KILLFOCUS, 0, 0);
  joy_set_mode(1);
  EXPECT_TRUE(take().empty());
  joy_focus_hook(nullptr, WM_SETFOCUS, 0, 0);
  joy_set_mode(1);
  EXPECT_EQ(take().size(), 18u);
}

TEST_F(JoystickTest, SelectingAgainInstallsTheHookOnceAndOffRemovesIt) {
  joy_select(0);
  joy_select(2);
  EXPECT_TRUE(hooked());
  joy_select(7);
  EXPECT_EQ(joystick_state_get().current, -1);
  EXPECT_FALSE(hooked());
  joy_select(-1);
  EXPECT_FALSE(hooked());
}

TEST_F(JoystickTest, PadKeysReachTheInputHookWithTheirRoles) {
  // The synthetic keys go into the engine's own message queue.
  pad(0, C, C, 0);
  joy_select(0);
  joy_poll();
  pad(0, C, C, 2);
  advance(10);
  joy_poll();
  MSG m;
  int seen = 0;
  while (host::peek_message(&m, true)) {
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, WPARAM{VK_RETURN});
    input_hook_proc(m.hwnd, m.message, m.wParam, m.lParam);
    ++seen;
  }
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(input_state_get().down[VK_RETURN], 1);
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 1);
}

}  // namespace
}  // namespace input_test

// The input code in the engine's own window: hooks in the window layer's table, messages
// from the headless desktop through the one pump.
#include "host/headless/cursor_testing.h"
#include "host/headless/joystick_testing.h"
#include "host/headless/window_testing.h"
#include "host/reset.h"
#include "input_fixture.h"
#include "platform/window.h"

namespace input_test {
namespace {

// Gives each input test a window whose procedure is win_main_proc, so messages take the full route
// through the pump and the hook table instead of being handed to a hook directly.
class WindowInputTest : public InputTest {
 protected:
  void SetUp() override {
    // The base fixture goes first. The window must exist before win_main_set receives it, and
    // input_reset comes last, so a test starts from reset input with the window in place.
    InputTest::SetUp();
    window = host::create_main_window("TESSEL", "test", 640, 480, win_main_proc);
    win_main_set(window);
    input_reset();
  }
  HWND window = nullptr;
};

TEST_F(WindowInputTest, DesktopKeysReachTheInputState) {
  host::headless_key(VK_RETURN, true);
  // Pumping between press and release lets the held state be seen; with both events in one pump
  // only the final 0 would be left to check.
  win_pump_messages();
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 1);
  host::headless_key(VK_RETURN, false);
  host::headless_mouse(WM_MOUSEMOVE, 120, 90, 0);
  win_pump_messages();
  EXPECT_EQ(input_state_get().down[KEY_DECIDE], 0);
  input_snapshot();
  EXPECT_EQ(input_mouse_x(), 120);
  EXPECT_EQ(input_mouse_y(), 90);
}

TEST_F(WindowInputTest, AltIsSwallowedUnderTheKeyLock) {
  input_state_get().key_lock = 1;
  EXPECT_EQ(win_main_proc(window, WM_SYSKEYDOWN, VK_MENU, 0), 1);
  input_state_get().key_lock = 0;
  // Unclaimed: the default procedure answers.
  EXPECT_EQ(win_main_proc(window, WM_SYSKEYDOWN, VK_MENU, 0),
            host::default_window_proc(window, WM_SYSKEYDOWN, VK_MENU, 0));
}

TEST_F(WindowInputTest, CapsLockForceGoesThroughTheQueue) {
  input_capslock_force(1);
  EXPECT_EQ(input_capslock_get(), 0);  // not before the pump
  win_pump_messages();
  EXPECT_EQ(input_capslock_get(), 1);
}

TEST_F(WindowInputTest, JoystickAndGestureHooksComeAndGo) {
  host::joystick_fake_set(0, true, 32768, 32768, 0);
  joy_select(0);
  joy_poll();
  win_main_proc(window, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(joystick_state_get().inactive, 1);
  win_main_proc(window, WM_SETFOCUS, 0, 0);
  EXPECT_EQ(joystick_state_get().inactive, 0);
  // inactive is back at 0 here, so the focus loss that follows would set it to 1 if the hook were
  // still in the table.
  joy_select(-1);
  win_main_proc(window, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(joystick_state_get().inactive, 0);  // unhooked

  // The gesture hook works between mouse_track_begin and mouse_track_end. No button release is
  // sent, so the end of tracking itself has to lift the cursor clip.
  mouse_track_begin(0, 0, 0);
  host::headless_mouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  win_pump_messages();
  EXPECT_EQ(gesture_state_get().cur.left.held, 1);
  EXPECT_TRUE(host::cursor_fake().clipped);
  mouse_track_end();
  EXPECT_FALSE(host::cursor_fake().clipped);
  host::headless_mouse(WM_RBUTTONDOWN, 10, 10, MK_RBUTTON);
  win_pump_messages();
  EXPECT_EQ(gesture_state_get().cur.right.held, 0);  // the hook is gone
}

}  // namespace
}  // namespace input_test

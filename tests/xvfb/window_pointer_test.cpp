// The real pointer and pads under a virtual X server: warp and position in client pixels,
// capture, confinement, the blank cursor, and no pad present.
#include <gtest/gtest.h>

#include "host/cursor.h"
#include "host/joystick.h"
#include "host/sdl/window_testing.h"
#include "host/window.h"

namespace {

// Drives the host's cursor and joystick calls against the SDL backend and checks the state they
// report afterwards. Each test starts from the program's one main window, made here only if no
// earlier suite left one, with its queue emptied. Tests that change the pointer's confinement,
// capture or shape undo the change themselves, since the fixture has no teardown.
LRESULT pointer_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class SdlPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl");
    w_ = host::main_window();
    if (w_ == nullptr)
      w_ = host::create_main_window("TesselPointer", "pointer", 320, 240, pointer_proc);
    ASSERT_NE(w_, nullptr);
    MSG m;
    while (host::peek_message(&m, true)) {
    }
  }
  HWND w_ = nullptr;
};

TEST_F(SdlPointer, WarpAndPositionAgreeInClientPixels) {
  host::cursor_warp_client(w_, 40, 30);
  MSG m;
  // The queue is pumped between the warp and the query, so the motion it causes is processed
  // before the position is read.
  while (host::peek_message(&m, true)) {
  }
  int x = -1, y = -1;
  host::cursor_pos_client(w_, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
}

TEST_F(SdlPointer, CaptureAndConfinementAreReleased) {
  host::cursor_clip_client(w_, 0, 0, 99, 99);
  EXPECT_TRUE(host::cursor_is_clipped());
  host::cursor_clip_release();
  EXPECT_FALSE(host::cursor_is_clipped());
  host::cursor_capture(w_);
  host::cursor_release_capture();
  EXPECT_FALSE(host::cursor_is_captured());
}

TEST_F(SdlPointer, BlankCursorAndTheOneBefore) {
  HCURSOR blank = host::cursor_blank();
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(host::cursor_blank(), blank);  // made once
  // cursor_set() hands back the cursor it replaces, which is what allows the earlier one to be
  // restored below.
  HCURSOR before = host::cursor_set(blank);
  EXPECT_EQ(host::cursor_current(), blank);
  host::cursor_set(before);
  EXPECT_EQ(host::cursor_current(), before);
}

TEST_F(SdlPointer, NoPadUnderTheVirtualServer) {
  host::JoyReading r;
  EXPECT_FALSE(host::joystick_read(0, &r));
  EXPECT_FALSE(host::joystick_read(5, &r));
  host::joystick_shutdown();
}

}  // namespace

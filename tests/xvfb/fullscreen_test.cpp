// Full screen on the real backend under a virtual X server: the desktop-sized full-screen window
// shows the mode's client size, and leaving it (directly or through the display modes) gives the
// window back its place and size.
#include <SDL.h>
#include <gtest/gtest.h>

#include "graphics/display_modes.h"
#include "host/sdl/window_sdl.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/window.h"

namespace {

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class SdlFullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl");
    w_ = host::main_window();
    if (w_ == nullptr) w_ = host::create_main_window("TesselMain", "full", 320, 240, plain_proc);
    ASSERT_NE(w_, nullptr);
    host::set_client_size(w_, 320, 240);
    host::move_window(w_, 40, 30, 320, 240, false);
    ASSERT_TRUE(settle([&] { return same(rect(), RECT{40, 30, 360, 270}); })) << describe();
  }

  static RECT rect() {
    RECT r{};
    host::window_rect(host::main_window(), &r);
    return r;
  }
  static bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  static void sdl_size(int* w, int* h) {
    SDL_GetWindowSize(static_cast<SDL_Window*>(host::sdl::native()), w, h);
  }
  std::string describe() {
    RECT r = rect();
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  }
  // The X server answers a little later: the desktop's events are read until the condition
  // holds (two seconds at most).
  template <typename F>
  static bool settle(F done) {
    for (int i = 0; i < 200; ++i) {
      MSG m;
      while (host::peek_message(&m, true)) {
      }
      if (done()) return true;
      host::sleep_ms(10);
    }
    return done();
  }

  HWND w_ = nullptr;
};

TEST_F(SdlFullScreen, OnOffAndBackRestoresTheWindowGeometry) {
  const RECT before = rect();
  ASSERT_TRUE(host::fullscreen_enter(w_, DisplayMode{640, 480, 0, 0}, false));
  EXPECT_TRUE(host::fullscreen_active(w_));
  int cw = 0, ch = 0;
  host::client_size(w_, &cw, &ch);
  EXPECT_EQ(cw, 640);  // the mode's size, scaled to the display
  EXPECT_EQ(ch, 480);
  int sw = 0, sh = 0;
  EXPECT_TRUE(settle([&] {
    sdl_size(&sw, &sh);
    return sw == 1024 && sh == 768;
  })) << sw
      << "x" << sh;
  ASSERT_TRUE(host::fullscreen_leave(w_));
  EXPECT_FALSE(host::fullscreen_active(w_));
  EXPECT_TRUE(settle([&] { return same(rect(), before); })) << describe();
  host::client_size(w_, &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_EQ(ch, 240);

  // Again through the display modes, twice.
  win_main_set(w_);
  window_init_size(320, 240, 0);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(window_set_fullscreen(1), 0);
    EXPECT_EQ(fullscreen_is_active(), 1) << round;
    EXPECT_TRUE(host::fullscreen_active(w_)) << round;
    EXPECT_EQ(window_set_fullscreen(0), 0);
    EXPECT_EQ(fullscreen_is_active(), 0) << round;
    EXPECT_TRUE(settle([&] { return same(rect(), before); })) << round << ": " << describe();
  }
  win_main_set(nullptr);
}

}  // namespace

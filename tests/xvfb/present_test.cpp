// The presentation on the real SDL backend under a virtual X server with the software renderer:
// the paint hook's picture read back from the renderer, a changed rectangle uploaded alone, and
// an overlay (what the ImGui dialogs use) drawn over the game with the same renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "graphics/page.h"
#include "graphics/presentation.h"
#include "graphics/reset.h"
#include "host/sdl/window_sdl.h"
#include "host/sdl/window_testing.h"
#include "host/window.h"
#include "platform/reset.h"
#include "platform/window.h"

namespace {

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

class SdlPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    host::init_backend();
    ASSERT_STREQ(host::backend_name(), "sdl");
    w_ = host::main_window();
    if (w_ == nullptr) w_ = host::create_main_window("TesselMain", "present", 320, 240, plain_proc);
    ASSERT_NE(w_, nullptr);
    host::set_client_size(w_, 320, 240);
    host::sdl::set_client_top(0);
    graphics_reset_all();
    platform_reset_all();
    win_main_set(w_);  // where the presentation invalidates
  }
  void TearDown() override {
    host::sdl::set_present_overlay(nullptr);
    graphics_reset_all();
    platform_reset_all();
  }
  // Takes the queue up to the paint and lets the presentation draw it, as the pump would.
  void paint() {
    MSG m;
    bool painted = false;
    while (host::peek_message(&m, true))
      if (m.message == WM_PAINT) {
        screen_paint_hook(w_, WM_PAINT, 0, 0);
        painted = true;
      }
    ASSERT_TRUE(painted);
  }
  uint32_t pixel(int x, int y) {
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    EXPECT_TRUE(host::sdl::read_presented_pixels(&argb, &w, &h));
    if (x >= w || y >= h) return 0xDEADBEEF;
    return argb[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
  }
  static void set(page* p, int x, int y, uint32_t rgb) {
    uint8_t* q = p->bits + y * p->pitch + 3 * x;
    q[0] = uint8_t(rgb);
    q[1] = uint8_t(rgb >> 8);
    q[2] = uint8_t(rgb >> 16);
  }
  HWND w_ = nullptr;
};

TEST_F(SdlPresent, TheFrontPageReachesTheWindowAndChangesAloneAreUploaded) {
  page* front = page_new_rgb(200, 100, 1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) set(front, x, y, x < 100 ? 0xFF0000 : 0x0000FF);
  screen_set_frontbuffer(front);
  screen_set_origin(60, 70);  // letterboxed in the 320 x 240 client area
  host::invalidate_rect(w_, nullptr);
  paint();
  EXPECT_EQ(pixel(60, 70), 0xFF0000u);
  EXPECT_EQ(pixel(259, 169), 0x0000FFu);
  EXPECT_EQ(pixel(59, 70), 0x000000u);  // the black band
  EXPECT_EQ(pixel(100, 170), 0x000000u);
  // A changed rectangle: the rest of the picture stays from the earlier upload.
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) set(front, x, y, 0x00FF00);
  set(front, 150, 50, 0x00FF00);  // changed, but not announced: not uploaded
  page_rect r = {10, 10, 10, 10};
  screen_invalidate(&r);
  paint();
  EXPECT_EQ(pixel(75, 85), 0x00FF00u);
  EXPECT_EQ(pixel(210, 120), 0x0000FFu);
  EXPECT_EQ(pixel(61, 71), 0xFF0000u);
}

TEST_F(SdlPresent, AnOverlayDrawsOverTheGameWithTheSameRenderer) {
  page* front = page_new_rgb(320, 240, 1);
  screen_set_frontbuffer(front);
  host::invalidate_rect(w_, nullptr);
  paint();
  ASSERT_NE(host::sdl::renderer(), nullptr);
  host::sdl::set_present_overlay([](void* r) {
    auto* renderer = static_cast<SDL_Renderer*>(r);
    SDL_SetRenderDrawColor(renderer, 255, 255, 0, 255);
    SDL_Rect box{100, 100, 20, 20};
    SDL_RenderFillRect(renderer, &box);
  });
  host::sdl::present_again();
  EXPECT_EQ(pixel(110, 110), 0xFFFF00u);
  EXPECT_EQ(pixel(90, 110), 0x000000u);  // the game picture around it
}

}  // namespace

// The screen view builtins through the dispatcher: a black view of another size at the
// window's top-left, the window made for it, and the full-screen size searched once.
#include <cstring>

#include "builtins/script_fixture.h"
#include "graphics/display_modes.h"
#include "graphics/page.h"
#include "graphics/presentation.h"
#include "host/headless/present_testing.h"
#include "host/headless/window_testing.h"
#include "platform/window.h"

namespace bt {
namespace {

class ScreenViewBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    win_main_set(host::create_main_window("TESSEL", "view", 800, 600, win_main_proc));
    front = page_new_rgb(800, 600, 1);
    std::memset(front->bits, 0xFF, static_cast<size_t>(front->pitch) * front->height);
    screen_set_frontbuffer(front);
    window_init_size(800, 600, 0);
    win_pump_messages();
  }
  static bool front_is_black() {
    const page* f = screen_get_frontbuffer();
    for (int32_t i = 0; i < f->pitch * f->height; ++i)
      if (f->bits[i] != 0) return false;
    return true;
  }
  page* front = nullptr;
};

TEST_F(ScreenViewBuiltins, ViewSetLeavesABlackImageAtTheTopLeft) {
  EXPECT_EQ(host::headless_presented_pixel(10, 10), 0xFFFFFFu);
  EXPECT_EQ(result("bi_screen_view_set", {640, 480}), "0");
  const screen_view& v = screen_view_get();
  EXPECT_EQ(v.dest_w, 640);
  EXPECT_EQ(v.dest_h, 480);
  EXPECT_EQ(v.origin_x, 0);
  EXPECT_EQ(v.origin_y, 0);
  EXPECT_NE(v.scaled, nullptr);
  EXPECT_TRUE(front_is_black());
  front->bits[0] = 0xFF;  // drawn later: the view still shows black
  screen_invalidate(nullptr);
  win_pump_messages();
  for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {700, 500}})
    EXPECT_EQ(host::headless_presented_pixel(x, y), 0u) << x << "," << y;
  // With a position: the view starts there.
  result("bi_screen_view_set", {320, 240, 16, 8});
  EXPECT_EQ(screen_view_get().origin_x, 16);
  EXPECT_EQ(screen_view_get().origin_y, 8);
}

TEST_F(ScreenViewBuiltins, ViewWindowShowsTheRememberedViewInAWindowOfItsSize) {
  result("bi_screen_view_set", {640, 480});
  EXPECT_EQ(result("bi_screen_view_window", {640, 480}), "0");
  const screen_view& v = screen_view_get();
  EXPECT_EQ(v.dest_w, 640);
  EXPECT_DOUBLE_EQ(v.scale_x, 1.0);  // 1000 when missing
  EXPECT_EQ(v.scaled, nullptr);
  EXPECT_EQ(display_settings_get().logical_w, 640);
  // Scripts are not silent here: the window keeps the status reserve below the view.
  int cw = 0, ch = 0;
  host::client_size(host::main_window(), &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480 + display_settings_get().menu_reserve);
  EXPECT_GT(display_settings_get().menu_reserve, 0);
  // Thousandths: 500 is half size, kept while the window keeps its size.
  result("bi_screen_view_window", {640, 480, 500, 250});
  EXPECT_DOUBLE_EQ(screen_view_get().scale_x, 0.5);
  EXPECT_DOUBLE_EQ(screen_view_get().scale_y, 0.25);
  // A window of a new size is laid out by the mode hook: 1:1 at its top-left.
  result("bi_screen_view_window", {320, 240, 500, 500});
  host::client_size(host::main_window(), &cw, &ch);
  EXPECT_EQ(cw, 320);
  EXPECT_DOUBLE_EQ(screen_view_get().scale_x, 1.0);
  EXPECT_EQ(screen_view_get().dest_w, 320);
  EXPECT_EQ(screen_view_get().origin_x, 0);
}

TEST_F(ScreenViewBuiltins, FullScreenSizeIsSearchedOnce) {
  host::headless_set_display_modes({{1024, 768, 32, 60}, {1280, 720, 32, 60}});
  fullscreen_set_width(0);
  fullscreen_set_height(0);
  fullscreen_set_aspect_preference(2);
  EXPECT_EQ(result("full_screen_width", {800, 600}), "1280");
  EXPECT_EQ(result("full_screen_width", {1280, 720}), "1280");
  EXPECT_EQ(result("full_screen_height", {800, 600}), "720");
  EXPECT_EQ(result("full_screen_height", {1024, 768}), "720");
}

}  // namespace
}  // namespace bt

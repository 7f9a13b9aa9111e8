// The display modes on the headless desktop: the aspect classes and the two searches, the fit
// modes' layouts and the coordinate maps they leave, the mode hook's messages, the toggle guard,
// the switch's fallbacks and geometry, and the other windows around a switch.
#include <vector>

#include "app/wiring.h"
#include "graphics/display_modes.h"
#include "host/headless/window_testing.h"
#include "platform/input.h"
#include "sprite_test_util.h"

namespace spritetest {
namespace {

const std::vector<DisplayMode> kThreeModes = {
    {1024, 768, 32, 60}, {1280, 1024, 32, 60}, {1280, 720, 32, 60}};

class DisplayModes : public SpriteTest {
 protected:
  static const display_settings& d() { return display_settings_get(); }
  static void pump() { win_pump_messages(); }
  static RECT rect() {
    RECT r{};
    host::window_rect(host::main_window(), &r);
    return r;
  }
  static LRESULT send(uint32_t msg, WPARAM wp, LPARAM lp) {
    return host::send_message(host::main_window(), msg, wp, lp);
  }
  // The hook's own answer: 1 claims the message.
  static int hook(uint32_t msg, WPARAM wp, LPARAM lp) {
    return window_mode_hook(host::main_window(), msg, wp, lp);
  }
  static void press(uint32_t vk) {
    host::headless_key(vk, true);
    host::headless_key(vk, false);
    pump();
  }
  static void alt_enter() {
    host::headless_key(VK_MENU, true);
    host::headless_key(VK_RETURN, true);
    host::headless_key(VK_RETURN, false);
    host::headless_key(VK_MENU, false);
    pump();
  }
};

TEST_F(DisplayModes, AspectClassesSplitAt135And175) {
  struct Case {
    int w, h, cls;
  } cases[] = {{1024, 768, 0}, {1280, 1024, 0}, {1350, 1000, 0}, {1360, 1000, 1},
               {1440, 900, 1}, {1740, 1000, 1}, {1750, 1000, 2}, {1280, 720, 2}};
  for (const Case& c : cases) EXPECT_EQ(display_aspect_class(c.w, c.h), c.cls) << c.w;
}

TEST_F(DisplayModes, SearchesFindTheSmallestModeOfThePreferredClass) {
  struct Case {
    int row, w, h;
    int want_w, want_h, found;
  } cases[] = {
      {0, 800, 600, 1024, 768, 1},     // 1280 x 1024 is class 0 too, but larger
      {2, 1280, 720, 1280, 720, 1},    // class 2 first
      {1, 800, 600, 1280, 720, 1},     // no class 1 mode: class 2 next
      {0, 1280, 720, 1280, 1024, 1},   // class 0 only
      {0, 1600, 1200, 1600, 1200, 0},  // nothing large enough: the size itself
  };
  host::headless_set_display_modes(kThreeModes);
  for (const Case& c : cases) {
    fullscreen_set_aspect_preference(c.row);
    EXPECT_EQ(display_mode_search_width(c.w, c.h), c.want_w) << c.row << " " << c.w;
    EXPECT_EQ(display_mode_search_height(c.w, c.h), c.want_h) << c.row << " " << c.w;
    EXPECT_EQ(d().found, c.found) << c.row << " " << c.w;
  }
  // Modes below 15 bits a pixel do not count.
  host::headless_set_display_modes({{1024, 768, 8, 60}});
  fullscreen_set_aspect_preference(0);
  EXPECT_EQ(display_mode_search_width(800, 600), 800);
  EXPECT_EQ(d().found, 0);
}

TEST_F(DisplayModes, WideFallbackSearchesASmallerWideSize) {
  struct Case {
    int fallback, want_w, want_h;
  } cases[] = {{0, 1280, 720}, {1, 1024, 768}, {2, 800, 600}, {3, 1280, 720}};
  for (const Case& c : cases) {
    fresh(640, 480);
    host::headless_set_display_modes({{1024, 768, 32, 60}, {800, 600, 32, 60}});
    fullscreen_set_wide_fallback(c.fallback);
    window_init_size(1280, 720, 0);
    EXPECT_EQ(d().fs_width, c.want_w) << c.fallback;
    EXPECT_EQ(d().fs_height, c.want_h) << c.fallback;
    EXPECT_EQ(d().mode_w, c.want_w) << c.fallback;
  }
}

TEST_F(DisplayModes, FullScreenWidthIsSearchedOnceAndThenKept) {
  host::headless_set_display_modes(kThreeModes);
  EXPECT_EQ(fullscreen_width_cached(800, 600), 1024);
  EXPECT_EQ(fullscreen_width_cached(1280, 720), 1024);
  EXPECT_EQ(fullscreen_height_cached(1280, 1000), 1024);  // its own search, once
  EXPECT_EQ(fullscreen_height_cached(800, 600), 1024);
  fullscreen_set_width(0);
  EXPECT_EQ(fullscreen_width_cached(1280, 1000), 1280);
}

// Each fit mode entered for logical 800 x 600 on a 1280 x 1024 display: the image, its origin,
// the size and scales handed to the presentation, and where the mouse lands.
TEST_F(DisplayModes, FitModesLayTheImageOutAsTheirTableSays) {
  struct Case {
    int fit;
    int image_w, image_h, origin_x, origin_y;
    int dest_w, dest_h;
    double scale_x, scale_y;
  } cases[] = {
      {0, 800, 600, 240, 212, 800, 600, 1.0, 1.0},
      {1, 1280, 960, 0, 32, 1280, 960, 1.6, 1.6},
      {2, 800, 720, 240, 152, 800, 864, 1.0, 1.2},
      {3, 800, 1024, 240, 0, 800, 1747, 1.0, 1024.0 / 600},
      {4, 800, 1024, 0, -212, 800, 1747, 1.05, 1024.0 / 600},
  };
  for (const Case& c : cases) {
    fresh(800, 600);
    front_page(800, 600);
    host::headless_set_display_modes({{1280, 1024, 32, 60}});
    fullscreen_set_fit_mode(c.fit);
    window_init_size(800, 600, 0);
    ASSERT_EQ(window_set_fullscreen(1), 0);
    ASSERT_EQ(fullscreen_is_active(), 1) << c.fit;
    const screen_view& v = screen_view_get();
    EXPECT_EQ(d().image_w, c.image_w) << c.fit;
    EXPECT_EQ(d().image_h, c.image_h) << c.fit;
    EXPECT_EQ(v.origin_x, c.origin_x) << c.fit;
    EXPECT_EQ(v.origin_y, c.origin_y) << c.fit;
    EXPECT_EQ(v.dest_w, c.dest_w) << c.fit;
    EXPECT_EQ(v.dest_h, c.dest_h) << c.fit;
    EXPECT_DOUBLE_EQ(v.scale_x, c.scale_x) << c.fit;
    EXPECT_DOUBLE_EQ(v.scale_y, c.scale_y) << c.fit;
  }
  // Fit mode 1 leaves the mouse maps on the scaled image: client (640, 512) is logical (400, 300).
  fresh(800, 600);
  front_page(800, 600);
  host::headless_set_display_modes({{1280, 1024, 32, 60}});
  fullscreen_set_fit_mode(1);
  window_init_size(800, 600, 0);
  window_set_fullscreen(1);
  EXPECT_EQ(client_to_screen_x(640), 400);
  EXPECT_EQ(client_to_screen_y(512), 300);
  EXPECT_EQ(screen_to_client_y(0), 32);
  // Every size message in full screen lays the fit out again, whatever client it reports.
  screen_set_origin(7, 9);
  EXPECT_EQ(hook(WM_SIZE, SIZE_RESTORED, MAKELPARAM(0, 0)), 1);
  EXPECT_EQ(screen_view_get().origin_y, 32);
  // A fit mode above 4 lays out nothing.
  fullscreen_set_fit_mode(5);
  screen_set_origin(7, 9);
  window_layout_image(1280, 1024, 800, 600, 1.6, 1.6);
  EXPECT_EQ(screen_view_get().origin_x, 7);
}

// The pointer as scripts see it, through the layers as start-up wires them.
TEST_F(DisplayModes, TheMouseMapsThroughTheLayoutOfTheMode) {
  fresh(800, 600);
  app_wire_layers();
  front_page(800, 600);
  host::headless_set_display_modes({{1280, 1024, 32, 60}});
  fullscreen_set_fit_mode(1);
  window_init_size(800, 600, 0);
  input_reset();
  struct Case {
    int full, client_x, client_y, x, y;
  } cases[] = {{1, 640, 512, 400, 300}, {1, 0, 32, 0, 0}, {0, 100, 50, 100, 50}};
  for (const Case& c : cases) {
    advance(1000);
    window_set_fullscreen(c.full);
    ASSERT_EQ(fullscreen_is_active(), c.full);
    host::headless_mouse(WM_MOUSEMOVE, c.client_x, c.client_y, 0);
    pump();
    input_snapshot();
    EXPECT_EQ(input_mouse_x(), c.x) << c.client_x;
    EXPECT_EQ(input_mouse_y(), c.y) << c.client_y;
  }
}

TEST_F(DisplayModes, ASmallModeForcesTheUniformFit) {
  front_page(800, 600);
  host::headless_set_display_modes({{640, 480, 32, 60}});
  fullscreen_set_width(640);
  fullscreen_set_height(480);
  fullscreen_set_fit_mode(0);
  window_init_size(800, 600, 0);
  window_set_fullscreen(1);
  EXPECT_DOUBLE_EQ(screen_view_get().scale_x, 0.8);
  EXPECT_EQ(d().image_w, 640);
  EXPECT_EQ(d().image_h, 480);
}

TEST_F(DisplayModes, AWindowedSizeLikeTheLastOneKeepsTheView) {
  front_page(640, 480);
  window_init_size(640, 480, 0);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500));
  EXPECT_EQ(screen_view_get().origin_x, 30);
  EXPECT_EQ(screen_view_get().origin_y, 10);
  screen_set_origin(3, 4);  // someone else moved the view
  EXPECT_EQ(hook(WM_SIZE, SIZE_RESTORED, MAKELPARAM(700, 500)), 1);
  EXPECT_EQ(screen_view_get().origin_x, 3);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
  EXPECT_EQ(screen_view_get().origin_x, 0);
  EXPECT_EQ(screen_view_get().origin_y, 0);
  EXPECT_FALSE(host::headless_window_state().resizable);
  // With a free client area the user may resize the window, down to the hook's smallest size,
  // and the image scales uniformly into it.
  window_set_free_client_area(1);
  window_init_size(640, 480, 0);
  EXPECT_TRUE(host::headless_window_state().resizable);
  EXPECT_EQ(host::headless_window_state().min_w, 560);
  EXPECT_EQ(host::headless_window_state().min_h, 440);
  send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1280, 1000));
  EXPECT_DOUBLE_EQ(screen_view_get().scale_x, 2.0);
  EXPECT_EQ(screen_view_get().dest_w, 1280);
  EXPECT_EQ(screen_view_get().origin_y, 20);
}

TEST_F(DisplayModes, TheToggleKeyAndAltEnterSwitchOnceASecond) {
  front_page(640, 480);
  window_init_size(640, 480, 0);
  press(VK_F4);
  EXPECT_EQ(fullscreen_is_active(), 1);
  advance(500);
  press(VK_F4);  // within the second: ignored
  EXPECT_EQ(fullscreen_is_active(), 1);
  advance(1000);
  press(VK_F4);
  EXPECT_EQ(fullscreen_is_active(), 0);
  advance(1000);
  alt_enter();
  EXPECT_EQ(fullscreen_is_active(), 1);
  advance(1000);
  alt_enter();
  EXPECT_EQ(fullscreen_is_active(), 0);
  // Another toggle key; F4 then does nothing.
  fullscreen_set_toggle_key(VK_F2);
  advance(1000);
  press(VK_F4);
  EXPECT_EQ(fullscreen_is_active(), 0);
  press(VK_F2);
  EXPECT_EQ(fullscreen_is_active(), 1);
}

int g_toggles_fs = 0, g_toggles_win = 0;

TEST_F(DisplayModes, ToggleHooksReplaceTheSwitch) {
  g_toggles_fs = g_toggles_win = 0;
  window_init_size(640, 480, 0);
  fullscreen_set_toggle_hook_fs([] { ++g_toggles_fs; });
  fullscreen_set_toggle_hook_win([] { ++g_toggles_win; });
  press(VK_F4);
  EXPECT_EQ(g_toggles_win, 1);
  EXPECT_EQ(fullscreen_is_active(), 0);
  window_set_fullscreen(1);
  advance(1000);
  press(VK_F4);
  EXPECT_EQ(g_toggles_fs, 1);
  EXPECT_EQ(fullscreen_is_active(), 1);
}

TEST_F(DisplayModes, FocusLossLeavesFullScreenUnlessKeptOrStillInFront) {
  // after_f4: an F4 at once finds the guard spent by the focus loss, unless the loss was
  // ignored for keep_on_deactivate.
  struct Case {
    bool keep, foreground;
    int stays, after_f4;
  } cases[] = {{false, false, 0, 0}, {true, false, 1, 0}, {false, true, 1, 1}};
  for (const Case& c : cases) {
    fresh(640, 480);
    window_init_size(640, 480, 0);
    window_set_fullscreen(1);
    fullscreen_set_keep_on_deactivate(c.keep ? 1 : 0);
    host::headless_set_foreground(c.foreground);
    send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(fullscreen_is_active(), c.stays) << c.keep << c.foreground;
    press(VK_F4);
    EXPECT_EQ(fullscreen_is_active(), c.after_f4) << c.keep << c.foreground;
  }
}

TEST_F(DisplayModes, MinimisingLeavesAndMaximisingTogglesFullScreen) {
  window_init_size(640, 480, 0);
  window_set_fullscreen(1);
  host::headless_set_window_shown(true, false);
  send(WM_WINDOWPOSCHANGED, 0, 0);
  EXPECT_EQ(fullscreen_is_active(), 0);
  // Maximised while windowed: restored, and full screen instead.
  host::headless_set_window_shown(false, true);
  advance(1000);
  send(WM_WINDOWPOSCHANGED, 0, 0);
  EXPECT_EQ(fullscreen_is_active(), 1);
  EXPECT_FALSE(host::window_is_maximised(host::main_window()));
}

TEST_F(DisplayModes, SuspendQueryAndDisplayChangeEndFullScreen) {
  window_init_size(640, 480, 0);
  window_set_fullscreen(1);
  EXPECT_EQ(fsmenu_is_enabled(), 1);
  EXPECT_EQ(send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);  // answered yes
  EXPECT_EQ(fullscreen_is_active(), 0);
  // Within the second the guard keeps full screen, and the query is still answered yes.
  window_set_fullscreen(1);
  EXPECT_EQ(send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
  EXPECT_EQ(fullscreen_is_active(), 1);
  // The menu band: Alt shows it, a closed menu hides it.
  send(WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_EQ(fsmenu_is_shown(), 1);
  send(WM_MENUSELECT, 0xFFFF0000u, 0);
  EXPECT_EQ(fsmenu_is_shown(), 0);
  advance(1000);
  window_set_fullscreen(0);
  window_set_fullscreen(1);
  send(WM_DISPLAYCHANGE, 32, 0);
  EXPECT_EQ(fullscreen_is_active(), 0);
  EXPECT_EQ(fsmenu_is_enabled(), 0);
}

TEST_F(DisplayModes, TheHookFixesTheGeometry) {
  window_init_size(640, 480, 0);
  // Windowed: the size stays the client's, the position is free.
  WINDOWPOS pos{host::main_window(), 10, 20, 300, 200, SWP_NOSIZE};
  EXPECT_EQ(hook(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos)), 1);
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.cx, 640);
  EXPECT_EQ(pos.cy, 480);
  EXPECT_EQ(pos.flags & SWP_NOSIZE, 0u);
  // Free client area: sizes within 7 % snap, others pass.
  window_set_free_client_area(1);
  struct Case {
    int cx, cy, want_cx, want_cy;
  } cases[] = {{660, 460, 640, 480}, {700, 480, 700, 480}, {640, 520, 640, 520}};
  for (const Case& c : cases) {
    WINDOWPOS p{host::main_window(), 0, 0, c.cx, c.cy, 0};
    EXPECT_EQ(hook(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&p)), 0);
    EXPECT_EQ(p.cx, c.want_cx) << c.cx;
    EXPECT_EQ(p.cy, c.want_cy) << c.cx;
  }
  // The smallest tracking size follows the logical aspect.
  MINMAXINFO info{};
  EXPECT_EQ(hook(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.min_track_size.x, 560);
  EXPECT_EQ(info.min_track_size.y, 440);
  window_init_size(1280, 720, 0);
  send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.min_track_size.y, 340);
  // Full screen: forced to the band's rectangle.
  window_set_free_client_area(0);
  window_init_size(640, 480, 0);
  window_set_fullscreen(1);
  WINDOWPOS f{host::main_window(), 50, 50, 10, 10, SWP_NOMOVE | SWP_NOSIZE};
  EXPECT_EQ(hook(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&f)), 1);
  EXPECT_EQ(f.x, d().rect_fs_hidden.left);
  EXPECT_EQ(f.y, d().rect_fs_hidden.top);
  EXPECT_EQ(f.cx, d().mode_w);
  EXPECT_EQ(f.cy, d().mode_h + 8);
  EXPECT_EQ(f.flags, 0u);
}

TEST_F(DisplayModes, TheStatusReserveMakesTheWindowTaller) {
  front_page(640, 480);
  window_init_size(640, 480, 1);
  window_apply_placement();
  int cw = 0, ch = 0;
  host::client_size(host::main_window(), &cw, &ch);
  EXPECT_EQ(cw, 640);
  EXPECT_EQ(ch, 480 + d().menu_reserve);
  EXPECT_GT(d().menu_reserve, 10);
  // The image keeps its logical size at the top of the larger client.
  EXPECT_EQ(screen_view_get().origin_y, 0);
  EXPECT_EQ(screen_view_get().dest_h, 480);
}

TEST_F(DisplayModes, LeavingFullScreenGivesTheWindowItsPlaceAndSizeBack) {
  front_page(640, 480);
  window_init_size(640, 480, 0);
  host::move_window(host::main_window(), 100, 50, 640, 480, true);
  const RECT before = rect();
  ASSERT_EQ(before.left, 100);
  window_set_fullscreen(1);
  EXPECT_EQ(host::headless_window_state().fullscreen, true);
  EXPECT_EQ(rect().right - rect().left, 1024);
  window_set_fullscreen(0);
  const RECT after = rect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(screen_view_get().dest_w, 640);
  EXPECT_EQ(screen_view_get().origin_x, 0);
  EXPECT_DOUBLE_EQ(screen_view_get().scale_x, 1.0);
}

TEST_F(DisplayModes, ARefreshRateOrDepthSwitchesTheDisplaysMode) {
  struct Case {
    int refresh, bpp;
    bool mode_changed;
  } cases[] = {
      {0, 0, false},   // the desktop-sized full screen
      {60, 0, true},   // a refresh rate asked for
      {0, 32, true},   // a depth the display offers
      {0, 16, false},  // a depth it does not: the chain falls back to the desktop size
      {75, 0, false},  // a rate it does not offer
  };
  for (const Case& c : cases) {
    fresh(640, 480);
    fullscreen_set_refresh_and_bpp(c.refresh, c.bpp);
    window_init_size(640, 480, 0);
    window_set_fullscreen(1);
    EXPECT_EQ(fullscreen_is_active(), 1) << c.refresh << " " << c.bpp;
    EXPECT_EQ(host::headless_window_state().mode_changed, c.mode_changed)
        << c.refresh << " " << c.bpp;
    EXPECT_EQ(host::headless_window_state().fullscreen_mode.width, 1024);
  }
}

TEST_F(DisplayModes, AFullScreenTheDisplayRefusesStaysWindowed) {
  window_init_size(640, 480, 0);
  host::move_window(host::main_window(), 30, 40, 640, 480, true);
  host::headless_refuse_fullscreen(true);
  EXPECT_EQ(window_set_fullscreen(1), 0);
  EXPECT_EQ(fullscreen_is_active(), 0);
  EXPECT_EQ(fsmenu_is_enabled(), 0);
  EXPECT_EQ(rect().left, 30);
  EXPECT_EQ(rect().top, 40);
  // A mode the display does not offer fails the same way.
  host::headless_refuse_fullscreen(false);
  fullscreen_set_width(1600);
  fullscreen_set_height(1200);
  window_init_size(640, 480, 0);
  window_set_fullscreen(1);
  EXPECT_EQ(fullscreen_is_active(), 0);
}

int g_nested = -1;
int g_leave_calls = 0;

TEST_F(DisplayModes, ASwitchDuringASwitchIsRefusedAndTheLeaveHookIsCalled) {
  g_nested = -1;
  g_leave_calls = 0;
  window_init_size(640, 480, 0);
  fullscreen_set_leave_hook([](int v) {
    ++g_leave_calls;
    EXPECT_EQ(v, -1);
    g_nested = window_set_fullscreen(1);
    return 0;
  });
  window_set_fullscreen(1);
  EXPECT_TRUE(host::headless_window_state().topmost);  // topmost while the hook is set
  window_set_fullscreen(0);
  EXPECT_EQ(g_leave_calls, 1);
  EXPECT_EQ(g_nested, 1);  // refused: the busy counter
  EXPECT_EQ(fullscreen_is_active(), 0);
  window_reapply_mode();  // windowed: the hook hears of it
  EXPECT_EQ(g_leave_calls, 2);
  // Re-applied in full screen: the window is placed again, topmost, without a new switch.
  fullscreen_set_leave_hook(nullptr);
  window_set_fullscreen(1);
  const int enters = host::headless_window_state().fullscreen_enters;
  fullscreen_set_leave_hook([](int) { return ++g_leave_calls; });
  host::set_topmost(host::main_window(), false);
  window_reapply_mode();
  EXPECT_EQ(host::headless_window_state().fullscreen_enters, enters);
  EXPECT_EQ(fullscreen_is_active(), 1);
  EXPECT_TRUE(host::headless_window_state().topmost);
  EXPECT_EQ(g_leave_calls, 2);
  EXPECT_EQ(d().pending, 0);
}

// A minimised window keeps the logical image unscaled, centred on the full-screen mode, in
// either mode.
TEST_F(DisplayModes, AMinimisedWindowCentresTheImageOnTheMode) {
  front_page(640, 480);
  window_init_size(640, 480, 0);
  for (int full : {0, 1}) {
    advance(1000);
    window_set_fullscreen(full);
    host::headless_set_window_shown(true, false);
    EXPECT_EQ(hook(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0)), 1);
    const screen_view& v = screen_view_get();
    EXPECT_EQ(v.origin_x, (1024 - 640) / 2) << full;
    EXPECT_EQ(v.origin_y, (768 - 480) / 2) << full;
    EXPECT_EQ(v.dest_w, 640) << full;
    EXPECT_DOUBLE_EQ(v.scale_x, 1.0) << full;
    host::headless_set_window_shown(false, false);
  }
}

TEST_F(DisplayModes, OtherWindowsGetTheirPlacementsBack) {
  std::vector<TopLevelWindow> windows;
  std::vector<WindowPlacement> placements;
  auto add = [&](bool visible, bool owned, const char* title, const char* cls) {
    const int n = static_cast<int>(windows.size());
    windows.push_back({static_cast<uintptr_t>(n + 1), visible, owned, title, cls});
    placements.push_back({SW_SHOWNORMAL, RECT{n, n, n + 100, n + 100}});
  };
  add(true, false, "desktop", "Progman");
  add(false, false, "hidden", "Dialog");
  add(true, true, "owned", "Dialog");
  add(true, false, "", "Dialog");
  for (int i = 0; i < 101; ++i) add(true, false, "dialog", "Dialog");
  host::headless_set_other_windows(windows, placements);
  win_others_save();
  // The desktop moves everything during the switch.
  std::vector<WindowPlacement> moved = placements;
  for (WindowPlacement& p : moved) p.normal = RECT{900, 900, 901, 901};
  host::headless_set_other_windows(windows, moved);
  win_others_restore();
  EXPECT_EQ(host::headless_placement_sets(), 100);
  const std::vector<WindowPlacement> now = host::headless_other_placements();
  for (size_t i = 0; i < now.size(); ++i) {
    const bool recorded = i >= 4 && i < 104;
    EXPECT_EQ(now[i].normal.left, recorded ? placements[i].normal.left : 900) << i;
  }
}

}  // namespace
}  // namespace spritetest

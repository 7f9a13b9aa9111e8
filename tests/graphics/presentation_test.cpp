// The presentation: the view's invalidation in client pixels, the coordinate maps, the menu
// band, what the paint hook puts in the window (read back from the headless backend), and the
// capture file.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "graphics/capture.h"
#include "graphics/display_modes.h"
#include "host/headless/present_testing.h"
#include "sprite_test_util.h"

namespace spritetest {
namespace {

class Presentation : public SpriteTest {
 protected:
  // Every queued message handled; WM_PAINT reaches the paint hook.
  static void pump() { win_pump_messages(); }
  static RECT update() {
    RECT r{0, 0, 0, 0};
    host::update_rect(host::main_window(), &r);
    return r;
  }
  static bool any_grid_cell() {
    for (auto& row : screen_view_get().grid)
      for (uint8_t c : row)
        if (c) return true;
    return false;
  }
  static uint32_t shown(int x, int y) { return host::headless_presented_pixel(x, y); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static uint32_t u32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
  }
  // The display modes in full screen (which enables the band: the tests set it themselves).
  static void in_full_screen() {
    window_init_size(640, 480, 0);
    ASSERT_EQ(window_set_fullscreen(1), 0);
    ASSERT_EQ(fullscreen_is_active(), 1);
    fsmenu_set_enabled(0);
  }
  testing_support::TempDir dir;
};

TEST_F(Presentation, AScaledViewInvalidatesWithMarginsAndMarksItsGrid) {
  page* front = front_page(640, 480);
  screen_set_scale(960, 720, 1.5, 1.5);
  ASSERT_NE(screen_view_get().scaled, nullptr);
  EXPECT_EQ(screen_view_get().scaled->width, 960);
  pump();  // the paint rescales every cell the scale change marked
  EXPECT_FALSE(any_grid_cell());
  EXPECT_FALSE(host::update_rect(host::main_window(), nullptr));
  page_rect r = {0, 0, 10, 10};
  screen_invalidate(&r);
  RECT u = update();
  EXPECT_EQ(u.left, -1);
  EXPECT_EQ(u.top, -1);
  EXPECT_EQ(u.right, 17);
  EXPECT_EQ(u.bottom, 17);
  int marked = 0;
  for (auto& row : screen_view_get().grid)
    for (uint8_t c : row) marked += c;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(screen_view_get().grid[0][0], 1);
  pump();
  // A rectangle that ends on a cell's first line marks that cell too; the origin moves it all.
  screen_set_origin(80, 0);
  pump();
  page_rect edge = {0, 0, 40, 10};
  screen_invalidate(&edge);
  EXPECT_EQ(screen_view_get().grid[0][1], 1);
  u = update();
  EXPECT_EQ(u.left, 79);
  EXPECT_EQ(u.right, 80 + 60 + 2);
  (void)front;
}

TEST_F(Presentation, AFrontPageOfTheSameSizeKeepsTheViewAnotherResetsIt) {
  front_page(640, 480);
  screen_set_scale(1280, 960, 2.0, 2.0);
  screen_set_origin(10, 20);
  page* same = solid(640, 480, 0, 1);
  screen_set_frontbuffer(same);
  EXPECT_EQ(screen_view_get().scale_x, 2.0);
  EXPECT_EQ(screen_view_get().origin_x, 10);
  EXPECT_NE(screen_view_get().scaled, nullptr);
  page* other = solid(320, 240, 0, 1);
  screen_set_frontbuffer(other);
  const screen_view& v = screen_view_get();
  EXPECT_EQ(v.scale_x, 1.0);
  EXPECT_EQ(v.origin_x, 0);
  EXPECT_EQ(v.origin_y, 0);
  EXPECT_EQ(v.logical_w, 320);
  EXPECT_EQ(v.dest_h, 240);
  EXPECT_EQ(v.scaled, nullptr);
  // Detached and shown again at a kept scale: the scaled image comes back.
  screen_set_scale(640, 480, 2.0, 2.0);
  screen_set_frontbuffer(nullptr);
  EXPECT_EQ(screen_view_get().scaled, nullptr);
  screen_set_frontbuffer(other);
  EXPECT_NE(screen_view_get().scaled, nullptr);
}

TEST_F(Presentation, MapsFollowOriginScaleShiftAndBand) {
  front_page(640, 480);
  in_full_screen();  // the band exists only there
  struct Case {
    int ox, oy;
    double scale;
    int sx, sy, band;
    int logical, client;  // logical x <-> client x, logical y <-> client y below
    int logical_y, client_y;
  } cases[] = {
      {80, 0, 1.0, 0, 0, 0, 0, 80, 0, 0},
      {80, 0, 2.0, 0, 0, 0, 10, 100, 10, 20},
      {0, 30, 1.0, 5, -7, 0, 0, 5, 0, 23},
      // The band moves the picture up by its height: client 20 shows logical 40.
      {0, 0, 1.0, 0, 0, 20, 3, 3, 40, 20},
  };
  for (const Case& c : cases) {
    screen_set_view(c.ox, c.oy, 640, 480, c.scale, c.scale);
    screen_set_shift(c.sx, c.sy);
    fsmenu_set_enabled(c.band > 0);
    fsmenu_set_height(c.band);
    fsmenu_show(c.band > 0);
    EXPECT_EQ(screen_to_client_x(c.logical), c.client);
    EXPECT_EQ(client_to_screen_x(c.client), c.logical);
    EXPECT_EQ(screen_to_client_y(c.logical_y), c.client_y);
    EXPECT_EQ(client_to_screen_y(c.client_y), c.logical_y);
  }
  fsmenu_set_enabled(0);
  screen_set_view(80, 10, 640, 480, 1.0, 1.0);
  screen_set_shift(0, 0);
  EXPECT_EQ(screen_point_in_client(800, 500), 1);  // widened by both margins
  EXPECT_EQ(screen_point_in_client(801, 0), 0);
  EXPECT_EQ(screen_point_in_client(-1, 0), 0);
  EXPECT_EQ(screen_point_in_client(0, 501), 0);
  // Scales that are no number map to 0 instead of undefined values.
  screen_set_view(0, 0, 640, 480, std::nan(""), 0.0);
  EXPECT_EQ(client_to_screen_x(100), 0);
  EXPECT_EQ(screen_to_client_x(100), 0);
  EXPECT_EQ(client_to_screen_y(100), std::numeric_limits<int>::max());
}

TEST_F(Presentation, TheBandShowsAtTheTopLinesAndHidesBelowItself) {
  front_page(640, 480);
  in_full_screen();
  fsmenu_set_height(0);  // ignored
  fsmenu_set_height(20);
  fsmenu_track_mouse(0, 0);
  EXPECT_EQ(fsmenu_is_shown(), 0);  // only in full screen
  fsmenu_set_enabled(1);
  EXPECT_EQ(fsmenu_is_enabled(), 1);
  struct Step {
    int y, shown, shift;
  } steps[] = {{4, 0, 0}, {3, 1, 20}, {20, 1, 20}, {21, 0, 0}, {0, 1, 20}};
  for (const Step& s : steps) {
    fsmenu_track_mouse(300, s.y);
    EXPECT_EQ(fsmenu_is_shown(), s.shown) << s.y;
    EXPECT_EQ(screen_view_get().band_shift, s.shift) << s.y;
  }
  fsmenu_set_enabled(0);
  EXPECT_EQ(fsmenu_is_shown(), 0);
  EXPECT_EQ(screen_view_get().band_shift, 0);
}

TEST_F(Presentation, ThePaintShowsTheFrontPageWithBlackBands) {
  fresh(480, 320);
  page* front = solid(320, 240, 0xFF0000, 1);
  set(front, 0, 0, 0x00FF00);
  screen_set_frontbuffer(front);
  screen_set_origin(80, 40);
  host::invalidate_rect(window_, nullptr);
  pump();
  EXPECT_EQ(shown(80, 40), 0x00FF00u);
  EXPECT_EQ(shown(81, 40), 0xFF0000u);
  EXPECT_EQ(shown(399, 279), 0xFF0000u);
  for (auto [x, y] : {std::pair{79, 40}, {400, 40}, {100, 39}, {100, 280}, {0, 0}, {479, 319}})
    EXPECT_EQ(shown(x, y), 0x000000u) << x << "," << y;
  const int presents = host::headless_presented_frame().presents;
  // A change uploads its own rectangle only.
  set(front, 10, 10, 0x0000FF);
  page_rect r = {10, 10, 1, 1};
  screen_invalidate(&r);
  pump();
  host::PresentedFrame f = host::headless_presented_frame();
  EXPECT_EQ(f.presents, presents + 1);
  EXPECT_EQ(f.last_upload.left, 90);
  EXPECT_EQ(f.last_upload.right, 91);
  EXPECT_EQ(shown(90, 50), 0x0000FFu);
}

TEST_F(Presentation, AScaledViewShowsTheRescaledPicture) {
  fresh(320, 240);
  // Flat areas, so that any filter gives their colour away from the edges.
  page* front = page_new_rgb(160, 120, 1);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      set(front, x, y, y >= 90 ? 0x00FF00 : x < 80 ? 0xFF0000 : 0x0000FF);
  screen_set_frontbuffer(front);
  screen_set_scale(320, 240, 2.0, 2.0);
  pump();
  EXPECT_EQ(shown(40, 40), 0xFF0000u);
  EXPECT_EQ(shown(240, 40), 0x0000FFu);
  EXPECT_EQ(shown(80, 220), 0x00FF00u);
  EXPECT_EQ(shown(300, 150), 0x0000FFu);
  // A change is rescaled where it lies, nowhere else.
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x) set(front, x, y, 0xFFFFFF);
  page_rect r = {10, 10, 20, 20};
  screen_invalidate(&r);
  pump();
  EXPECT_EQ(shown(40, 40), 0xFFFFFFu);
  EXPECT_EQ(shown(100, 100), 0xFF0000u);
}

TEST_F(Presentation, WithoutAFrontPageTheWindowIsWhite) {
  fresh(200, 100);
  page* front = solid(200, 100, 0x123456, 1);
  screen_set_frontbuffer(front);
  host::invalidate_rect(window_, nullptr);
  pump();
  EXPECT_EQ(shown(50, 50), 0x123456u);
  page_destroy(front, 1);  // destroyed while shown
  EXPECT_EQ(screen_get_frontbuffer(), nullptr);
  host::invalidate_rect(window_, nullptr);
  pump();
  EXPECT_EQ(shown(50, 50), 0xFFFFFFu);
  // An 8-bit front page is shown through its palette.
  page* grey = page_new_grey(200, 100, 1);
  grey->palette[7] = {0x30, 0x20, 0x10, 0};
  std::memset(grey->bits, 7, size_t(grey->pitch) * 100);
  screen_set_frontbuffer(grey);  // of the same size: the view stays and nothing is repainted
  screen_invalidate(nullptr);
  pump();
  EXPECT_EQ(shown(199, 99), 0x102030u);
}

TEST_F(Presentation, WildViewsNeverDrawOutsideAPage) {
  fresh(320, 240);
  page* front = solid(320, 240, 0x00FF00, 1);
  screen_set_frontbuffer(front);
  const double nan = std::nan("");
  struct Case {
    int ox, oy, w, h;
    double sx, sy;
  } cases[] = {
      {0, 0, 320, 240, nan, nan},
      {0, 0, 320, 240, -1.0, -1.0},
      {-5000, 0, 320, 240, 1000.0, 1000.0},
      {0, 0, 32767, 32767, 3.0, 3.0},
      {0, 0, -50, 0, 0.5, 0.5},
      {INT32_MIN, INT32_MAX, 10, 10, 1e300, 1e-300},
      {0, 0, 320, 240, 1.0, 2.0},
  };
  for (const Case& c : cases) {
    screen_set_view(c.ox, c.oy, c.w, c.h, c.sx, c.sy);
    page_rect all = {-100, -100, 9999, 9999};
    screen_invalidate(&all);
    host::invalidate_rect(window_, nullptr);
    pump();
    page_rect v;
    screen_visible_rect(&v);
    EXPECT_EQ(capture_write_bmp((dir.path() + "/wild.bmp").c_str()), 0);
  }
  screen_set_scale(320, 240, 1.0, 1.0);
  screen_set_origin(0, 0);
  pump();
  EXPECT_EQ(shown(5, 5), 0x00FF00u);
}

TEST_F(Presentation, TheCaptureIsTheVisiblePartAsABmpBottomRowFirst) {
  page* front = page_new_rgb(642, 480, 1);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 642; ++x)
      set(front, x, y, uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | 7);
  screen_set_frontbuffer(front);
  const std::string path = dir.path() + "/shot.bmp";
  ASSERT_EQ(capture_write_bmp(path.c_str()), 0);
  std::string b = read(path);
  ASSERT_EQ(b.size(), 54u + 480u * 1928u + 2u);  // 1926 bytes of pixels and 2 of padding
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(u32(b, 2), b.size());
  EXPECT_EQ(u32(b, 10), 54u);
  EXPECT_EQ(u32(b, 14), 40u);
  EXPECT_EQ(u32(b, 18), 642u);
  EXPECT_EQ(u32(b, 22), 480u);
  EXPECT_EQ(u32(b, 26), 1u | 24u << 16);
  for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32(b, at), 0u) << at;
  auto pixel = [&](int x, int row) {  // row 0 of the file is the bottom row
    const size_t at = 54 + size_t(row) * 1928 + size_t(x) * 3;
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16;
  };
  EXPECT_EQ(pixel(0, 0), get(front, 0, 479));
  EXPECT_EQ(pixel(641, 479), get(front, 641, 0));
  EXPECT_EQ(b[54 + 1926], 0);
  EXPECT_EQ(b[b.size() - 1], 0);

  // Shifted off the top-left: only what the window shows.
  screen_set_shift(-10, -5);
  ASSERT_EQ(capture_write_bmp(path.c_str()), 0);
  b = read(path);
  EXPECT_EQ(u32(b, 18), 632u);
  EXPECT_EQ(u32(b, 22), 475u);
  const size_t row = (632 * 3 + 3) / 4 * 4;
  ASSERT_EQ(b.size(), 54 + 475 * row + 2);
  const size_t top_left = 54 + 474 * row;   // the last row of the file
  EXPECT_EQ(uint8_t(b[top_left + 2]), 10);  // red holds x: column 10
  EXPECT_EQ(uint8_t(b[top_left + 1]), 5);   // green holds y: row 5

  // Nothing to capture, or nowhere to put it: 1, and the old file stays as it was.
  EXPECT_EQ(capture_write_bmp((dir.path() + "/no/such/folder/x.bmp").c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/no"));
  page* grey = page_new_grey(64, 64, 1);
  screen_set_frontbuffer(grey);
  EXPECT_EQ(capture_write_bmp(path.c_str()), 1);
  screen_set_frontbuffer(nullptr);
  EXPECT_EQ(capture_write_bmp(path.c_str()), 1);
  EXPECT_EQ(read(path).size(), b.size());
}

}  // namespace
}  // namespace spritetest

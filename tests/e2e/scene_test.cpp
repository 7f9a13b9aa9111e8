// Whole frames in one process: the real scheduler with the layers wired as the program wires
// them, sprites set up from C++, the headless window painted by the presentation, and the input
// script's capture lines writing the visible front page. The captures and the presented window
// are compared with the pixels the scene must give. Last, the demo game, whose scripts build its
// scene through the sprite builtins, played by the program itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "app/wiring.h"
#include "e2e/game.h"
#include "fixtures/assembler.h"
#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "host/headless/present_testing.h"
#include "host/headless/system_testing.h"
#include "host/window.h"
#include "platform/env.h"
#include "platform/sources.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "vm/clock.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"

namespace {

uint32_t g_now = 7000000;
uint32_t clock_fn() { return g_now; }

constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// ((t + 1) d + (256 - t) s) >> 8 per channel: the alpha copy and the level blend.
uint32_t blend(uint32_t d, uint32_t s, int t) {
  uint32_t out = 0;
  for (int k = 0; k < 24; k += 8)
    out |= ((((t + 1) * ((d >> k) & 255) + (256 - t) * ((s >> k) & 255)) >> 8) & 255) << k;
  return out;
}

struct Bmp {
  int w = 0, h = 0;
  std::string bytes;
  uint32_t at(int x, int y) const {  // y from the top
    const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
    const size_t i = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
    return uint32_t(uint8_t(bytes[i])) | uint32_t(uint8_t(bytes[i + 1])) << 8 |
           uint32_t(uint8_t(bytes[i + 2])) << 16;
  }
};

class Scene : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("TESSEL_INPUT");
    engine_test_reset();
  }

  // A fresh engine as the program has it after start-up: the layers wired, the main window with
  // the engine's procedure, the primary page in front with its tracker, a script thread waiting.
  void start(const std::string& input, const std::string& env = "") {
    setenv("TESSEL_INPUT", dir.write("input.txt", input).c_str(), 1);
    engine_test_reset();
    g_now = 7000000;
    host::set_clock(clock_fn);
    vm_run_state_reset();  // the script clock starts from the test's clock
    dir.write("tessel.env", "CLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n" + env + "[EOF]\n");
    src_base_folder_set(dir.path().c_str());
    env_load("tessel.env");
    app_wire_layers();
    win_main_set(host::create_main_window("TESSEL_EXEC_CLASS", "scene", 320, 240, win_main_proc));
    front = page_new_rgb(320, 240, 1);
    screen_set_frontbuffer(front);
    sprite_reset_all();  // tracks the front page
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(tso_assemble(".entry main\nmain:\n  push.i 1000\n  bcall wait 1\n  jmp main\n",
                             &image, &error))
        << error;
    vm_object* obj = vm_object_from_image("SCENE", image, &error);
    ASSERT_NE(obj, nullptr) << error;
    vm_thread* t = vm_thread_create(0);
    vm_thread_switch(t);
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
    started = g_now;
  }
  // Runs scheduler cycles one millisecond apart up to `until` ms after the start; `at` runs
  // once when its time has come.
  void run(uint32_t until, std::map<uint32_t, std::function<void()>> at = {}) {
    while (g_now - started < until) {
      g_now += 1;
      auto due = at.find(g_now - started);
      if (due != at.end()) due->second();
      ASSERT_EQ(vm_run_cycle(), 0);
    }
  }
  static page* solid(int w, int h, uint32_t rgb) {
    page* p = page_new_rgb(w, h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* q = p->bits + y * p->pitch + 3 * x;
        q[0] = uint8_t(rgb);
        q[1] = uint8_t(rgb >> 8);
        q[2] = uint8_t(rgb >> 16);
      }
    return p;
  }
  sprite* place(page* src, int x, int y) {
    sprite* s = sprite_new(src, 0, 0, src->width, src->height, front);
    s->x = x;
    s->y = y;
    page_rect r = {0, 0, src->width, src->height};
    page_invalidate(src, &r);
    return s;
  }
  static void move(sprite* s, int x, int y, int ms) {
    s->move_state = 1;
    s->move_start = vm_time_now();
    s->move_time = ms;
    s->move_from_x = s->x;
    s->move_from_y = s->y;
    s->move_dx = x - s->x;
    s->move_dy = y - s->y;
  }
  Bmp capture(const std::string& name) {
    std::ifstream in(dir.path() + "/" + name, std::ios::binary);
    Bmp b;
    b.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (b.bytes.size() < 54) {
      ADD_FAILURE() << name << " was not written";
      return b;
    }
    b.w = int(uint8_t(b.bytes[18])) | int(uint8_t(b.bytes[19])) << 8;
    b.h = int(uint8_t(b.bytes[22])) | int(uint8_t(b.bytes[23])) << 8;
    return b;
  }
  std::string path(const std::string& name) { return dir.path() + "/" + name; }

  testing_support::TempDir dir;
  page* front = nullptr;
  uint32_t started = 0;
};

TEST_F(Scene, TheCaptureShowsTheComposedSpritesAndTheMove) {
  start("50 capture " + path("moving.bmp") + "\n300 capture " + path("arrived.bmp") + "\n");
  place(solid(320, 240, kBlue), 0, 0);
  place(solid(100, 100, kRed), 20, 20);
  page* green = solid(100, 100, kGreen);
  green->alpha = page_new_grey(100, 100, 0);
  std::memset(green->alpha->bits, 128, size_t(green->alpha->pitch) * 100);
  place(green, 60, 60);
  sprite* mover = place(solid(20, 20, kWhite), 200, 20);
  move(mover, 200, 150, 100);
  run(320);
  Bmp mid = capture("moving.bmp");
  ASSERT_EQ(mid.w, 320);
  ASSERT_EQ(mid.h, 240);
  EXPECT_EQ(mid.at(210, 90), kWhite);  // on its way down
  EXPECT_EQ(mid.at(210, 25), kBlue);   // its first place repainted
  Bmp end = capture("arrived.bmp");
  EXPECT_EQ(end.at(30, 30), kRed);
  EXPECT_EQ(end.at(80, 80), blend(kRed, kGreen, 128));  // the newer sprite over the older
  EXPECT_EQ(end.at(150, 150), blend(kBlue, kGreen, 128));
  EXPECT_EQ(end.at(5, 235), kBlue);
  EXPECT_EQ(end.at(210, 160), kWhite);
  EXPECT_EQ(end.at(210, 90), kBlue);
  // The window shows what was captured.
  EXPECT_EQ(host::headless_presented_pixel(80, 80), blend(kRed, kGreen, 128));
  EXPECT_EQ(host::headless_presented_pixel(210, 160), kWhite);
}

TEST_F(Scene, TheLockHoldsFramesBackAndLosesWhatChangedMeanwhile) {
  start("100 capture " + path("before.bmp") + "\n200 capture " + path("locked.bmp") +
        "\n300 capture " + path("after.bmp") + "\n");
  page* ground = solid(320, 240, kBlue);
  place(ground, 0, 0);
  sprite* mover = place(solid(20, 20, kWhite), 10, 10);
  run(320, {{150,
             [&] {
               sprite_lock_set(1);
               move(mover, 200, 10, 0);
               // Announced under the lock: recorded nowhere.
               for (int y = 100; y < 140; ++y)
                 for (int x = 0; x < 40; ++x) ground->bits[y * ground->pitch + 3 * x] = 0;
               page_rect r = {0, 100, 40, 40};
               page_invalidate(ground, &r);
             }},
            {250, [] { sprite_lock_set(0); }}});
  EXPECT_EQ(capture("before.bmp").at(15, 15), kWhite);
  Bmp locked = capture("locked.bmp");
  EXPECT_EQ(locked.at(15, 15), kWhite);  // no frame while locked
  EXPECT_EQ(locked.at(205, 15), kBlue);
  Bmp after = capture("after.bmp");
  EXPECT_EQ(after.at(15, 15), kBlue);
  EXPECT_EQ(after.at(205, 15), kWhite);
  EXPECT_EQ(after.at(10, 120), kBlue);  // the change under the lock stays unpainted
}

TEST_F(Scene, FramesArePacedByMaxFpsOnTheHostClock) {
  for (auto [env, frames] : {std::pair{"MAX_FPS 25\n", 10}, {"MAX_FPS 50\n", 20}, {"", 33}}) {
    start("", env);
    place(solid(320, 240, kBlue), 0, 0);
    sprite* mover = place(solid(10, 10, kWhite), 0, 0);
    move(mover, 300, 0, 1000);  // 0.3 pixels a millisecond: every frame has cells to paint
    run(5);
    const int presents = host::headless_presented_frame().presents;
    run(405);
    // One paint per composed frame: 400 ms at 40, 20 and 12 ms a frame.
    const int painted = host::headless_presented_frame().presents - presents;
    EXPECT_GE(painted, frames) << env;
    EXPECT_LE(painted, frames + 1) << env;
    TearDown();
  }
}

TEST_F(Scene, LetterboxedAndScaledViewsShowTheSameFrontPage) {
  start("100 capture " + path("letterbox.bmp") + "\n200 capture " + path("shifted.bmp") + "\n");
  // A smaller front page, as a script's set_frontbuffer would show it.
  page* small = page_new_rgb(160, 120, 1);
  screen_set_frontbuffer(small);
  page_tracker_create_front(1);
  sprite* bg = sprite_new(solid(160, 120, kBlue), 0, 0, 160, 120, small);
  bg->x = bg->y = 0;
  sprite* dot = sprite_new(solid(40, 40, kRed), 0, 0, 40, 40, small);
  dot->x = 100;
  dot->y = 60;
  page_rect all = {0, 0, 160, 120};
  page_invalidate(small, &all);
  screen_set_origin(80, 60);  // in the middle of the 320 x 240 window
  run(150,
      {{90, [&] { EXPECT_EQ(host::headless_presented_pixel(20, 20), 0x000000u); }},  // the band
       {120, [] { screen_set_shift(-100, -70); }}});  // 20 and 10 pixels off the window
  Bmp box = capture("letterbox.bmp");
  EXPECT_EQ(box.w, 160);
  EXPECT_EQ(box.at(110, 70), kRed);
  EXPECT_EQ(host::headless_presented_pixel(110 - 20, 70 - 10), kRed);
  EXPECT_EQ(host::headless_presented_pixel(200, 20), 0x000000u);
  run(250, {{210, [] {
               screen_set_shift(0, 0);
               screen_set_scale(320, 240, 2.0, 2.0);
             }}});
  Bmp shifted = capture("shifted.bmp");
  EXPECT_EQ(shifted.w, 140);  // only what the window shows
  EXPECT_EQ(shifted.h, 110);
  EXPECT_EQ(shifted.at(90, 60), kRed);
  EXPECT_EQ(host::headless_presented_pixel(2 * 120, 2 * 80), kRed);  // doubled
  EXPECT_EQ(host::headless_presented_pixel(2 * 20, 2 * 20), kBlue);
}

// The demo game as built into build/demo, played by build/tessel: the title fades in and waits;
// a click builds the scene from the game's pictures. The captures are compared with the game's
// own pictures, decoded here from the same files.
TEST(DemoScene, TheScriptsBuildTheTitleAndTheSceneFromSprites) {
  const std::filesystem::path demo = std::filesystem::path(TESSEL_BUILD_DIR) / "demo";
  ASSERT_TRUE(std::filesystem::exists(demo / "scenario" / "START.tso"));
  e2e::Game g;
  std::filesystem::copy(demo, g.dir(), std::filesystem::copy_options::recursive);
  e2e::GameRun r = g.run("yes",
                         "2500 capture title.bmp\n"
                         "2700 down left 320 240\n"
                         "2750 up left 320 240\n"
                         "3700 capture scene.bmp\n"
                         "4000 capture later.bmp\n"
                         "4200 close\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  engine_test_reset();
  src_base_folder_set(g.dir().c_str());
  src_register("data", 0);
  page* title = pic_load("title.kvt");
  page* bg = pic_load("bg.kvt");
  page* panel = pic_load("panel.kvt");
  ASSERT_EQ(title->width, 640);
  ASSERT_EQ(bg->width, 640);
  auto pixel = [](const page* p, int x, int y) {
    const uint8_t* q = p->bits + y * p->pitch + 3 * x;
    return uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16;
  };
  auto read = [&](const char* name) {
    std::ifstream in(g.dir() + "/" + name, std::ios::binary);
    Bmp b;
    b.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (b.bytes.size() >= 54) {
      b.w = int(uint8_t(b.bytes[18])) | int(uint8_t(b.bytes[19])) << 8;
      b.h = int(uint8_t(b.bytes[22])) | int(uint8_t(b.bytes[23])) << 8;
    }
    return b;
  };

  // The title, faded in whole.
  Bmp shot = read("title.bmp");
  ASSERT_EQ(shot.w, 640);
  ASSERT_EQ(shot.h, 480);
  int wrong = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) wrong += shot.at(x, y) != pixel(title, x, y);
  EXPECT_EQ(wrong, 0);

  // The scene: where nothing moves only the background shows (the title is gone); the panel
  // lies over it at some transparency; the figure stands in its walk; the ball is in the band
  // above the figure's head, and moves on. The story's message window (600 x 120 at 20, 352)
  // lies over the bottom of it, its ground the dark blue at level 96 over the scene.
  Bmp scene = read("scene.bmp");
  Bmp later = read("later.bmp");
  ASSERT_EQ(scene.w, 640);
  ASSERT_EQ(later.w, 640);
  constexpr uint32_t kGround = 0x283048;
  constexpr int kLevel = 96;
  wrong = 0;
  for (int y = 172; y < 336; ++y)
    for (int x = 0; x < 296; ++x) wrong += scene.at(x, y) != pixel(bg, x, y);
  for (int y = 172; y < 480; ++y)  // beside the window and below it
    for (int x = 0; x < 640; ++x)
      if (x < 20 || x >= 620 || y >= 472) wrong += scene.at(x, y) != pixel(bg, x, y);
  EXPECT_EQ(wrong, 0);
  // Where only the background lies under the window: its ground over the background, exactly.
  wrong = 0;
  for (int y = 462; y < 472; ++y)
    for (int x = 304; x < 620; ++x)
      wrong += scene.at(x, y) != blend(pixel(bg, x, y), kGround, kLevel);
  for (int y = 352; y < 472; ++y)
    for (int x = 20; x < 24; ++x)
      wrong += scene.at(x, y) != blend(pixel(bg, x, y), kGround, kLevel);
  EXPECT_EQ(wrong, 0);
  auto between = [](uint32_t v, uint32_t a, uint32_t b) {
    for (int k = 0; k < 24; k += 8) {
      const int c = (v >> k) & 255, lo = std::min((a >> k) & 255, (b >> k) & 255),
                hi = std::max((a >> k) & 255, (b >> k) & 255);
      if (c + 1 < lo || c > hi + 1) return false;
    }
    return true;
  };
  // The panel above the window, and under its ground away from the first page's two lines.
  for (int y = 345; y < 455; y += 7) {
    if (y >= 366 && y < 426) continue;
    for (int x = 30; x < 300; x += 9) {
      const uint32_t p = pixel(panel, x - 24, y - 340), b = pixel(bg, x, y);
      if (y < 352)
        EXPECT_TRUE(between(scene.at(x, y), p, b)) << x << "," << y;
      else
        EXPECT_TRUE(between(scene.at(x, y), blend(p, kGround, kLevel), blend(b, kGround, kLevel)))
            << x << "," << y;
    }
  }
  int figure = 0, ball = 0, moved = 0;
  for (int x = 300; x < 600; ++x) figure += scene.at(x, 300) != pixel(bg, x, 300);
  for (int y = 0; y < 170; ++y)
    for (int x = 0; x < 640; ++x) {
      ball += scene.at(x, y) != pixel(bg, x, y);
      moved += scene.at(x, y) != later.at(x, y);
    }
  EXPECT_GT(figure, 40);
  EXPECT_GT(ball, 1000);  // most of a 64 x 64 ball
  EXPECT_GT(moved, 0);
  engine_test_reset();
}

}  // namespace

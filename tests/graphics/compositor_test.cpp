// The frame gate and the compositor: pacing on the host clock, the sprites' moves, animations,
// transparency, cross-fade and transformed images, and the pixels a pass leaves on the pages.
#include <cmath>
#include <random>

#include "sprite_test_util.h"
#include "vm/pending.h"
#include "vm/vm_hooks.h"

namespace spritetest {
namespace {

class Compositor : public SpriteTest {};

TEST_F(Compositor, TheGateKeepsMaxFpsClampedToOneToEighty) {
  struct Case {
    const char* env;
    uint32_t interval;
  } cases[] = {
      {"", 12},
      {"MAX_FPS 0\n", 1000},
      {"MAX_FPS -5\n", 1000},
      {"MAX_FPS 1\n", 1000},
      {"MAX_FPS 60\n", 16},
      {"MAX_FPS 80\n", 12},
      {"MAX_FPS 200\n", 12},
  };
  for (const Case& c : cases) {
    fresh(640, 480, c.env);
    static int skip_asks;
    skip_asks = 0;
    vm_pending_get().text_skip_now = [] { return ++skip_asks, 0; };
    EXPECT_EQ(frame_gate(0), 1) << c.env;
    EXPECT_EQ(skip_asks, 1);
    advance(c.interval - 1);
    EXPECT_EQ(frame_gate(0), 0) << c.env;
    EXPECT_EQ(frame_gate(1), 1) << c.env;  // forced: at once
    advance(c.interval - 1);
    EXPECT_EQ(frame_gate(0), 0) << c.env;
    advance(1);
    EXPECT_EQ(frame_gate(0), 1) << c.env;
    sprite_lock_set(1);
    advance(5000);
    EXPECT_EQ(frame_gate(1), 0) << c.env;
    EXPECT_EQ(skip_asks, 5);  // not asked while locked
    sprite_lock_set(0);
  }
}

// A sprite whose frames are 20 x 10 cells of an 80-pixel-wide source (four frames a row).
sprite* animated(page* front, std::vector<sprite_anim_entry> entries) {
  page* sheet = page_new_rgb(80, 30, 0);
  sprite* s = sprite_new(sheet, 0, 0, 20, 10, front);
  s->x = s->y = 0;
  s->home_x = 7;
  s->home_y = 3;
  for (size_t i = 0; i < entries.size(); ++i) s->anim[i] = entries[i];
  s->anim_count = static_cast<int32_t>(entries.size());
  s->anim_index = -1;
  s->anim_time = 0;
  s->anim_state = 1;
  s->anim_start = vm_time_now();
  return s;
}

TEST_F(Compositor, AnimationsCatchUpByEntriesAndKeepTheRemainder) {
  page* front = front_page(640, 480);
  sprite* s = animated(front, {{0, 20}, {1, 20}, {2, 20}, {5, 20}, {6, 20}});
  sprite_update(s);
  EXPECT_EQ(s->anim_index, 0);
  EXPECT_EQ(s->anim_time, 20);
  advance(70);
  sprite_update(s);
  EXPECT_EQ(s->anim_index, 3);                   // three entries in one pass
  EXPECT_EQ(vm_time_now() - s->anim_start, 10);  // and 10 ms into the fourth
  EXPECT_EQ(s->src_x, 20);                       // frame 5: second of the second row
  EXPECT_EQ(s->src_y, 10);
  EXPECT_EQ(s->anim_state, 1);
  advance(30);
  sprite_update(s);
  EXPECT_EQ(s->anim_index, 0);  // wrapped
  EXPECT_EQ(s->anim_state, 2);

  // A held final entry stops the animation on its frame; frame -2 is the home position.
  sprite* held = animated(front, {{-2, 20}, {2, 20}, {3, -1}});
  sprite_update(held);
  EXPECT_EQ(held->src_x, 7);
  EXPECT_EQ(held->src_y, 3);
  advance(1000);
  sprite_update(held);
  EXPECT_EQ(held->anim_state, 0);
  EXPECT_EQ(held->anim_index, 2);
  EXPECT_EQ(held->src_x, 60);
  advance(1000);
  sprite_update(held);
  EXPECT_EQ(held->anim_index, 2);

  // A frame narrower than a pixel is taken as one pixel wide instead of dividing by zero.
  sprite* narrow = animated(front, {{3, 20}});
  narrow->width = 0;
  sprite_update(narrow);
  EXPECT_EQ(narrow->src_x, 0);
}

TEST_F(Compositor, TransparencyAnimationsInterpolateTheLevel) {
  page* front = front_page(640, 480);
  sprite* s = show(solid(10, 10, 0xFFFFFF), front, 0, 0);
  s->alfa[0] = {255, 100};
  s->alfa[1] = {0, 100};
  s->alfa_count = 2;
  s->alfa_index = -1;
  s->alfa_state = 1;
  s->alfa_start = vm_time_now();
  sprite_update(s);
  EXPECT_EQ(s->level, 0);  // from the level it had
  advance(50);
  sprite_update(s);
  EXPECT_EQ(s->level, 127);
  advance(100);
  sprite_update(s);
  EXPECT_EQ(s->alfa_index, 1);
  EXPECT_EQ(s->alfa_from, 255);
  EXPECT_EQ(s->level, 127);
}

TEST_F(Compositor, MovesEaseAsTheirBitsSay) {
  page* front = front_page(640, 480);
  struct Case {
    uint32_t easing;
    int x, y;  // after 250 of 500 ms, from (0, 0) by (100, 100)
  } cases[] = {
      {0, 50, 50},           {0x20000000u, 70, 50},  // x fast at the start
      {0x40000000u, 29, 50},                         // x slow at the start
      {0x60000000u, 29, 50},                         // slow wins
      {0x08000000u, 50, 70},                         // y fast at the start
      {0x10000000u, 50, 29}, {0x18000000u, 50, 29},
  };
  for (const Case& c : cases) {
    sprite* s = sprite_new(solid(8, 8, 0), 0, 0, 8, 8, front);
    s->move_state = 1;
    s->move_easing = c.easing;
    s->move_start = vm_time_now();
    s->move_time = 500;
    s->move_dx = s->move_dy = 100;
    advance(250);
    sprite_update(s);
    EXPECT_EQ(s->x, c.x) << std::hex << c.easing;
    EXPECT_EQ(s->y, c.y) << std::hex << c.easing;
    EXPECT_EQ(s->move_state, 1);
    advance(300);
    sprite_update(s);
    EXPECT_EQ(s->x, 100);
    EXPECT_EQ(s->move_state, 2);
  }
  // A move of no duration lands at the next update.
  sprite* s = sprite_new(solid(8, 8, 0), 0, 0, 8, 8, front);
  s->move_state = 1;
  s->move_start = vm_time_now();
  s->move_from_x = 10;
  s->move_dx = 5;
  s->move_dy = -3;
  sprite_update(s);
  EXPECT_EQ(s->x, 15);
  EXPECT_EQ(s->y, -3);
  EXPECT_EQ(s->move_state, 2);
  EXPECT_EQ(s->touched, 1);
}

TEST_F(Compositor, AMovedSpritesOldPlaceIsRepaintedFromWhatLiesBelow) {
  page* front = front_page(640, 480);
  show(solid(640, 480, 0x0000FF), front, 0, 0);
  sprite* mover = show(solid(30, 30, 0xFF0000), front, 100, 100);
  sprite_render_frame();
  ASSERT_EQ(get(front, 110, 110), 0xFF0000u);
  mover->move_state = 1;
  mover->move_start = vm_time_now();
  mover->move_time = 0;
  mover->move_from_x = 100;
  mover->move_from_y = 100;
  mover->move_dx = 200;
  advance(20);
  sprite_render_frame();
  EXPECT_EQ(get(front, 110, 110), 0x0000FFu);
  EXPECT_EQ(get(front, 310, 110), 0xFF0000u);
  EXPECT_EQ(get(front, 299, 110), 0x0000FFu);
}

TEST_F(Compositor, SpritesDrawOldestFirstWithTheirLevelsAndAlpha) {
  page* front = front_page(640, 480);
  show(solid(640, 480, 0x0000FF), front, 0, 0);
  page* green = solid(100, 100, 0x00FF00);
  alpha_of_value(green, 128);
  show(green, front, 50, 50);
  show(solid(100, 100, 0xFF0000), front, 100, 100);
  sprite* faint = show(solid(20, 20, 0xFF0000), front, 300, 300);
  faint->level = 254;
  sprite* gone = show(solid(20, 20, 0xFF0000), front, 400, 300);
  gone->level = 255;
  page* adder = solid(20, 20, 0x640000);
  adder->draw_mode = 1;
  show(adder, front, 500, 300);
  sprite_render_frame();
  auto blend = [](uint32_t d, uint32_t s, int t) {  // ((t + 1) d + (256 - t) s) >> 8 per channel
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
      out |= ((((t + 1) * ((d >> k) & 255) + (256 - t) * ((s >> k) & 255)) >> 8) & 255) << k;
    return out;
  };
  EXPECT_EQ(get(front, 60, 60), blend(0x0000FF, 0x00FF00, 128));    // green through its alpha
  EXPECT_EQ(get(front, 120, 120), 0xFF0000u);                       // the newer sprite on top
  EXPECT_EQ(get(front, 305, 305), blend(0x0000FF, 0xFF0000, 254));  // 254 still draws
  EXPECT_EQ(get(front, 405, 305), 0x0000FFu);                       // 255 never does
  EXPECT_EQ(get(front, 505, 305), 0x6400FFu);                       // added
}

TEST_F(Compositor, APageWithAnAlphaPageGetsTheSpritesOpacity) {
  page* front = front_page(640, 480);
  page* canvas = solid(40, 40, 0);
  alpha_of_value(canvas, 255);
  show(solid(10, 10, 0xFF0000), canvas, 0, 0);
  sprite* half = show(solid(10, 10, 0x00FF00), canvas, 20, 0);
  half->level = 100;
  sprite_render_frame();
  EXPECT_EQ(canvas->alpha->bits[5], 0);                            // copied: opaque
  EXPECT_EQ(canvas->alpha->bits[25], (0 * 157 + 100 * 255) >> 8);  // 0 blended in at the level
  EXPECT_EQ(canvas->alpha->bits[35], 255);
  (void)front;
}

TEST_F(Compositor, CanvasesAreRepaintedBeforeThePagesThatShowThem) {
  page* front = front_page(640, 480);
  page* inner = solid(50, 50, 0);              // its tracker is older: drawn on first
  show(solid(50, 50, 0x000000), inner, 0, 0);  // a canvas keeps what no sprite covers
  sprite* dot = show(solid(10, 10, 0xFF0000), inner, 0, 0);
  page* outer = solid(100, 100, 0);
  show(inner, outer, 0, 0);
  show(outer, front, 200, 200);
  sprite_render_frame();
  ASSERT_EQ(get(front, 205, 205), 0xFF0000u);
  dot->move_state = 1;
  dot->move_start = vm_time_now();
  dot->move_dx = 30;
  advance(20);
  sprite_render_frame();
  EXPECT_EQ(get(front, 235, 205), 0xFF0000u);  // in the same frame
  EXPECT_EQ(get(front, 205, 205), 0x000000u);
}

TEST_F(Compositor, ATransformedSpriteGetsASquareAroundItsPosition) {
  page* front = front_page(640, 480);
  page* src = solid(100, 100, 0x00FF00);
  set(src, 0, 0, 0x112233);  // the fill colour of the square's corners
  struct Case {
    int x, y;
    int xf_x, xf_y, xf_w, xf_h;
    bool image;
  } cases[] = {
      {300, 200, 200, 100, 200, 200, true},     // half 70, a 71, m 100
      {50, 30, 0, 0, 200, 200, true},           // pushed in at the left and top
      {600, 400, 500, 300, 140, 180, true},     // cut at the client's right and bottom
      {1000, 200, 900, 100, -260, 200, false},  // wholly right of the client: no image
  };
  for (const Case& c : cases) {
    sprite* s = sprite_new(src, 0, 0, 100, 100, front);
    s->transform = 1;
    s->x = c.x;
    s->y = c.y;
    sprite_update(s);
    EXPECT_EQ(s->xf_x, c.xf_x) << c.x;
    EXPECT_EQ(s->xf_y, c.xf_y) << c.x;
    EXPECT_EQ(s->xf_width, c.xf_w) << c.x;
    EXPECT_EQ(s->xf_height, c.xf_h) << c.x;
    EXPECT_NE(s->xf_stamp, 0);
    ASSERT_EQ(s->xf_page != nullptr, c.image) << c.x;
    if (!c.image) continue;
    const int cx = c.x - c.xf_x, cy = c.y - c.xf_y;  // the position inside the image
    EXPECT_EQ(get(s->xf_page, cx, cy), 0x00FF00u);
    EXPECT_EQ(get(s->xf_page, c.xf_w - 1, c.xf_h - 1), 0x112233u);
    sprite_destroy(s);
  }
  // Scaled twice: the square grows to the next multiple of 50 above the scaled half-diagonal.
  sprite* big = sprite_new(src, 0, 0, 100, 100, front);
  big->transform = 1;
  big->x = 320;
  big->y = 240;
  big->xscale = 2.0f;
  sprite_update(big);
  EXPECT_EQ(big->xf_width, 300);  // a = 141, m = 150
}

TEST_F(Compositor, CrossFadeBlendsTheNextFrameOverTheEntry) {
  page* front = front_page(640, 480);
  page* sheet = page_new_rgb(40, 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) set(sheet, x, y, x < 20 ? 0x000000 : 0xFFFFFF);
  sprite* s = sprite_new(sheet, 0, 0, 20, 10, front);
  s->x = s->y = 0;
  s->anim[0] = {0, 100};
  s->anim[1] = {1, 100};
  s->anim_count = 2;
  s->anim_index = -1;
  s->anim_state = 1;
  s->anim_start = vm_time_now();
  s->smooth = 1;
  s->smooth_page = page_new_rgb(20, 10, 0);
  sprite_update(s);
  EXPECT_EQ(get(s->smooth_page, 5, 5), 0x000000u);  // L = 255: the current frame alone
  advance(50);
  sprite_update(s);
  // L = 255 - 50 * 255 / 100 = 128: ((129 x 0) + 128 x 255) >> 8 = 127 per channel.
  EXPECT_EQ(get(s->smooth_page, 5, 5), 0x7F7F7Fu);
  advance(20);  // under 50 ms since the last refresh and no frame change: unchanged
  sprite_update(s);
  EXPECT_EQ(get(s->smooth_page, 5, 5), 0x7F7F7Fu);
}

// Random scenes: repainting with what is covered left out gives the same bytes as drawing every
// piece of every sprite cell by cell, on pages with and without alpha pages.
TEST_F(Compositor, LeavingOutCoveredPiecesChangesNoPixel) {
  std::mt19937 rng(17);
  for (int round = 0; round < 40; ++round) {
    fresh(640, 480);
    const bool with_alpha = round % 3 == 0;
    page* front = solid(640, 480, 0x101010, 1);
    if (with_alpha) alpha_of_value(front, 200);
    screen_set_frontbuffer(front);
    page_tracker_create_front(1);
    std::vector<page*> pictures;
    for (int i = 0; i < 6; ++i) {
      const int w = 20 + int(rng() % 300), h = 20 + int(rng() % 250);
      page* p = rng() % 4 == 0 ? page_new_grey(w, h, 0) : page_new_rgb(w, h, 0);
      for (int k = 0; k < p->pitch * p->height; ++k) p->bits[k] = uint8_t(rng());
      if (p->is_8bit)
        for (int k = 0; k < 256; ++k)
          p->palette[k] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
      if (rng() % 2) {
        page* a = page_new_grey(w, h, 0);
        // Shapes of opaque insides and soft edges, and some noise.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int d = std::abs(x - w / 2) + std::abs(y - h / 2);
            a->bits[y * a->pitch + x] = uint8_t(rng() % 8 == 0  ? rng()
                                                : d < w / 3     ? 0
                                                : d < w / 3 + 4 ? d * 9
                                                                : 255);
          }
        p->alpha = a;
      }
      if (rng() % 8 == 0) p->draw_mode = 1 + int(rng() % 4);
      pictures.push_back(p);
    }
    for (int i = 0; i < 12; ++i) {
      page* p = pictures[rng() % pictures.size()];
      sprite* s =
          sprite_new(p, int(rng() % 40) - 20, int(rng() % 40) - 20, p->width, p->height, front);
      s->x = int(rng() % 760) - 100;
      s->y = int(rng() % 600) - 100;
      const int pick = int(rng() % 6);
      s->level = pick < 3 ? 0 : pick == 3 ? int(rng() % 256) : pick == 4 ? 1 : -3;
      if (rng() % 10 == 0) s->hide = -1;
    }
    const std::vector<uint8_t> before(front->bits, front->bits + front->pitch * front->height);
    const std::vector<uint8_t> before_alpha =
        with_alpha ? std::vector<uint8_t>(front->alpha->bits,
                                          front->alpha->bits + front->alpha->pitch * 480)
                   : std::vector<uint8_t>();
    page_rect r = {int(rng() % 300) - 50, int(rng() % 300) - 50, int(rng() % 700),
                   int(rng() % 500)};
    if (round % 2 == 0) r = {0, 0, 640, 480};
    auto compose = [&](int culling) {
      std::copy(before.begin(), before.end(), front->bits);
      if (with_alpha) std::copy(before_alpha.begin(), before_alpha.end(), front->alpha->bits);
      compositor_set_culling(culling);
      page_invalidate(front, &r);
      sprite_render_frame();
      std::vector<uint8_t> out(front->bits, front->bits + front->pitch * front->height);
      if (with_alpha)
        out.insert(out.end(), front->alpha->bits, front->alpha->bits + front->alpha->pitch * 480);
      return out;
    };
    const std::vector<uint8_t> reference = compose(0);
    ASSERT_EQ(compose(1), reference) << "round " << round;
  }
}

// A full redraw of a large page is drawn in bands of rows on the worker pool: the same bytes as
// on the calling thread alone, with alpha pages, draw modes, levels and overlapping sprites (a
// page with an alpha page of its own is drawn on the calling thread).
TEST_F(Compositor, ABandedRedrawGivesTheBytesOfOneThread) {
  std::mt19937 rng(29);
  for (int round = 0; round < 8; ++round) {
    fresh(800, 600);
    const bool with_alpha = round % 2 == 1;
    page* front = solid(800, 600, 0x203040, 1);
    if (with_alpha) alpha_of_value(front, 90);
    screen_set_frontbuffer(front);
    page_tracker_create_front(1);
    for (int i = 0; i < 24; ++i) {
      const int w = 40 + int(rng() % 500), h = 30 + int(rng() % 400);
      page* p = i % 7 == 3 ? page_new_grey(w, h, 0) : page_new_rgb(w, h, 0);
      for (int k = 0; k < p->pitch * p->height; ++k) p->bits[k] = uint8_t(rng());
      if (p->is_8bit)
        for (int k = 0; k < 256; ++k)
          p->palette[k] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
      if (i % 2 == 0) {
        // An opaque inside, a soft edge and clear corners, with some noise.
        page* a = page_new_grey(w, h, 0);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int d = std::abs(x - w / 2) * 100 / w + std::abs(y - h / 2) * 100 / h;
            a->bits[y * a->pitch + x] = uint8_t(rng() % 16 == 0 ? rng()
                                                : d < 30        ? 0
                                                : d < 40        ? (d - 30) * 25
                                                                : 255);
          }
        p->alpha = a;
      }
      p->draw_mode = i % 5 == 4 ? 1 + int(rng() % 4) : 0;
      sprite* s = sprite_new(p, 0, 0, w, h, front);
      s->x = int(rng() % 900) - 100;
      s->y = int(rng() % 700) - 100;
      const int pick = int(rng() % 5);
      s->level = pick < 3 ? 0 : pick == 3 ? int(rng() % 256) : -3;
    }
    const std::vector<uint8_t> before(front->bits, front->bits + front->pitch * front->height);
    const std::vector<uint8_t> before_alpha =
        with_alpha ? std::vector<uint8_t>(front->alpha->bits,
                                          front->alpha->bits + front->alpha->pitch * 600)
                   : std::vector<uint8_t>();
    auto compose = [&](int bands) {
      std::copy(before.begin(), before.end(), front->bits);
      if (with_alpha) std::copy(before_alpha.begin(), before_alpha.end(), front->alpha->bits);
      compositor_set_band_limit(bands);
      page_rect all = {0, 0, 800, 600};
      page_invalidate(front, &all);
      sprite_render_frame();
      std::vector<uint8_t> out(front->bits, front->bits + front->pitch * front->height);
      if (with_alpha)
        out.insert(out.end(), front->alpha->bits, front->alpha->bits + front->alpha->pitch * 600);
      return out;
    };
    const std::vector<uint8_t> one = compose(1);
    ASSERT_NE(one, before) << "round " << round;
    ASSERT_EQ(compose(8), one) << "round " << round;
    ASSERT_EQ(compose(3), one) << "round " << round;
  }
}

TEST_F(Compositor, BadSpritesDrawNothingOutsideTheirPages) {
  page* front = front_page(640, 480, 0x0000FF);
  page* src = solid(30, 30, 0xFF0000);
  struct Case {
    int src_x, src_y, w, h, x, y;
  } cases[] = {
      {0, 0, 0, 0, 10, 10},
      {0, 0, -20, -20, 10, 10},
      {-500, -500, 30, 30, 0, 0},
      {25, 25, 1000, 1000, 630, 470},
      {0, 0, 30, 30, INT32_MAX, 5},
      {0, 0, 30, 30, INT32_MIN, INT32_MIN},
      {INT32_MAX, 0, INT32_MAX, 1, 0, 0},
  };
  for (const Case& c : cases) {
    sprite* s = sprite_new(src, c.src_x, c.src_y, c.w, c.h, front);
    s->x = c.x;
    s->y = c.y;
    page_rect all = {0, 0, 9999, 9999};
    page_invalidate(src, &all);
    sprite_render_frame();
    s->transform = 1;  // and as a transformed sprite with wild scales
    for (float scale : {0.0f, -3.0f, 1e30f, std::nanf("")}) {
      s->xscale = s->yscale = scale;
      s->angle = scale;
      s->xf_stamp = 0;
      sprite_render_frame();
    }
    sprite_destroy(s);
  }
  // Every image stayed within what a page can be (the sanitizer builds check every access).
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
}  // namespace spritetest

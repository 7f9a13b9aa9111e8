// Shared fixture of the sprite, compositor and presentation tests: a fresh engine with a chosen
// CLIENT_WIDTH x CLIENT_HEIGHT, a main window, and a clock the test moves (host time and script
// time move together).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/pixel_ops.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "host/headless/system_testing.h"
#include "host/window.h"
#include "platform/env.h"
#include "platform/sources.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/scheduler.h"

namespace spritetest {

inline uint32_t g_now = 5000000;
inline uint32_t clock_fn() { return g_now; }

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh(640, 480); }
  void TearDown() override { engine_test_reset(); }

  // A fresh engine whose environment file sets the client size, with a main window of that size
  // whose procedure offers messages to the hooks.
  void fresh(int client_w, int client_h, const std::string& more_env = "") {
    engine_test_reset();
    g_now = 5000000;
    host::set_clock(clock_fn);
    vm_run_state_reset();  // the script clock starts from the test's clock
    vm_clock_tick();
    char text[128];
    std::snprintf(text, sizeof text, "CLIENT_WIDTH %d\nCLIENT_HEIGHT %d\n", client_w, client_h);
    env_dir_.write("tessel.env", text + more_env + "[EOF]\n");
    src_base_folder_set(env_dir_.path().c_str());
    env_load("tessel.env");
    errors_.clear();
    vm_error_set_hook([](const char* t) { errors_.push_back(t); });
    window_ = host::create_main_window("TESSEL", "sprites", client_w, client_h, win_main_proc);
    win_main_set(window_);
  }

  // Moves both clocks on and starts a new script cycle.
  static void advance(uint32_t ms) {
    g_now += ms;
    vm_clock_tick();
  }

  // A 24-bit page of one colour (0x00RRGGBB).
  static page* solid(int w, int h, uint32_t rgb, int keep = 0) {
    page* p = page_new_rgb(w, h, keep);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(p, x, y, rgb);
    return p;
  }
  static page* alpha_of_value(page* p, uint8_t a) {
    p->alpha = page_new_grey(p->width, p->height, 0);
    p->owns_alpha = 1;
    for (int y = 0; y < p->height; ++y)
      for (int x = 0; x < p->width; ++x) p->alpha->bits[y * p->alpha->pitch + x] = a;
    return p->alpha;
  }
  static uint32_t get(const page* p, int x, int y) {
    const uint8_t* q = p->bits + y * p->pitch + 3 * x;
    return uint32_t{q[0]} | (uint32_t{q[1]} << 8) | (uint32_t{q[2]} << 16);
  }
  static void set(page* p, int x, int y, uint32_t rgb) {
    uint8_t* q = p->bits + y * p->pitch + 3 * x;
    q[0] = uint8_t(rgb);
    q[1] = uint8_t(rgb >> 8);
    q[2] = uint8_t(rgb >> 16);
  }
  // A front page with its tracker, as start-up and the engine reset leave it.
  static page* front_page(int w, int h, uint32_t rgb = 0) {
    page* f = solid(w, h, rgb, 1);
    screen_set_frontbuffer(f);
    if (!page_tracker_find(f)) page_tracker_create_front(1);
    return f;
  }
  // A sprite showing the whole source at (x, y) of dest.
  static sprite* show(page* source, page* dest, int x, int y) {
    sprite* s = sprite_new(source, 0, 0, source->width, source->height, dest);
    s->x = x;
    s->y = y;
    page_rect r = {0, 0, source->width, source->height};
    page_invalidate(source, &r);
    return s;
  }
  // The set cells of a tracker as "column,row" texts.
  static std::vector<std::string> cells(const page_tracker* t) {
    std::vector<std::string> out;
    for (int r = 0; r < t->rows; ++r)
      for (int c = 0; c < t->columns; ++c)
        if (t->cells[size_t(r * t->columns + c)])
          out.push_back(std::to_string(c) + "," + std::to_string(r));
    return out;
  }
  static void clear_cells(page_tracker* t) {
    std::fill(t->cells.begin(), t->cells.end(), 0);
    t->dirty = 0;
  }

  static inline std::vector<std::string> errors_;
  HWND window_ = nullptr;

 private:
  testing_support::TempDir env_dir_;
};

}  // namespace spritetest

// The compositor against memcpy of the same 1280 x 720 24-bit frame in the same run:
//   - a full recompose of 64 sprites a quarter of the screen each, half of them drawn through
//     alpha pages: 16 layers of four, one sprite in each quadrant shifted by up to a sixteenth
//     of the screen, every second layer a figure with an opaque inside, a soft edge and clear
//     corners (counter x_memcpy: the frame's time over one memcpy of the frame; goal at most 4);
//   - one 64 x 64 sprite moving over that static scene, where only its dirty cells are repainted
//     (counter x_full: the frame's time over a full recompose of the same scene; goal at most
//     0.05).
// The _paired benchmarks take each measure right after its baseline, in pairs, and report the
// median of the ratios: what the rest of a shared machine does then weighs on both alike. The
// others use the best memcpy (or full recompose) of the run.
// The memcpy baseline is always a copy between two frame-sized buffers that are already in the
// cache (the fastest of a few copies in a row): the cost of moving one frame. Timed once right
// after a compose instead, the copy would find its buffers pushed out by the compose's own
// reads and run at memory speed, so the ratio would shrink with every byte the compose wastes;
// the compose's steady working set (the visible parts of its sources and the frame) stays
// cached between frames too, so the warm copy is the like-for-like one. The argument (or the
// _pictures name) is how many source pictures the 64 sprites share: 64 each their own (about 60 MB,
// read from memory every frame), 8 or 2 as sprites cut from a few pictures are.
// BM_compose_reference draws every piece of every sprite cell by cell, as the cells are defined,
// for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/presentation.h"
#include "graphics/reset.h"
#include "graphics/sprite.h"
#include "platform/env.h"
#include "platform/reset.h"
#include "platform/sources.h"

namespace {

constexpr int W = 1280, H = 720, SW = W / 2, SH = H / 2;

// CLIENT_WIDTH 1280 for the cell grid: cells of 80 x 143 pixels.
void load_environment() {
  static std::string dir;
  if (dir.empty()) {
    dir = (std::filesystem::temp_directory_path() / "tessel-bench-compositor").string();
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/tessel.env") << "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n[EOF]\n";
  }
  platform_reset_all();
  src_base_folder_set(dir.c_str());
  env_load("tessel.env");
}

page* noise_page(std::mt19937& rng, int w, int h) {
  page* p = page_new_rgb(w, h, 1);
  for (int i = 0; i < p->pitch * h; ++i) p->bits[i] = static_cast<uint8_t>(rng());
  return p;
}

// A character's alpha: opaque inside an ellipse, transparent outside, a soft edge between.
page* figure_alpha(int w, int h) {
  page* a = page_new_grey(w, h, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w * 0.45), dy = (y - h / 2.0) / (h * 0.48);
      double d = std::sqrt(dx * dx + dy * dy);
      double t = std::clamp((d - 0.97) / 0.06, 0.0, 1.0);  // 0 inside, 1 outside
      a->bits[y * a->pitch + x] = static_cast<uint8_t>(t * 255);
    }
  return a;
}

struct Scene {
  page* frame = nullptr;
  std::vector<page*> sources;
  sprite* mover = nullptr;
};

// 64 sprites in 16 layers of four, one layer a quarter of the screen in each quadrant shifted
// by up to a sixteenth of the screen; every second layer is drawn through an alpha page. Each
// sprite shows a source page of its own.
Scene build_scene(bool with_mover, int pictures = 64) {
  graphics_reset_all();
  load_environment();
  Scene sc;
  std::mt19937 rng(5);
  sc.frame = page_new_rgb(W, H, 1);
  screen_set_frontbuffer(sc.frame);
  page_tracker_create_front(1);
  // Half the pictures are drawn through an alpha page.
  for (int i = 0; i < pictures; ++i) {
    page* src = noise_page(rng, SW, SH);
    if (i % 2 == 1) src->alpha = figure_alpha(SW, SH);
    sc.sources.push_back(src);
  }
  for (int i = 0; i < 64; ++i) {
    const int with_alpha = (i / 4) % 2;
    page* src = sc.sources[static_cast<size_t>((i % (pictures / 2)) * 2 + with_alpha)];
    sprite* s = sprite_new(src, 0, 0, SW, SH, sc.frame);
    const int q = i % 4;
    s->x = (q % 2) * SW + static_cast<int>(rng() % 161) - 80;
    s->y = (q / 2) * SH + static_cast<int>(rng() % 91) - 45;
  }
  if (with_mover) {
    page* src = noise_page(rng, 64, 64);
    sc.mover = sprite_new(src, 0, 0, 64, 64, sc.frame);
    sc.mover->x = 300;
    sc.mover->y = 200;
  }
  page_rect all = {0, 0, W, H};
  page_invalidate(sc.frame, &all);
  sprite_render_frame();
  return sc;
}

// Seconds on a fine clock (<chrono> cannot be compiled with the engine's execution charset).
double now_seconds() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Seconds of one memcpy of the frame, the best of many (measured once per run).
double memcpy_seconds() {
  static double best = 0;
  if (best > 0) return best;
  std::vector<uint8_t> a(size_t(W) * H * 3, 1), b(a.size());
  best = 1e9;
  for (int round = 0; round < 200; ++round) {
    const double t0 = now_seconds();
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    best = std::min(best, now_seconds() - t0);
  }
  return best;
}

// The counter giving the time of one iteration over `seconds`.
benchmark::Counter times(double seconds, const benchmark::State& state) {
  return benchmark::Counter(seconds * static_cast<double>(state.iterations()),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_memcpy_frame(benchmark::State& state) {
  graphics_reset_all();
  std::mt19937 rng(1);
  page* a = noise_page(rng, W, H);
  page* b = noise_page(rng, W, H);
  const size_t n = static_cast<size_t>(a->pitch) * H;
  for (auto _ : state) {
    std::memcpy(b->bits, a->bits, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
  graphics_reset_all();
}
BENCHMARK(BM_memcpy_frame)->Unit(benchmark::kMicrosecond);

void compose(benchmark::State& state, bool culling, int pictures = 64) {
  Scene sc = build_scene(false, pictures);
  compositor_set_culling(culling ? 1 : 0);
  page_rect all = {0, 0, W, H};
  for (auto _ : state) {
    page_invalidate(sc.frame, &all);
    sprite_render_frame();
    benchmark::ClobberMemory();
  }
  state.counters["x_memcpy"] = times(memcpy_seconds(), state);
  compositor_set_culling(1);
  graphics_reset_all();
}

// Seconds of one full recompose of the scene with the mover, the best of several.
double full_compose_seconds(const Scene& sc) {
  page_rect all = {0, 0, W, H};
  double best = 1e9;
  for (int round = 0; round < 30; ++round) {
    const double t0 = now_seconds();
    page_invalidate(sc.frame, &all);
    sprite_render_frame();
    best = std::min(best, now_seconds() - t0);
  }
  return best;
}

void BM_compose_64_sprites(benchmark::State& state) { compose(state, true); }
BENCHMARK(BM_compose_64_sprites)->Unit(benchmark::kMicrosecond);

void BM_compose_reference(benchmark::State& state) { compose(state, false); }
void BM_compose_8_pictures(benchmark::State& state) { compose(state, true, 8); }
BENCHMARK(BM_compose_8_pictures)->Unit(benchmark::kMicrosecond);
void BM_compose_2_pictures(benchmark::State& state) { compose(state, true, 2); }
BENCHMARK(BM_compose_2_pictures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_compose_reference)->Unit(benchmark::kMicrosecond);

void BM_moving_sprite_frame(benchmark::State& state) {
  Scene sc = build_scene(true);
  const double full = full_compose_seconds(sc);
  sprite* m = sc.mover;
  int dx = 3, dy = 2;
  for (auto _ : state) {
    // What the move does: the old and the new place are announced.
    page_rect old = {m->x, m->y, 64, 64};
    page_invalidate(sc.frame, &old);
    if (m->x + dx < 0 || m->x + dx > W - 64) dx = -dx;
    if (m->y + dy < 0 || m->y + dy > H - 64) dy = -dy;
    m->x += dx;
    m->y += dy;
    page_rect now_at = {m->x, m->y, 64, 64};
    page_invalidate(sc.frame, &now_at);
    sprite_render_frame();
    benchmark::ClobberMemory();
  }
  state.counters["x_full"] = times(full, state);
  graphics_reset_all();
}
BENCHMARK(BM_moving_sprite_frame)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The same two measures taken in pairs, so that what the rest of the machine does weighs on both
// alike: the median of the ratios. Each side is taken warm, as the fastest of a few in a row
// (three copies, then two composes): the first of each brings its own bytes back into the cache
// after the other pushed them out, so neither is charged with the other's footprint.
void BM_compose_paired(benchmark::State& state) {
  Scene sc = build_scene(false, static_cast<int>(state.range(0)));
  std::vector<uint8_t> a(size_t(W) * H * 3, 1), b(a.size());
  page_rect all = {0, 0, W, H};
  std::vector<double> ratios;
  for (auto _ : state) {
    double copy = 1e9, compose = 1e9;
    for (int round = 0; round < 3; ++round) {
      const double t0 = now_seconds();
      std::memcpy(b.data(), a.data(), a.size());
      benchmark::DoNotOptimize(b.data());
      copy = std::min(copy, now_seconds() - t0);
    }
    for (int round = 0; round < 2; ++round) {
      const double t1 = now_seconds();
      page_invalidate(sc.frame, &all);
      sprite_render_frame();
      benchmark::ClobberMemory();
      compose = std::min(compose, now_seconds() - t1);
    }
    ratios.push_back(compose / copy);
    state.SetIterationTime(compose);
  }
  state.counters["x_memcpy"] = median(ratios);
  graphics_reset_all();
}
BENCHMARK(BM_compose_paired)
    ->Arg(64)
    ->Arg(8)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A moving-sprite frame right after a full recompose of the same scene, in pairs.
void BM_moving_paired(benchmark::State& state) {
  Scene sc = build_scene(true);
  sprite* m = sc.mover;
  int dx = 3, dy = 2;
  page_rect all = {0, 0, W, H};
  std::vector<double> ratios;
  for (auto _ : state) {
    const double t0 = now_seconds();
    page_invalidate(sc.frame, &all);
    sprite_render_frame();
    benchmark::ClobberMemory();
    const double t1 = now_seconds();
    page_rect old = {m->x, m->y, 64, 64};
    page_invalidate(sc.frame, &old);
    if (m->x + dx < 0 || m->x + dx > W - 64) dx = -dx;
    if (m->y + dy < 0 || m->y + dy > H - 64) dy = -dy;
    m->x += dx;
    m->y += dy;
    page_rect now_at = {m->x, m->y, 64, 64};
    page_invalidate(sc.frame, &now_at);
    sprite_render_frame();
    benchmark::ClobberMemory();
    const double t2 = now_seconds();
    ratios.push_back((t2 - t1) / (t1 - t0));
    state.SetIterationTime(t2 - t1);
  }
  state.counters["x_full"] = median(ratios);
  graphics_reset_all();
}
BENCHMARK(BM_moving_paired)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

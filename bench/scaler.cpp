// The bilinear scaler from 1280 x 720 to 1920 x 1080 (the window showing the picture at 1.5),
// against memcpy of the 1920 x 1080 destination in the same run, on 8 worker threads and on the
// calling thread alone, with and without the vector interpolation. The goals: 8 threads at most
// 6 memcpys, and at least 4 times as fast as one thread. On a shared machine, run it with
// --benchmark_repetitions=5 (or more) --benchmark_enable_random_interleaving=true (make bench
// does) and compare the medians.
// BM_machine_ceiling measures what the machine itself allows: the same run of copies between two
// buffers of a thread's own (the argument: KiB each; 256 stays inside one processor's cache, 1024
// is about what a scaler band reads and writes), on one thread and then on eight at once, each
// doing the whole run (x_speedup: how much more the eight do in the same time; 8 on a machine
// whose processors do not slow each other down). The last line is what handing 8 empty bands to
// the kept worker threads and waiting for them costs by itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "graphics/page.h"
#include "graphics/reset.h"
#include "graphics/scaler_testing.h"
#include "host/system.h"

namespace {

constexpr int SW = 1280, SH = 720, DW = 1920, DH = 1080;

page* random_rgb(int w, int h) {
  page* p = page_new_rgb(w, h, 1);
  std::mt19937 rng(3);
  for (int i = 0; i < p->pitch * h; ++i) p->bits[i] = uint8_t(rng());
  return p;
}

void BM_memcpy_1080p_baseline(benchmark::State& state) {
  page* a = random_rgb(DW, DH);
  page* b = random_rgb(DW, DH);
  const size_t n = size_t(a->pitch) * DH;
  for (auto _ : state) {
    std::memcpy(b->bits, a->bits, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
  graphics_reset_all();
}
BENCHMARK(BM_memcpy_1080p_baseline)->UseRealTime();

void BM_scale_720p_to_1080p(benchmark::State& state) {
  page* src = random_rgb(SW, SH);
  page* dst = random_rgb(DW, DH);
  const page_rect sr = {0, 0, SW, SH}, dr = {0, 0, DW, DH};
  const hq_options options = {int(state.range(0)), state.range(1) != 0};
  for (auto _ : state) {
    hq_modify_copy_with(src, &sr, dst, &dr, 1.5, 1.5, options);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = options.processors;
  state.counters["simd"] = options.simd;
  graphics_reset_all();
}
// Wall-clock time: the work runs on the worker threads, not on the calling one.
BENCHMARK(BM_scale_720p_to_1080p)
    ->ArgNames({"processors", "simd"})
    ->Args({8, 1})
    ->Args({1, 1})
    ->Args({8, 0})
    ->Args({1, 0})
    ->UseRealTime();

// Seconds on a fine clock.
double now_seconds() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_machine_ceiling(benchmark::State& state) {
  struct Buffers {
    std::vector<uint8_t> a[8], b[8];
    int rounds;
  } bufs;
  const size_t bytes = size_t(state.range(0)) << 10;
  bufs.rounds = int((size_t{50} << 20) / bytes);
  for (int k = 0; k < 8; ++k) {
    bufs.a[k].assign(bytes, uint8_t(k));
    bufs.b[k].assign(bytes, 0);
  }
  auto copies = [](void* context, int k) {
    Buffers* b = static_cast<Buffers*>(context);
    for (int round = 0; round < b->rounds; ++round) {
      std::memcpy(b->b[k].data(), b->a[k].data(), b->a[k].size());
      b->a[k][size_t(round)] = b->b[k][size_t(round) * 7];
    }
  };
  std::vector<double> ratios;
  for (auto _ : state) {
    double t0 = now_seconds();
    copies(&bufs, 0);
    const double one = now_seconds() - t0;
    t0 = now_seconds();
    host::run_threads(8, copies, &bufs, true);
    const double eight = now_seconds() - t0;
    ratios.push_back(8.0 * one / eight);
    state.SetIterationTime(eight);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["x_speedup"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_machine_ceiling)->Arg(256)->Arg(1024)->UseManualTime();

// The floor under any split: 8 bands that do nothing, handed out and waited for.
void BM_hand_out_8_empty_bands(benchmark::State& state) {
  for (auto _ : state)
    host::run_threads(
        8, [](void*, int) {}, nullptr);
}
BENCHMARK(BM_hand_out_8_empty_bands)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Page copies, alpha blends and picture decoding, each next to its baseline in the same run:
// memcpy of the same bytes for the copy, pixels per second for the blends, libpng decoding
// the same picture for the KVT decoder.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures/kvt_encode.h"
#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/pixel_ops.h"
#include "graphics/reset.h"

namespace {

// Pages and encoded pictures are prepared before the timed loops, which then repeat one operation
// on a full 1280 x 720 frame. Random generators are seeded with constants, so repeated runs see
// the same bytes. The page benchmarks take their inputs from make_page, while the two decoders
// start from the same natural_picture pixels, which makes their pixel rates and file_bytes
// comparable. Benchmarks that create pages call graphics_reset_all after their loop; the PNG one
// works on plain vectors and has nothing to reset.
constexpr int W = 1280, H = 720;

// The generator restarts at seed 1 on each call, so two pages from here hold identical colour
// bytes. The fill runs over the whole pitch, row padding included. The alpha value is x + y cut to
// 8 bits: at x = 200, y = 100 the sum 300 is stored as 44.
page* make_page(bool alpha_kind) {
  page* p = page_new_rgb(W, H, 1);
  std::mt19937 rng(1);
  for (int i = 0; i < p->pitch * H; ++i) p->bits[i] = uint8_t(rng());
  if (alpha_kind) {
    p->alpha = page_new_grey(W, H, 1);
    // Every alpha value, so no chunk can skip the arithmetic: the worst case.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) p->alpha->bits[y * p->alpha->pitch + x] = uint8_t(x + y);
  }
  return p;
}

// A picture with smooth areas, edges and some grain, as drawn backgrounds have.
std::vector<uint8_t> natural_picture() {
  std::vector<uint8_t> px(size_t(W) * H * 3);
  std::mt19937 rng(7);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Tiles of 160 x 120 pixels; those whose column plus row is a multiple of 3 get one flat
      // colour. The pixel at x = 320, y = 120 is in column 2, row 1, so it is flat, and its border
      // against the gradients gives a hard edge.
      bool shape = ((x / 160) + (y / 120)) % 3 == 0;
      uint8_t* p = &px[(size_t(y) * W + x) * 3];
      p[0] = uint8_t(shape ? 200 : x * 255 / W);
      p[1] = uint8_t(shape ? 80 : y * 255 / H);
      // The gradients fit a byte without wrapping: the largest value here is (1279 + 719) / 8 =
      // 249.
      p[2] = uint8_t(shape ? 40 : (x + y) / 8);
      // The grain: about one pixel in 16 has its middle byte raised by 3.
      if (rng() % 16 == 0) p[1] = uint8_t(p[1] + 3);
    }
  return px;
}

void BM_memcpy_baseline(benchmark::State& state) {
  page* a = make_page(false);
  page* b = make_page(false);
  // Whole rows with their padding, the same byte count that BM_page_copy_rect reports, so the two
  // throughputs compare directly.
  size_t n = size_t(a->pitch) * H;
  for (auto _ : state) {
    std::memcpy(b->bits, a->bits, n);
    // Makes the compiler assume the copied bytes are read, so it cannot drop the copy as unused.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
  graphics_reset_all();
}
BENCHMARK(BM_memcpy_baseline);

void BM_page_copy_rect(benchmark::State& state) {
  page* a = make_page(false);
  page* b = make_page(false);
  page_rect r = {0, 0, W, H};
  for (auto _ : state) {
    page_copy_rect(a, &r, b, &r);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a->pitch) * H);
  graphics_reset_all();
}
BENCHMARK(BM_page_copy_rect);

void BM_page_alpha_copy_all_levels(benchmark::State& state) {
  page* a = make_page(true);
  page* b = make_page(false);
  page_rect r = {0, 0, W, H};
  for (auto _ : state) {
    page_alpha_copy(a, &r, b, &r, 0);
    benchmark::ClobberMemory();
  }
  // The value is the work of one iteration; the flag makes the library multiply it by the
  // iteration count and divide by the time.
  state.counters["pixels_per_s"] =
      benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate);
  graphics_reset_all();
}
BENCHMARK(BM_page_alpha_copy_all_levels);

// A sprite-like alpha: transparent margins, an opaque body and soft edges of a few pixels.
void BM_page_alpha_copy_sprite(benchmark::State& state) {
  // make_page(true) is used to get an alpha page attached; the loop below overwrites all its
  // visible values.
  page* a = make_page(true);
  page* b = make_page(false);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double dx = (x - W / 2) / 500.0, dy = (y - H / 2) / 300.0;
      double r = std::sqrt(dx * dx + dy * dy);
      // Here 0 is opaque and 255 transparent. r is 1 on an ellipse with half axes of 500 and 300
      // pixels, so the ramp is 10 pixels wide at the sides and 6 at the top and bottom. At x =
      // 1135, y = 360, r is 0.99 and v is 127.
      int v = r < 0.98 ? 0 : r > 1.0 ? 255 : int((r - 0.98) / 0.02 * 255);
      a->alpha->bits[y * a->alpha->pitch + x] = uint8_t(v);
    }
  page_rect r = {0, 0, W, H};
  for (auto _ : state) {
    page_alpha_copy(a, &r, b, &r, 0);
    benchmark::ClobberMemory();
  }
  state.counters["pixels_per_s"] =
      benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate);
  graphics_reset_all();
}
BENCHMARK(BM_page_alpha_copy_sprite);

void BM_page_blend_rect(benchmark::State& state) {
  page* a = make_page(false);
  page* b = make_page(false);
  page_rect r = {0, 0, W, H};
  for (auto _ : state) {
    page_blend_rect(a, &r, b, &r, 100);
    benchmark::ClobberMemory();
  }
  state.counters["pixels_per_s"] =
      benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate);
  graphics_reset_all();
}
BENCHMARK(BM_page_blend_rect);

// A read cursor over a PNG in memory. It does not own the bytes, so the vector behind data must
// outlive the decode.
struct MemReader {
  const uint8_t* data;
  size_t size, pos;
};

void mem_read(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<MemReader*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap. png_error does not return, so a short
  // read never reaches the memcpy.
  if (m->size - m->pos < n) png_error(png, "short");
  std::memcpy(out, m->data + m->pos, n);
  m->pos += n;
}

void write_fn(png_structp png, png_bytep data, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), data, data + n);
}
// Nothing is buffered, but libpng needs a function here: given null it may fall back to its
// default flush, which treats the io pointer as a FILE.
void flush_fn(png_structp) {}

std::vector<uint8_t> encode_png(const std::vector<uint8_t>& bgr) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, write_fn, flush_fn);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The rows come in blue, green, red order, while PNG stores red first; libpng swaps them as it
  // writes.
  png_set_bgr(png);
  for (int y = 0; y < H; ++y) png_write_row(png, const_cast<png_bytep>(&bgr[size_t(y) * W * 3]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_png_decode_baseline(benchmark::State& state) {
  auto pic = natural_picture();
  auto file = encode_png(pic);
  std::vector<uint8_t> out(size_t(W) * H * 3);
  for (auto _ : state) {
    // A fresh cursor and read struct per iteration, since a libpng read struct decodes one image
    // only. Their setup and the header parsing are therefore part of the measured time.
    MemReader m{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &m, mem_read);
    png_read_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < H; ++y) png_read_row(png, &out[size_t(y) * W * 3], nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = double(file.size());
  state.counters["pixels_per_s"] =
      benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_png_decode_baseline);

// Encoding happens once, outside the loop; the iterations decode the same block over the same
// page.
void BM_kvt_decode(benchmark::State& state) {
  auto pic = natural_picture();
  auto block = kvt_encode_block(pic.data(), W, H, false, true);
  page* p = page_alloc_rgb(W, H, 1);
  for (auto _ : state) {
    bool ok = kvt_decode_block(block.data(), block.size(), p->bits, W, H, false);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.counters["file_bytes"] = double(block.size() + 20);
  state.counters["pixels_per_s"] =
      benchmark::Counter(double(W) * H, benchmark::Counter::kIsIterationInvariantRate);
  graphics_reset_all();
}
BENCHMARK(BM_kvt_decode);

}  // namespace

BENCHMARK_MAIN();

// A 40-character Japanese line drawn with an outline and a drop shadow onto a page from a warm
// glyph cache, against its baseline in the same run: the same glyph cells alpha-blitted by a
// plain loop, once for every cell the line paints (40 characters x 11 paints: two shadow
// paints, eight outline directions and the text). The cold figure draws every glyph through
// FreeType (IPA Gothic) each time. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/picture_files.h"
#include "graphics/pixel_ops.h"
#include "graphics/reset.h"
#include "host/headless/fonts_testing.h"
#include "host/reset.h"
#include "text/glyph_cache.h"
#include "text/render.h"
#include "text/reset.h"

namespace {

// 40 characters of story text.
constexpr const char* kLine =
    "今日はとても良い天気ですね。明日もきっと晴れるでしょう。私は駅前の喫茶店で友達と";
constexpr int kChars = 40;
constexpr int kPaints = 11;

struct Scene {
  page* target = nullptr;
  font_record style{};
};

Scene make_scene(bool warm) {
  text_reset_all();
  host::reset_all();
  graphics_reset_all();
  host::fonts_use_files({"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"});
  Scene s;
  s.target = page_new_rgb(800, 600, 1);
  std::memset(s.target->bits, 0x40, size_t(s.target->pitch) * s.target->height);
  s.style = font_record_template;
  s.style.x = 16;
  s.style.y = 100;
  s.style.edge = 0x04000000;  // style 4: the shadow twice, then the outline (both switches on)
  if (warm) {
    font_cache_load(font_record_face(s.style), s.style.size, s.style.width);
    s.style.cache_match = font_record_cache_match(s.style);
    page_rect out{};
    text_render(&s.style, s.target, kLine, &out);  // fills the cache
  }
  return s;
}

void BM_TextLineWarmCache(benchmark::State& state) {
  Scene s = make_scene(true);
  page_rect out{};
  for (auto _ : state) {
    text_render(&s.style, s.target, kLine, &out);
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = kChars * kPaints;
}
BENCHMARK(BM_TextLineWarmCache);

// The cached glyph cells of the line blitted onto the page by a plain alpha loop, one blit per
// cell and paint, each at the place its paint puts it.
void BM_Baseline_GlyphCellBlits(benchmark::State& state) {
  Scene s = make_scene(true);
  const glyph_cache& cache = glyph_cache_loaded();
  std::vector<const uint8_t*> cells;
  std::vector<int> widths;
  std::string_view text = kLine;
  for (size_t i = 0; i < text.size(); i += 2) {
    uint32_t code = uint8_t(text[i]) | uint32_t(uint8_t(text[i + 1])) << 8;
    cells.push_back(cache.data + cache.header.offset[code]);
    widths.push_back(cache.header.advance[code]);
  }
  const int offsets[kPaints][2] = {{2, 2}, {2, 2},  {1, 1},  {-1, 1}, {1, -1}, {-1, -1},
                                   {1, 0}, {-1, 0}, {0, -1}, {0, 1},  {0, 0}};
  const uint8_t colour[3] = {0x50, 0x50, 0x50};
  page* p = s.target;
  for (auto _ : state) {
    for (const auto& o : offsets) {
      int x = s.style.x + o[0];
      for (size_t k = 0; k < cells.size(); ++k) {
        const uint8_t* cell = cells[k];
        int w = widths[k];
        for (int r = 0; r < 20; ++r) {
          uint8_t* d = p->bits + (s.style.y + o[1] + r) * p->pitch + 3 * x;
          const uint8_t* a = cell + r * w;
          for (int c = 0; c < w; ++c)
            for (int ch = 0; ch < 3; ++ch)
              d[3 * c + ch] =
                  uint8_t(((a[c] + 1) * d[3 * c + ch] + (256 - a[c]) * colour[ch]) >> 8);
        }
        x += w;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = kChars * kPaints;
}
BENCHMARK(BM_Baseline_GlyphCellBlits);

// The same line with no cache: FreeType draws every glyph four times larger, which is reduced.
void BM_TextLineCold(benchmark::State& state) {
  Scene s = make_scene(false);
  page_rect out{};
  for (auto _ : state) {
    text_render(&s.style, s.target, kLine, &out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TextLineCold)->Unit(benchmark::kMicrosecond);

// Prints each figure against the baseline when the run ends.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark.
    for (const auto& r : runs) {
      double ns = r.GetAdjustedRealTime() * scale(r.time_unit);
      if (r.run_type == Run::RT_Iteration && !median_.count(r.run_name.function_name))
        ns_[r.run_name.function_name] = ns;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns_[r.run_name.function_name] = ns;
        median_.insert(r.run_name.function_name);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto base = ns_.find("BM_Baseline_GlyphCellBlits");
    if (base == ns_.end()) return;
    for (const auto& [name, ns] : ns_)
      if (name != base->first)
        std::printf("%-28s %10.1f us  %6.2f x the baseline (%.1f us)\n", name.c_str(), ns / 1000,
                    ns / base->second, base->second / 1000);
  }

 private:
  static double scale(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }
  std::map<std::string, double> ns_;
  std::set<std::string> median_;
};

}  // namespace

int main(int argc, char** argv) {
  // The headless backend: no window, the named font file only.
  setenv("TESSEL_HOST", "headless", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

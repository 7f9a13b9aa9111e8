// Name lookups in the data sources against the least a lookup must do: hash the key text and
// binary-search a sorted index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/arc_build.h"
#include "host/system.h"
#include "platform/hash.h"
#include "platform/reset.h"
#include "platform/sources.h"

namespace {

// The benchmarks build a name from a running counter, look it up and wrap around at the end of the
// set, so name building is part of each figure. They share one Fixture, which writes an archive
// and a folder to the temporary directory and registers both as sources. Each benchmark calls
// fixture() before its timed loop to keep that setup out of the measurement.
constexpr int kMembers = 20000;

// Spelled unlike the stored member: bg/Picture7.PNG against picture7.png, so a lookup has to
// normalise the name before it can match.
std::string member_name(int i) { return "bg/Picture" + std::to_string(i) + ".PNG"; }

struct Fixture {
  std::string dir;
  std::vector<uint64_t> keys;
  Fixture() {
    dir = (std::filesystem::temp_directory_path() / "tessel-bench-sources").string();
    std::filesystem::create_directories(dir + "/dev");
    std::vector<arc_member> members;
    for (int i = 0; i < kMembers; ++i) {
      members.push_back({"picture" + std::to_string(i) + ".png", {'x'}});
      keys.push_back(crc64_string(("picture" + std::to_string(i) + ".png").c_str()));
    }
    // std::lower_bound in the baseline needs the keys in ascending order.
    std::sort(keys.begin(), keys.end());
    std::vector<uint8_t> bytes;
    std::string error;
    arc_build_bytes(members, 3, arc_damage::none, &bytes, &error);
    host::atomic_write(dir + "/big.arc", bytes);
    // The files stay empty, as only their names matter to the lookup.
    for (int i = 0; i < 2000; ++i) {
      FILE* f = std::fopen((dir + "/dev/f" + std::to_string(i) + ".png").c_str(), "wb");
      if (f) std::fclose(f);
    }
    platform_reset_all();
    src_register((dir + "/big").c_str(), 0);
    src_register((dir + "/dev").c_str(), 0);
  }
  // Sources are reset before their files are deleted. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~Fixture() {
    platform_reset_all();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and destroyed at program exit, so the temporary files last for the whole
// run.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Baseline_HashAndSearch(benchmark::State& state) {
  auto& f = fixture();
  int i = 0;
  for (auto _ : state) {
    std::string name = member_name(i++ % kMembers);
    uint64_t key = crc64_string(name_key_text(name).c_str());
    // Searching 20000 keys takes about 15 comparisons, as 2^15 is 32768.
    benchmark::DoNotOptimize(std::lower_bound(f.keys.begin(), f.keys.end(), key));
  }
}
BENCHMARK(BM_Baseline_HashAndSearch);

void BM_SrcFileSize_V3Archive(benchmark::State& state) {
  fixture();
  int i = 0;
  for (auto _ : state) {
    std::string name = member_name(i++ % kMembers);
    benchmark::DoNotOptimize(src_file_size(name.c_str()));
  }
}
BENCHMARK(BM_SrcFileSize_V3Archive);

// A miss in the archive falls through to a 2000-entry folder source: a linear pass over keys.
void BM_SrcFileSize_FolderSource(benchmark::State& state) {
  fixture();
  int i = 0;
  for (auto _ : state) {
    std::string name = "dev/F" + std::to_string(i++ % 2000) + ".png";
    benchmark::DoNotOptimize(src_file_size(name.c_str()));
  }
}
BENCHMARK(BM_SrcFileSize_FolderSource);

}  // namespace

BENCHMARK_MAIN();

// The kvtenc tool end to end: a BMP written here becomes KVT and KV8 files the loaders read back.
#include "gfx_test_util.h"
#include "host/system.h"

using namespace gfxtest;

namespace {

// Blocks until the tool has exited, so the output file is complete before a loader opens it.
// ASSERT_GT returns from this helper only; the calling test runs on after a failed start.
void run_tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(TESSEL_BUILD_DIR) + "/kvtenc"};
  argv.insert(argv.end(), args.begin(), args.end());
  int pid = host::start_process(argv);
  ASSERT_GT(pid, 0);
  while (host::process_running(pid)) host::sleep_ms(2);
}

// `rows` must come padded to multiples of 4 bytes and in top-to-bottom order. `table` is empty at
// 24 bpp and holds 256 four-byte entries at 8 bpp.
std::vector<uint8_t> bmp(int w, int h, int bpp, const std::vector<uint8_t>& rows,
                         const std::vector<uint8_t>& table) {
  std::vector<uint8_t> f = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  // 54 is the 14-byte file header plus the 40-byte info header; the pixels start after those and
  // the table.
  put32(uint32_t(54 + table.size() + rows.size()));
  put32(0);
  put32(uint32_t(54 + table.size()));
  put32(40);
  put32(uint32_t(w));
  // A negative height marks the rows as top-down.
  put32(uint32_t(-h));
  put16(1);
  put16(bpp);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  // Zero colours used means the full 256-entry table at 8 bpp.
  put32(0);
  put32(0);
  f.insert(f.end(), table.begin(), table.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

}  // namespace

class KvtencTool : public GfxTest {};

TEST_F(KvtencTool, WritesPicturesTheLoadersRead) {
  std::mt19937 rng(4);
  const int w = 6, h = 4;  // rows of 18 bytes, padded to 20
  // `rows` carries the file's padding; `packed` is the same picture without it, for comparing with
  // packed_of.
  std::vector<uint8_t> rows, packed;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w * 3; ++i) {
      // Two pixels at a time share a level (0, 60 or 120), give or take one random bit.
      uint8_t v = uint8_t((i / 6) * 60 + (rng() % 2));
      rows.push_back(v);
      packed.push_back(v);
    }
    rows.insert(rows.end(), {0, 0});
  }
  write("in.bmp", bmp(w, h, 24, rows, {}));
  run_tool({tmp.path() + "/in.bmp", tmp.path() + "/out.kvt"});
  page* p = kvt_load("out.kvt");
  EXPECT_EQ(packed_of(p), packed);
  run_tool({"--key", "k1", "--literal", tmp.path() + "/in.bmp", tmp.path() + "/s.kvt"});
  // The loader needs the key the tool was given, set before the load.
  xor_key_from_string("k1");
  EXPECT_EQ(packed_of(kvt_load("s.kvt")), packed);
  // A difference picture against itself is all pure red and names its base.
  run_tool({"--diff", tmp.path() + "/in.bmp", "--base-name", "out.kvt", tmp.path() + "/in.bmp",
            tmp.path() + "/d.kvt"});
  page* d = kvt_load("d.kvt");
  EXPECT_EQ(kvt_base_name_get(), "out.kvt");
  EXPECT_EQ(px(d, 3, 2)[2], 255);
  EXPECT_EQ(px(d, 3, 2)[0], 0);
  // 8-bit input to KV8.
  std::vector<uint8_t> table;
  for (int i = 0; i < 256; ++i)
    table.insert(table.end(), {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 0});
  std::vector<uint8_t> rows8, packed8;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Indices are unique (y stays below 9) and reach 5 * 9 + 3 = 48, so swapped rows or columns
      // would show.
      rows8.push_back(uint8_t(x * 9 + y));
      packed8.push_back(uint8_t(x * 9 + y));
    }
    rows8.insert(rows8.end(), {0, 0});
  }
  write("in8.bmp", bmp(w, h, 8, rows8, table));
  run_tool({"--kv8", tmp.path() + "/in8.bmp", tmp.path() + "/out.kv8"});
  page* q = kv8_load("out.kv8");
  EXPECT_EQ(packed_of(q), packed8);
  // Table entries are blue, green, red, reserved: entry 10 is {10, 5, 245, 0}.
  EXPECT_EQ(q->palette[10].green, 5);
}

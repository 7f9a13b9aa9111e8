// Glyph-cache files: names, the byte layout, growth, where caches are found and written, and
// damaged files of every kind.
#include <filesystem>
#include <fstream>
#include <memory>

#include "fixtures/arc_build.h"
#include "host/encoding.h"
#include "platform/reset.h"
#include "text_fixture.h"
#include "vm/builtin.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/thread_testing.h"

namespace texttest {
namespace {

namespace fs = std::filesystem;

struct Glyph {
  uint32_t code;
  uint8_t advance;
  int32_t offset;
};

void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A cache file laid out by hand from the format's table: face at 0, cell_w4 at 260, cell_h4 at
// 264, advances at 268, offsets at 65,804, capacity at 327,948, used at 327,952, pointer at
// 327,956, data from 327,960.
std::vector<uint8_t> cache_file(std::string_view face, int32_t w4, int32_t h4,
                                const std::vector<Glyph>& glyphs, const std::vector<uint8_t>& data,
                                int32_t used) {
  std::vector<uint8_t> b(327960, 0);
  std::memcpy(b.data(), face.data(), std::min<size_t>(face.size(), 260));
  put32(&b, 260, uint32_t(w4));
  put32(&b, 264, uint32_t(h4));
  for (const auto& g : glyphs) {
    b[268 + g.code] = g.advance;
    put32(&b, 65804 + 4 * size_t(g.code), uint32_t(g.offset));
  }
  put32(&b, 327948, 0x12345);
  put32(&b, 327952, uint32_t(used));
  put32(&b, 327956, 0xDEADBEEF);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Data holding glyphs of `rows` rows: 4 unused bytes, then each glyph's bytes (its code's low
// byte + its row).
std::vector<uint8_t> glyph_data(const std::vector<Glyph>& glyphs, int rows) {
  std::vector<uint8_t> d(4, 0);
  for (const auto& g : glyphs) {
    if (size_t(g.offset) + g.advance * size_t(rows) > d.size())
      d.resize(g.offset + g.advance * size_t(rows), 0);
    for (int r = 0; r < rows; ++r)
      for (int x = 0; x < g.advance; ++x) d[g.offset + r * g.advance + x] = uint8_t(g.code + r + x);
  }
  return d;
}

class GlyphCacheTest : public TextTest {
 protected:
  std::string user_file(const std::string& sjis_name) {
    return user_root + "/savedata/" + host::sjis_to_utf8(sjis_name);
  }
  void make_savedata() { fs::create_directories(user_root + "/savedata"); }
  void write_user(const std::string& sjis_name, const std::vector<uint8_t>& bytes) {
    make_savedata();
    std::ofstream(user_file(sjis_name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static std::vector<uint8_t> read(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void expect_empty(std::string_view face, int32_t w4, int32_t h4, const std::string& why) {
    const glyph_cache& c = glyph_cache_loaded();
    EXPECT_EQ(std::string_view(c.header.face), face) << why;
    EXPECT_EQ(c.header.cell_w4, w4) << why;
    EXPECT_EQ(c.header.cell_h4, h4) << why;
    EXPECT_EQ(c.header.used, 4) << why;
    EXPECT_EQ(c.header.capacity, 0x80000) << why;
    for (int i = 0; i < GLYPH_CACHE_CODES; ++i)
      if (c.header.offset[i] != 0 || c.header.advance[i] != 0) {
        ADD_FAILURE() << why << ": code " << i << " kept";
        break;
      }
  }
};

TEST_F(GlyphCacheTest, FileNamesCarryTheFaceAndTheCellSizes) {
  struct Case {
    const char* smart;
    std::string face;
    int32_t w4, h4;
    std::string name;
  };
  const Case cases[] = {
      {"0", "ＭＳ ゴシック", 40, 80, "fc_ＭＳ ゴシック_040x080.fcd"},
      {"1", "ＭＳ ゴシック", 40, 80, "fca_ＭＳ ゴシック_040x080.fcd"},
      {"0", "a\\b/c:d", 4, 8, "fc_a_b_c_d_004x008.fcd"},  // no face names a file elsewhere
      {"0", "ソ表", 4, 8, "fc_ソ表_004x008.fcd"},         // trail bytes 0x5C stay
      {"0", "x", 4000, 4000, "fc_x_4000x4000.fcd"},
      {"0", "x", -4, -8, "fc_x_-04x-08.fcd"},
  };
  for (const auto& c : cases) {
    env(std::string("FONTCACHESMART ") + c.smart + "\n");
    EXPECT_EQ(glyph_cache_file_name(c.face, c.w4, c.h4), c.name);
  }
}

TEST_F(GlyphCacheTest, RoundTripIsTheFormatByteForByte) {
  make_savedata();
  font_cache_load("ＭＳ ゴシック", 20, 10);  // no file yet: an empty cache
  expect_empty("ＭＳ ゴシック", 40, 80, "fresh");
  std::vector<uint8_t> a(3 * 20), b(2 * 20);
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(i);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(200 + i);
  glyph_cache_store(0xA082, 3, a.data(), 3);  // "あ": lead 0x82, trail 0xA0
  glyph_cache_store('a', 2, b.data(), 2);
  EXPECT_EQ(glyph_cache_loaded().header.offset[0xA082],
            4);  // the first glyph follows the 4 unused bytes
  EXPECT_EQ(glyph_cache_loaded().header.offset['a'], 64);
  EXPECT_EQ(glyph_cache_loaded().dirty, 1);

  // Loading the same face and size writes the dirty cache and reads it back.
  font_cache_load("ＭＳ ゴシック", 20, 10);
  std::vector<uint8_t> data(4, 0);
  data.insert(data.end(), a.begin(), a.end());
  data.insert(data.end(), b.begin(), b.end());
  auto expected = cache_file("ＭＳ ゴシック", 40, 80, {{0xA082, 3, 4}, {'a', 2, 64}}, data, 104);
  put32(&expected, 327948, 0x80000);  // the capacity as it was in memory
  put32(&expected, 327956, 0);        // our own caches write no address
  EXPECT_EQ(read(user_file("fc_ＭＳ ゴシック_040x080.fcd")), expected);

  const glyph_cache& c = glyph_cache_loaded();
  EXPECT_EQ(c.dirty, 0);
  EXPECT_EQ(c.header.used, 104);
  EXPECT_EQ(c.header.capacity, 104 + 0x80000);
  ASSERT_TRUE(glyph_cache_has(c, 0xA082));
  std::vector<uint8_t> out(3 * 20);
  glyph_cache_fetch(0xA082, out.data(), 3);
  EXPECT_EQ(out, a);
  EXPECT_FALSE(glyph_cache_has(c, 'b'));
}

TEST_F(GlyphCacheTest, DataBlockGrowsInStepsAndKeepsItsGlyphs) {
  font_cache_load("Face", 20, 10);
  std::vector<uint8_t> rows(255 * 20, 7);
  int stored = 0;
  while (glyph_cache_loaded().header.capacity == 0x80000) {
    rows[0] = uint8_t(stored);
    glyph_cache_store(uint32_t(0x100 + stored), 255, rows.data(), 255);
    ++stored;
  }
  const glyph_cache& c = glyph_cache_loaded();
  EXPECT_EQ(c.header.capacity, 0x100000);
  // It grows once a glyph, counted with four times its rows, comes within 16 bytes of the end.
  EXPECT_GE(int64_t{255} * 80 + (c.header.used - 255 * 20) + 16, 0x80000);
  for (int i = 0; i < stored; ++i) {
    std::vector<uint8_t> out(255 * 20);
    glyph_cache_fetch(uint32_t(0x100 + i), out.data(), 255);
    EXPECT_EQ(out[0], uint8_t(i));
    EXPECT_EQ(out.back(), 7);
  }
  // Widths of 0 and past a byte are not kept.
  glyph_cache_store(0x41, 0, rows.data(), 255);
  glyph_cache_store(0x42, 256, rows.data(), 255);
  EXPECT_FALSE(glyph_cache_has(c, 0x41));
  EXPECT_FALSE(glyph_cache_has(c, 0x42));
}

TEST_F(GlyphCacheTest, DamagedFilesGiveAnEmptyCacheForTheFaceAskedFor) {
  const int rows = 20;
  const std::vector<Glyph> one = {{0xA082, 3, 4}};
  auto good_data = glyph_data(one, rows);
  auto good = cache_file("Face", 40, 80, one, good_data, int32_t(good_data.size()));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto with_used = [&](int32_t used) { return cache_file("Face", 40, 80, one, good_data, used); };
  std::vector<Case> cases = {
      {"empty file", {}},
      {"100 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"a header cut by one byte", std::vector<uint8_t>(good.begin(), good.begin() + 327959)},
      {"a header without its data", std::vector<uint8_t>(good.begin(), good.begin() + 327960)},
      {"data cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"used below the 4 unused bytes", with_used(3)},
      {"used negative", with_used(-1)},
      {"used huge", with_used(INT32_MAX)},
      {"another face", cache_file("Other", 40, 80, one, good_data, int32_t(good_data.size()))},
      {"another width", cache_file("Face", 44, 80, one, good_data, int32_t(good_data.size()))},
      {"another height", cache_file("Face", 40, 84, one, good_data, int32_t(good_data.size()))},
      {"a face without its terminator",
       cache_file(std::string(260, 'F'), 40, 80, one, good_data, int32_t(good_data.size()))},
  };
  for (const auto& c : cases) {
    text_reset_all();
    write_user("fc_Face_040x080.fcd", c.bytes);
    font_cache_load("Face", 20, 10);
    expect_empty("Face", 40, 80, c.name);
  }
  // The good file loads.
  write_user("fc_Face_040x080.fcd", good);
  font_cache_load("Face", 20, 10);
  EXPECT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0xA082));
}

TEST_F(GlyphCacheTest, FaceWithoutItsTerminatorIsReadAsItsFieldLessOneByte) {
  // 260 face bytes and no NUL: the face is the first 259, and that is what the request holds
  // once it is cut to the field (no file system takes a name that long, so the file is read as is).
  auto data = glyph_data({{0x41, 2, 4}}, 20);
  auto bytes =
      cache_file(std::string(260, 'F'), 40, 80, {{0x41, 2, 4}}, data, int32_t(data.size()));
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  auto c = std::make_unique<glyph_cache>();
  EXPECT_TRUE(glyph_cache_read(f, int64_t(bytes.size()), std::string(300, 'F'), 40, 80, c.get()));
  EXPECT_EQ(std::string_view(c->header.face), std::string(259, 'F'));
  EXPECT_TRUE(glyph_cache_has(*c, 0x41));
  std::rewind(f);
  EXPECT_FALSE(glyph_cache_read(f, int64_t(bytes.size()), std::string(258, 'F'), 40, 80, c.get()));
  std::fclose(f);
  glyph_cache_free(c.get());
}

TEST_F(GlyphCacheTest, GlyphsOutsideTheDataAreDroppedAndTheRestKept) {
  const int rows = 20;
  // Data of 4 + 60 + 40 + 60 bytes; "used" covers it all.
  std::vector<Glyph> valid = {
      {0x41, 3, 4}, {0x42, 2, 64}, {0x43, 3, 104}};  // the last ends exactly at used
  auto data = glyph_data(valid, rows);
  int32_t used = int32_t(data.size());
  ASSERT_EQ(used, 164);
  std::vector<Glyph> glyphs = valid;
  glyphs.push_back({0x44, 3, used});          // starts at the end
  glyphs.push_back({0x45, 3, used - 59});     // one byte past the end
  glyphs.push_back({0x46, 3, 2});             // inside the unused bytes
  glyphs.push_back({0x47, 3, -100});          // before the block
  glyphs.push_back({0x48, 255, 0x7FFFFFF0});  // the sum would overflow 32 bits
  glyphs.push_back({0x49, 0, 4});             // an offset with no width
  glyphs.push_back({0x4A, 5, 0});             // a width with no offset
  write_user("fc_Face_040x080.fcd", cache_file("Face", 40, 80, glyphs, data, used));
  font_cache_load("Face", 20, 10);
  const glyph_cache& c = glyph_cache_loaded();
  EXPECT_EQ(c.header.used, used);
  for (const auto& g : valid) {
    ASSERT_TRUE(glyph_cache_has(c, g.code)) << g.code;
    std::vector<uint8_t> out(size_t(g.advance) * rows);
    glyph_cache_fetch(g.code, out.data(), g.advance);
    EXPECT_EQ(out.back(), uint8_t(g.code + rows - 1 + g.advance - 1));
  }
  for (uint32_t code = 0x44; code <= 0x4A; ++code) {
    EXPECT_FALSE(glyph_cache_has(c, code)) << code;
    EXPECT_EQ(c.header.offset[code], 0) << code;
    EXPECT_EQ(c.header.advance[code], 0) << code;
  }
}

TEST_F(GlyphCacheTest, DataSourcesComeFirstAndTheSaveGoesToTheUserRoot) {
  auto src_data = glyph_data({{0x41, 2, 4}}, 20);
  auto shipped = cache_file("Gothic", 40, 80, {{0x41, 2, 4}}, src_data, int32_t(src_data.size()));
  dir.write("data/fc_Gothic_040x080.fcd", std::string(shipped.begin(), shipped.end()));
  auto own_data = glyph_data({{0x42, 2, 4}}, 20);
  write_user("fc_Gothic_040x080.fcd",
             cache_file("Gothic", 40, 80, {{0x42, 2, 4}}, own_data, int32_t(own_data.size())));
  ASSERT_EQ(src_register("data", 0), 0);
  font_cache_load("Gothic", 20, 10);
  EXPECT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0x41));
  EXPECT_FALSE(glyph_cache_has(glyph_cache_loaded(), 0x42));
  // A glyph added to a shipped cache is written under the user-data root; the shipped file stays.
  std::vector<uint8_t> rows(3 * 20, 9);
  glyph_cache_store(0x43, 3, rows.data(), 3);
  font_cache_save();
  EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');
  EXPECT_EQ(read(dir.path() + "/data/fc_Gothic_040x080.fcd"), shipped);
  platform_reset_all();
  font_cache_load("Gothic", 20, 10);
  EXPECT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0x41));
  EXPECT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0x43));
}

TEST_F(GlyphCacheTest, CacheShippedInsideAnArchiveIsReadAsItsMemberAlone) {
  auto data = glyph_data({{0x41, 2, 4}}, 20);
  auto good = cache_file("Gothic", 40, 80, {{0x41, 2, 4}}, data, int32_t(data.size()));
  // The same cache claiming 1000 more bytes than the member holds: the next member's bytes are
  // there in the archive, but are not its own.
  auto greedy = cache_file("Gothic", 40, 80, {{0x41, 2, 4}}, data, int32_t(data.size()) + 1000);
  for (int version : {1, 2, 3}) {
    for (bool honest : {true, false}) {
      text_reset_all();
      platform_reset_all();
      src_base_folder_set(dir.path().c_str());
      std::vector<uint8_t> arc;
      std::string error;
      ASSERT_TRUE(arc_build_bytes({{"fc_Gothic_040x080.fcd", honest ? good : greedy},
                                   {"zz_next.bin", std::vector<uint8_t>(5000, 0xEE)}},
                                  version, arc_damage::none, &arc, &error))
          << error;
      dir.write("data.arc", std::string(arc.begin(), arc.end()));
      ASSERT_GE(src_register("data", 0), 1);
      font_cache_load("Gothic", 20, 10);
      std::string why = "version " + std::to_string(version) + (honest ? " honest" : " greedy");
      if (honest) {
        ASSERT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0x41)) << why;
        std::vector<uint8_t> out(40);
        glyph_cache_fetch(0x41, out.data(), 2);
        EXPECT_EQ(out[0], 0x41) << why;
      } else {
        expect_empty("Gothic", 40, 80, why);
      }
    }
  }
}

TEST_F(GlyphCacheTest, NothingIsWrittenWhileSavingIsDisabledButLoadingWorks) {
  env("LOADSAVEDISABLE 1\n");
  auto data = glyph_data({{0x41, 2, 4}}, 20);
  auto file = cache_file("Face", 40, 80, {{0x41, 2, 4}}, data, int32_t(data.size()));
  write_user("fc_Face_040x080.fcd", file);
  font_cache_load("Face", 20, 10);
  EXPECT_TRUE(glyph_cache_has(glyph_cache_loaded(), 0x41));
  std::vector<uint8_t> rows(40, 1);
  glyph_cache_store(0x42, 2, rows.data(), 2);
  font_cache_save();
  EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');
  EXPECT_EQ(read(user_file("fc_Face_040x080.fcd")), file);
}

TEST_F(GlyphCacheTest, SaveThatCannotBeWrittenStillFreesTheCache) {
  font_cache_load("Face", 20, 10);  // no savedata folder under the root
  std::vector<uint8_t> rows(40, 1);
  glyph_cache_store(0x42, 2, rows.data(), 2);
  font_cache_save();
  EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');
  EXPECT_EQ(glyph_cache_loaded().data, nullptr);
  EXPECT_FALSE(fs::exists(user_root));
}

TEST_F(GlyphCacheTest, SaveReplacesTheOldFileWhole) {
  write_user("fc_Face_040x080.fcd", std::vector<uint8_t>(10, 'x'));  // damaged: read as missing
  font_cache_load("Face", 20, 10);
  std::vector<uint8_t> rows(40, 1);
  glyph_cache_store(0x42, 2, rows.data(), 2);
  font_cache_save();
  EXPECT_EQ(read(user_file("fc_Face_040x080.fcd")).size(), size_t(327960 + 44));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(user_root + "/savedata"))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"fc_Face_040x080.fcd"});  // no temporary file left
  // A clean cache is not written again.
  fs::remove(user_file("fc_Face_040x080.fcd"));
  font_cache_load("Face", 20, 10);
  font_cache_save();
  EXPECT_FALSE(fs::exists(user_file("fc_Face_040x080.fcd")));
}

TEST_F(GlyphCacheTest, EmptyFaceSavesThePreviousCacheAndLoadsNone) {
  make_savedata();
  font_cache_load("Face", 20, 10);
  std::vector<uint8_t> rows(40, 1);
  glyph_cache_store(0x42, 2, rows.data(), 2);
  font_cache_load("", 20, 10);
  EXPECT_EQ(glyph_cache_loaded().header.face[0], '\0');
  EXPECT_TRUE(fs::exists(user_file("fc_Face_040x080.fcd")));
}

TEST_F(GlyphCacheTest, CacheMatchNeedsTheOversampledCellsOfTheFace) {
  font_cache_load("ＭＳ ゴシック", 20, 10);
  struct Case {
    int mode, size, width;
    const char* face;
    int match;
  };
  const Case cases[] = {
      {1, 20, 10, "ＭＳ ゴシック", 1}, {2, 20, 10, "ＭＳ ゴシック", 1},
      {0, 20, 10, "ＭＳ ゴシック", 0}, {1, 21, 10, "ＭＳ ゴシック", 0},
      {1, 20, 11, "ＭＳ ゴシック", 0}, {1, 20, 10, "ＭＳ 明朝", 0},
      {0, 80, 40, "ＭＳ ゴシック", 0},  // plain at the cache's own cells: its glyphs are 4x smaller
  };
  for (const auto& c : cases) {
    text_render_mode_set(c.mode);
    font_record r = record(c.size, c.width);
    font_record_set_face(&r, c.face);
    EXPECT_EQ(font_record_cache_match(r), c.match)
        << c.mode << " " << c.size << " " << c.width << " " << c.face;
  }
}

TEST_F(GlyphCacheTest, BuiltinLoadsTheFaceAndSizeItIsGiven) {
  // The builtin is in the program's one table under its key, and reads face, height, width.
  const vm_builtin* b = vm_builtin_by_key(0x098399f2u);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->name, "bi_font_cache_load");
  vm_signature sig;
  std::string why;
  ASSERT_TRUE(vm_signature_parse(b->args, &sig, &why)) << why;
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  vm_push_int(10);         // argument 3: width
  vm_push_int(20);         // argument 2: height
  vm_push_string("Face");  // argument 1: face
  int sp = vm_frame_current()->sp;
  vm_call call(t, sp - 3, 3, 0, b, &sig);
  EXPECT_EQ(b->handler(call), 0);
  EXPECT_EQ(vm_frame_current()->sp, sp + 1);
  EXPECT_EQ(vm_top()->type, VM_INT);
  EXPECT_EQ(vm_top()->i, 0);
  expect_empty("Face", 40, 80, "builtin");
  vm_threads_reset();
}

}  // namespace
}  // namespace texttest

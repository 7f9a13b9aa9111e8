#include <png.h>

#include "fixtures/kvt_encode.h"
#include "gfx_test_util.h"
#include "host/headless/msgbox_testing.h"
#include "platform/msgbox.h"

using namespace gfxtest;

namespace {

// A small RGBA PNG (every pixel the same), written with libpng.
void write_rgba_png(const std::string& path, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                    uint8_t a) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row;
  for (int x = 0; x < w; ++x) row.insert(row.end(), {r, g, b, a});
  for (int y = 0; y < h; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

std::vector<uint8_t> solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> v;
  for (int i = 0; i < w * h; ++i) v.insert(v.end(), {b, g, r});
  return v;
}

}  // namespace

class PicCache : public GfxTest {
 protected:
  void kvt(const std::string& name, const std::vector<uint8_t>& pixels, int w, int h,
           const std::string& base = "") {
    kvt_encode_options opt;
    opt.base_name = base;
    write(name, kvt_encode_file(pixels.data(), w, h, opt));
  }
  void kv8(const std::string& name, int w, int h) {
    std::vector<uint8_t> idx(size_t(w) * h, 3);
    uint8_t pal[768] = {};
    write(name, kv8_encode_file(idx.data(), w, h, pal, true));
  }
};

TEST_F(PicCache, LookupOrderAndMemo) {
  std::string out;
  tmp.write("a.jpg", "x");
  tmp.write("a.kvt", "x");
  EXPECT_EQ(pic_find("a.png", &out), 0);
  EXPECT_EQ(out, "a.jpg");
  write_rgba_png(tmp.path() + "/b.png", 2, 2, 1, 2, 3, 4);
  tmp.write("b.bmp", "x");
  tmp.write("b.jpg", "x");
  // The extension asked for and the folder are ignored: b.png comes first.
  EXPECT_EQ(pic_find("pics\\b.jpg", &out), 0);
  EXPECT_EQ(out, "b.png");
  int probes = FolderSource::exists_calls;
  EXPECT_EQ(pic_find("B", &out), 0);  // the memo answers, whatever the case
  EXPECT_EQ(out, "b.png");
  EXPECT_EQ(FolderSource::exists_calls, probes);
  tmp.write("c.kv8", "x");
  tmp.write("c.kvt", "x");
  EXPECT_EQ(pic_find("c", &out), 0);
  EXPECT_EQ(out, "c.kvt");
  // A miss returns the base name and is probed again next time.
  EXPECT_EQ(pic_find("dir/none.png", &out), -1);
  EXPECT_EQ(out, "none");
  tmp.write("none.kv8", "x");
  EXPECT_EQ(pic_find("none", &out), 0);
  EXPECT_EQ(out, "none.kv8");
  // The companion of an RGBA picture exists only as its alpha channel.
  EXPECT_EQ(pic_find("b_", &out), 0);
  EXPECT_EQ(out, "b_.png");
  page* a = pic_load(out.c_str());
  EXPECT_TRUE(a->is_8bit);
  EXPECT_EQ(a->bits[0], 255 - 4);
  write_rgba_png(tmp.path() + "/opaque.png", 2, 2, 1, 2, 3, 255);
  EXPECT_EQ(pic_find("opaque_", &out), 0);  // an alpha channel, even if fully opaque
  EXPECT_EQ(pic_find("nothing_", &out), -1);
}

TEST_F(PicCache, BudgetZeroCachesNothing) {
  kvt("p.kvt", solid(4, 4, 1, 2, 3), 4, 4);
  pic_load("p.kvt");
  pic_load("p.kvt");
  EXPECT_EQ(pic_cache_count(), 0);
  EXPECT_EQ(pic_cache_hit_rate(), 0);
  EXPECT_EQ(FolderSource::opens["p.kvt"], 2);
}

TEST_F(PicCache, HitsCopiesAndCosts) {
  pic_cache_set_budget(1 << 20);
  kvt("p.kvt", solid(10, 10, 1, 2, 3), 10, 10);
  page* a = pic_load("p.kvt");
  page* b = pic_load("p.kvt");
  EXPECT_EQ(FolderSource::opens["p.kvt"], 1);
  EXPECT_EQ(pic_cache_hit_rate(), 50);
  EXPECT_EQ(pic_cache_count(), 1);
  EXPECT_EQ(pic_cache_total(), 32u * 10 + 628);
  EXPECT_EQ(a->keep, 0);
  EXPECT_EQ(b->keep, 0);
  // Drawing on a loaded page leaves the cached picture clean.
  b->bits[0] = 99;
  page* c = pic_load("p.kvt");
  EXPECT_EQ(c->bits[0], 1);
  kv8("q.kv8", 10, 10);
  pic_load("q.kv8");
  EXPECT_EQ(pic_cache_total(), 32u * 10 + 628 + 12 * 10 + 1652);
  // Two files with one base name share an entry: the first decoded answers for both.
  std::string out;
  tmp.write("p.png", "x");
  EXPECT_EQ(pic_find("p.png", &out), 0);
  EXPECT_EQ(out, "p.kvt");
  page* d = pic_load("p.bmp");
  EXPECT_FALSE(d->is_8bit);
  EXPECT_EQ(d->bits[0], 1);
  // Kept copies survive an engine reset.
  page_free_unkept();
  EXPECT_EQ(pic_cache_count(), 2);
  EXPECT_EQ(page_count(), 2);
  EXPECT_EQ(pic_load("q.kv8")->bits[0], 3);
}

TEST_F(PicCache, EvictionAtTheBudget) {
  const uint32_t cost = 32 * 10 + 628;
  pic_cache_set_budget(2 * cost + 10);
  kvt("a.kvt", solid(10, 10, 1, 1, 1), 10, 10);
  kvt("b.kvt", solid(10, 10, 2, 2, 2), 10, 10);
  kvt("c.kvt", solid(10, 10, 3, 3, 3), 10, 10);
  pic_load("a.kvt");
  pic_load("b.kvt");
  pic_load("a.kvt");  // a is now the most recent
  pic_load("c.kvt");  // b, the least recent, goes
  EXPECT_EQ(pic_cache_count(), 2);
  EXPECT_EQ(pic_cache_total(), 2 * cost);
  FolderSource::opens.clear();
  pic_load("a.kvt");
  pic_load("c.kvt");
  EXPECT_EQ(FolderSource::opens.size(), 0u);
  pic_load("b.kvt");
  EXPECT_EQ(FolderSource::opens["b.kvt"], 1);
  // A picture larger than the whole budget is decoded, added and evicted at once.
  kvt("big.kvt", solid(40, 40, 9, 9, 9), 40, 40);
  page* big = pic_load("big.kvt");
  EXPECT_EQ(big->width, 40);
  EXPECT_EQ(big->bits[0], 9);
  EXPECT_LE(pic_cache_total(), 2 * cost + 10);
  pic_load("big.kvt");
  EXPECT_EQ(FolderSource::opens["big.kvt"], 2);
}

TEST_F(PicCache, SharedPagesAndBorrowedPagesSurviveTrimming) {
  const uint32_t cost = 32 * 10 + 628;
  pic_cache_set_budget(cost + 10);
  kvt("a.kvt", solid(10, 10, 1, 1, 1), 10, 10);
  kvt("c.kvt", solid(10, 10, 3, 3, 3), 10, 10);
  page* fresh = pic_load_shared("a.kvt");  // a miss: a fresh page, freed by its caller
  EXPECT_EQ(fresh->keep, 0);
  EXPECT_EQ(page_destroy(fresh, 0), 0);
  EXPECT_EQ(page_count(), 1);
  page* shared = pic_load_shared("a.kvt");  // a hit: the cache's own page
  EXPECT_EQ(shared->keep, 1);
  // Loading c evicts a while a is borrowed: its page stays readable until given back.
  page* c = pic_load("c.kvt");
  EXPECT_EQ(pic_cache_count(), 1);
  ASSERT_TRUE(page_alive(shared));
  EXPECT_EQ(shared->bits[0], 1);
  EXPECT_EQ(page_destroy(shared, 0), 0);
  EXPECT_FALSE(page_alive(shared));
  page_destroy(c, 0);
  EXPECT_EQ(page_count(), 1);  // only c's cached copy
}

// The give-back comes before the entry goes: the page is the cache's again and goes with its
// entry, whether trimming drops it or a lowered budget does at the next hit.
TEST_F(PicCache, ASharedPageGivenBackIsFreedWithItsEntry) {
  const uint32_t cost = 32 * 10 + 628;
  pic_cache_set_budget(cost + 10);
  kvt("a.kvt", solid(10, 10, 1, 1, 1), 10, 10);
  kvt("c.kvt", solid(10, 10, 3, 3, 3), 10, 10);
  page_destroy(pic_load("a.kvt"), 0);
  page* shared = pic_load_shared("a.kvt");
  EXPECT_EQ(page_destroy(shared, 0), 1);  // kept: the cache still holds it
  ASSERT_TRUE(page_alive(shared));
  page_destroy(pic_load("c.kvt"), 0);  // a is evicted
  EXPECT_FALSE(page_alive(shared));
  EXPECT_EQ(page_count(), 1);  // c's cached copy alone
  // A hit after the budget was lowered below the entry's cost: the caller still gets the
  // page, the entry goes, and the give-back frees the page.
  pic_cache_set_budget(cost - 1);
  page* last = pic_load_shared("c.kvt");
  EXPECT_EQ(pic_cache_count(), 0);
  ASSERT_TRUE(page_alive(last));
  EXPECT_EQ(last->bits[0], 3);
  EXPECT_EQ(page_destroy(last, 0), 0);
  EXPECT_EQ(page_count(), 0);
}

// Trimming goes while the total is above the budget: a picture that costs exactly the budget
// stays; one byte less of budget and it is evicted at once.
TEST_F(PicCache, APictureCostingTheWholeBudgetStaysCached) {
  kvt("rgb.kvt", solid(10, 10, 1, 1, 1), 10, 10);
  kv8("grey.kv8", 10, 10);
  struct Case {
    const char* file;
    uint32_t cost;
  } cases[] = {{"rgb.kvt", 32 * 10 + 628}, {"grey.kv8", 12 * 10 + 1652}};
  for (const Case& c : cases) {
    for (uint32_t budget : {c.cost, c.cost - 1}) {
      SCOPED_TRACE(::testing::Message() << c.file << " budget " << budget);
      graphics_reset_all();
      pic_cache_set_budget(budget);
      FolderSource::opens.clear();
      page_destroy(pic_load(c.file), 0);
      page_destroy(pic_load(c.file), 0);
      bool stays = budget == c.cost;
      EXPECT_EQ(pic_cache_count(), stays ? 1 : 0);
      EXPECT_EQ(pic_cache_total(), stays ? c.cost : 0u);
      EXPECT_EQ(FolderSource::opens[c.file], stays ? 1 : 2);
    }
  }
}

TEST_F(PicCache, FullColourWithoutBudgetFreesWhatItDecoded) {
  write_rgba_png(tmp.path() + "/c.png", 3, 3, 1, 2, 3, 255);
  EXPECT_EQ(pic_is_fullcolour("c.png"), 1);
  EXPECT_EQ(pic_cache_count(), 0);
  EXPECT_EQ(page_count(), 2);  // only the PNG memo's colour and alpha pages
}

TEST_F(PicCache, SharedHitsCountAsUse) {
  const uint32_t cost = 32 * 10 + 628;
  pic_cache_set_budget(2 * cost + 10);
  kvt("a.kvt", solid(10, 10, 1, 1, 1), 10, 10);
  kvt("b.kvt", solid(10, 10, 2, 2, 2), 10, 10);
  kvt("c.kvt", solid(10, 10, 3, 3, 3), 10, 10);
  pic_load("a.kvt");
  pic_load("b.kvt");
  page* a = pic_load_shared("a.kvt");  // a hit moves a to the head
  page_destroy(a, 0);
  pic_load("c.kvt");  // so b, not a, is the least recently used and goes
  FolderSource::opens.clear();
  pic_load("a.kvt");
  EXPECT_EQ(FolderSource::opens.size(), 0u);
  pic_load("b.kvt");
  EXPECT_EQ(FolderSource::opens["b.kvt"], 1);
  EXPECT_EQ(pic_cache_hit_rate(), 2 * 100 / 6);  // six loads, two of them hits
}

TEST_F(PicCache, ASharedHitEvictedByALoweredBudgetStaysLent) {
  const uint32_t cost = 32 * 10 + 628;
  pic_cache_set_budget(cost + 10);
  kvt("a.kvt", solid(10, 10, 4, 5, 6), 10, 10);
  page_destroy(pic_load("a.kvt"), 0);
  ASSERT_EQ(pic_cache_count(), 1);
  // The budget drops below the entry's cost: the hit's own trim evicts the entry it found.
  pic_cache_set_budget(cost - 1);
  page* shared = pic_load_shared("a.kvt");
  EXPECT_EQ(pic_cache_count(), 0);
  ASSERT_TRUE(page_alive(shared));
  EXPECT_EQ(shared->width, 10);
  EXPECT_EQ(shared->bits[0], 4);
  EXPECT_EQ(shared->keep, 0);  // the borrower's to give back
  page_destroy(shared, 0);     // the one way a borrower gives a shared page back
  EXPECT_FALSE(page_alive(shared));
  EXPECT_EQ(page_count(), 0);
}

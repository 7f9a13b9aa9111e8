// Shared pieces of the text tests: a fake font whose extents and ink the test chooses, the
// resets of every layer the text code touches, the environment file and a user-data root.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/page.h"
#include "graphics/sprite.h"
#include "host/fonts.h"
#include "host/headless/fonts_testing.h"
#include "host/reset.h"
#include "platform/env.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "text/font_record.h"
#include "text/glyph_cache.h"
#include "text/render.h"
#include "text/reset.h"
#include "text/text_links.h"
#include "vm/user_data.h"
#include "vm/vm_hooks.h"

namespace texttest {

// Extents: a one-byte character is the font's width (a half-width cell), a two-byte one twice
// that, unless `extent_of` says otherwise. Ink: whatever `ink` draws (nothing by default).
class TestFont : public host::FakeFont {
 public:
  using ExtentFn = std::function<int(const host::FontRequest&, std::string_view)>;
  using InkFn = std::function<void(const host::FontRequest&, std::string_view,
                                   const host::FontCanvas&, int, int)>;
  ExtentFn extent_of;
  InkFn ink;

  int extent(const host::FontRequest& request, std::string_view ch) override {
    if (extent_of) return extent_of(request, ch);
    return ch.size() > 1 ? 2 * request.width : request.width;
  }
  void draw(const host::FontRequest& request, std::string_view ch, const host::FontCanvas& c, int x,
            int y) override {
    if (ink) ink(request, ch, c, x, y);
  }
};

// Ink that fills the character's whole advance box (cx wide from x - cx / 2, the cell's height).
inline TestFont::InkFn box_ink(TestFont* font) {
  return [font](const host::FontRequest& request, std::string_view ch, const host::FontCanvas& c,
                int x, int y) {
    int cx = font->extent(request, ch);
    for (int py = y; py < y + request.height; ++py)
      for (int px = x - cx / 2; px < x - cx / 2 + cx; ++px) host::font_ink(c, px, py);
  };
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    src_base_folder_set(dir.path().c_str());
    user_root = dir.path() + "/user";
    user_data_root_set(user_root);
    page_invalidate_watch([](page* p, const page_rect* r) { invalidations().push_back({p, *r}); });
    invalidations().clear();
  }
  void TearDown() override { reset(); }

  static void reset() { engine_test_reset(); }

  // The environment file's text (Shift-JIS literals), loaded afresh.
  void env(const std::string& text) {
    // A fresh platform reads the environment file again from the test's folder.
    platform_reset_all();
    src_base_folder_set(dir.path().c_str());
    dir.write("tessel.env", text);
    env_load("tessel.env");
  }

  void use_fake() { host::fonts_use_fake(&font); }

  static font_record record(int size = 20, int width = 10) {
    font_record r = font_record_template;
    r.size = size;
    r.width = width;
    return r;
  }

  struct Invalidation {
    page* p;
    page_rect r;
  };
  static std::vector<Invalidation>& invalidations() {
    static std::vector<Invalidation> v;
    return v;
  }

  static uint8_t mask_at(const page* m, int x, int y) { return m->bits[y * m->pitch + x]; }
  static const uint8_t* pixel(const page* p, int x, int y) {
    return p->bits + y * p->pitch + 3 * x;
  }
  static uint32_t colour_at(const page* p, int x, int y) {
    const uint8_t* px = pixel(p, x, y);  // blue, green, red
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  }

  TestFont font;
  testing_support::TempDir dir;
  std::string user_root;
};

}  // namespace texttest

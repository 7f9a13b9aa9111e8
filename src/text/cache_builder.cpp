#include "text/cache_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/page.h"
#include "host/fonts.h"
#include "host/system.h"
#include "platform/env.h"
#include "platform/sysutil.h"
#include "text/glyph_cache.h"
#include "text/render.h"
#include "vm/user_data.h"

namespace {

uint16_t sjis_of(std::string_view two) { return uint16_t(uint8_t(two[0]) << 8 | uint8_t(two[1])); }

// JIS X 0208 row and cell to the Shift-JIS value.
uint16_t sjis_of_jis(int row, int cell) {
  int j1 = row + 0x20, j2 = cell + 0x20;
  int s1 = ((j1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  int s2 = (j1 & 1) ? j2 + 0x1F + (j2 + 0x1F >= 0x7F ? 1 : 0) : j2 + 0x7E;
  return uint16_t(s1 << 8 | s2);
}

// `count` kanji spread evenly over the rows first_row..last_row (the last row ends at
// last_cell): no frequency table is at hand, and every glyph missing from a cache is drawn on
// demand and added anyway.
void spread_kanji(int first_row, int last_row, int last_cell, int count,
                  std::vector<uint16_t>* out) {
  std::vector<uint16_t> all;
  for (int row = first_row; row <= last_row; ++row)
    for (int cell = 1; cell <= (row == last_row ? last_cell : 94); ++cell)
      all.push_back(sjis_of_jis(row, cell));
  const int64_t n = static_cast<int64_t>(all.size());
  for (int64_t i = 0; i < n; ++i)
    if ((i + 1) * count / n != i * count / n) out->push_back(all[size_t(i)]);
}

std::vector<uint16_t> make_chars() {
  std::vector<uint16_t> out;
  std::string_view symbols = "　、。・：？！゛々ー―～…“”（）｛｝「」『』＝＜＞％＆☆♪ｗ";
  for (size_t i = 0; i + 1 < symbols.size(); i += 2) out.push_back(sjis_of(symbols.substr(i, 2)));
  auto range = [&](std::string_view first, std::string_view last, std::string_view skipped) {
    for (int v = sjis_of(first); v <= sjis_of(last); ++v) {
      if ((v & 0xFF) == 0x7F) continue;  // not a trail byte
      bool skip = false;
      for (size_t i = 0; i + 1 < skipped.size(); i += 2)
        skip = skip || v == sjis_of(skipped.substr(i, 2));
      if (!skip) out.push_back(uint16_t(v));
    }
  };
  range("ぁ", "ん", "ぢゎゐゑ");
  range("ァ", "ヶ", "ヂヮヰヱヵ");
  out.push_back(sjis_of("〝"));
  out.push_back(sjis_of("〟"));
  spread_kanji(16, 47, 51, 1883, &out);  // JIS level 1
  spread_kanji(48, 84, 6, 146, &out);    // JIS level 2
  std::sort(out.begin(), out.end());
  return out;
}

// The builder's own glyph page: 4 x the font width by the font height, wider when a glyph needs it.
page* builder_page(page* p, int64_t width, int height) {
  width = std::clamp<int64_t>(width, 1, PAGE_MAX_SIDE);
  if (p && p->width >= width) return p;
  if (p) page_destroy(p, 1);
  return page_new_grey(static_cast<int32_t>(width), height, 1);
}

void build(const char* name_key, const char* height_key, const char* width_key,
           const char* proportional_key) {
  char face[GLYPH_CACHE_FACE_BYTES];
  env_get_string(name_key, face, sizeof face, "");
  int height = env_get_int(height_key, 0);
  int width = env_get_int(width_key, 0);
  env_get_int(proportional_key, 0);  // read, and not used
  if (face[0] == '\0' || height == 0 || width == 0) return;
  // Sizes that no style can draw would only make a file that is never read.
  if (height < 0 || width < 0 || height > TEXT_SIZE_MAX || width > TEXT_SIZE_MAX) return;
  const int32_t cell_w4 = width * 4, cell_h4 = height * 4;
  std::string path = user_data_path("savedata\\" + glyph_cache_file_name(face, cell_w4, cell_h4));
  if (FILE* f = host::open_file(path, "rb")) {
    std::fclose(f);  // it exists, whatever it holds
    return;
  }
  bool extra = sjis_contains(face, "明朝") && env_font_cache_smart() == 0;
  auto cache = std::make_unique<glyph_cache>();
  glyph_cache_start(cache.get(), face, cell_w4, cell_h4);

  host::FontRequest request;
  font_record cut{};
  font_record_set_face(&cut, face);  // the font's face field holds 31 bytes
  request.face = std::string(font_record_face(cut));
  request.height = height * 4;
  request.width = width * 4 + (height & 1 ? 2 : 0);
  request.charset = host::FONT_CHARSET_SHIFTJIS;
  request.pitch = host::FONT_PITCH_DEFAULT;
  HFONT font = host::font_create(request);
  page* gp = builder_page(nullptr, 4 * int64_t{request.width}, request.height);
  std::vector<uint8_t> glyph;
  const int rows = cell_h4 / 4;
  for (uint16_t v : fontcache_builder_chars()) {
    const char ch[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    std::string_view c(ch, 2);
    int cx = host::font_text_extent(font, c);
    int a = (cx + 3) / 4;
    // The reduction reads 4a columns around the page's centre, so the page is at least that wide.
    gp = builder_page(gp, 4 * int64_t{a} + 4, request.height);
    std::memset(gp->bits, 255, size_t(gp->pitch) * size_t(gp->height));
    const host::FontCanvas cv = {gp->bits, gp->pitch, gp->width, gp->height};
    int d = gp->width / 2;
    host::font_text_out(font, cv, d + 1, 1, c);
    if (extra) {
      host::font_text_out(font, cv, d - 1, 1, c);
      host::font_text_out(font, cv, d + 1, -1, c);
      host::font_text_out(font, cv, d - 1, -1, c);
    }
    if (a < 1 || a > 255) continue;
    // Only the a columns that are kept are reduced, into a buffer of their own.
    glyph.assign(size_t(a) * size_t(rows), 255);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < a; ++k)
        glyph[size_t(r) * a + k] =
            text_reduce_block(gp, int64_t{d} - 2 * a + 4 * k, 4 * int64_t{r});
    glyph_cache_store_in(cache.get(), uint32_t(ch[0] & 0xFF) | uint32_t(ch[1] & 0xFF) << 8, a,
                         glyph.data(), a);
  }
  dir_create_path(user_data_path("savedata").c_str());
  host::atomic_write(host::resolve_path(path), glyph_cache_file_bytes(*cache));
  glyph_cache_free(cache.get());
  page_destroy(gp, 1);
  host::font_delete(font);
}

}  // namespace

const std::vector<uint16_t>& fontcache_builder_chars() {
  static const std::vector<uint16_t> chars = make_chars();
  return chars;
}

void fontcache_build() { build("FC_NAME", "FC_HEIGHT", "FC_WIDTH", "FC_PROPORTIONAL"); }
void fontcache_build2() { build("FC_NAME2", "FC_HEIGHT2", "FC_WIDTH2", "FC_PROPORTIONAL2"); }

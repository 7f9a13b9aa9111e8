// The page builtins: pages made empty or from picture files, alpha pages, pixels, rectangles
// filled, toned, copied, swapped, blended and transformed between pages, picture sizes, the
// picture key, and the shift and zoom of the displayed view. Every page argument is checked
// first; the first failing check is reported and the builtin returns 0 without a change.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/page_builtins.h"
#include "graphics/pic_cache.h"
#include "graphics/pic_readers.h"
#include "graphics/pixel_ops.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "platform/env.h"
#include "vm/error.h"

namespace {

// Messages shared by several builtins. report() puts the name of the running builtin in front of
// them.
const char kNoPage[] = "ページが存在しません";
const char kNoSource[] = "転送元ページが存在しません";
const char kNoDest[] = "転送先ページが存在しません";
const char kShortTable[] = "配列の要素が不足しています。";
const char k24To8[] = "24Bit->8Bitのコピーです";

// Pushes the script's result and returns the handler's own status, which is 0 even after a
// reported error. Each handler leaves through here exactly once, so that one value is pushed for
// each call; a new early return must do the same.
int done(int32_t v = 0) {
  vm_push_int(v);
  return 0;
}

// "name : text", the form of every page builtin's message.
void report(const vm_call& c, const char* text) { vm_script_error("%s : %s", c.entry->name, text); }

// The page of argument k, or null after reporting `missing`.
page* page_arg(const vm_call& c, int k, const char* missing) {
  // Handle 0 finds no page, so it is reported like any unknown handle. The caller has to stop on
  // null.
  page* p = page_from_handle(c.int_arg(k));
  if (!p) report(c, missing);
  return p;
}

// Takes four arguments in a row from k as x, y, width and height. Nothing is clipped yet, so
// negative or oversized values pass through.
page_rect rect_args(const vm_call& c, int k) {
  return {c.int_arg(k), c.int_arg(k + 1), c.int_arg(k + 2), c.int_arg(k + 3)};
}

// A table argument: an int array of at least 256 elements, each limited to a byte.
bool table_arg(const vm_call& c, int k, uint8_t out[256]) {
  const vm_value& v = c.value_arg(k);
  if (v.type != VM_INT_ARRAY || !v.a || vm_array_count(v.a) < 256) return false;
  // Out-of-range entries are limited and not wrapped: -5 gives 0 and 300 gives 255. Elements after
  // the 256th are ignored, and a shorter array is refused before out is written.
  for (int i = 0; i < 256; ++i) out[i] = static_cast<uint8_t>(std::clamp(v.a->elems[i].i, 0, 255));
  return true;
}

// The same for the 32-bit entries of the outline copy.
bool table_arg32(const vm_call& c, int k, uint32_t out[256]) {
  const vm_value& v = c.value_arg(k);
  if (v.type != VM_INT_ARRAY || !v.a || vm_array_count(v.a) < 256) return false;
  // Takes the raw 32 bits of each element without limiting them, unlike table_arg.
  for (int i = 0; i < 256; ++i) out[i] = v.a->elems[i].bits;
  return true;
}

// Marks the visible part of r as changed. r is a copy, so the clipping does not reach the caller's
// rectangle, and one wholly outside the page marks nothing.
void announce(page* p, page_rect r) {
  if (!page_clip_rect(p, &r)) page_invalidate(p, &r);
}

void announce_whole(page* p) {
  page_rect r{0, 0, p->width, p->height};
  page_invalidate(p, &r);
}

// ---- Creating and releasing pages ----

page* create_checked(const vm_call& c) {
  // A size of 0 or less is reported, but a page is still made with that side raised to 1, so the
  // result is never null: 0 x 50 gives 1 x 50. The third argument picks 24-bit (not 0) or grey
  // 8-bit (0); the table makes it 1 when left out.
  int w = c.int_arg(1), h = c.int_arg(2);
  if (w <= 0 || h <= 0) report(c, "大きさが０以下のページは作成できません");
  w = std::max(w, 1);
  h = std::max(h, 1);
  return c.int_arg(3) != 0 ? page_new_rgb(w, h, 0) : page_new_grey(w, h, 0);
}

int bi_page_create(const vm_call& c) { return done(create_checked(c)->handle); }

int bi_page_create_withalfa(const vm_call& c) {
  page* p = create_checked(c);
  // The size is read from the finished page and not from the arguments, because make_page may have
  // replaced it by 1 x 1 and the alpha page has to match. Its buffer starts as zeros.
  p->alpha = page_new_grey(p->width, p->height, 0);
  p->owns_alpha = 1;
  return done(p->handle);
}

// The picture as a new page, or the message and a 1 x 1 stand-in; *found tells which.
page* load_or_stand_in(const vm_call& c, const std::string& name, bool* found) {
  std::string file;
  *found = pic_find(name.c_str(), &file) == 0;
  if (*found) {
    // A file that was found can still fail to load. The result is then a 1 x 1 page while *found
    // stays true, so the caller cannot take *found as proof of a decoded picture.
    page* p = pic_load(file.c_str());
    return p ? p : page_new_rgb(1, 1, 0);
  }
  char text[1024];
  std::snprintf(text, sizeof text, "ファイル[%.900s]が存在しません", file.c_str());
  report(c, text);
  return pic_name_is_alpha(file.c_str()) ? page_new_grey(1, 1, 0) : page_new_rgb(1, 1, 0);
}

// The companion "base_" of a picture decoded to an 8-bit page, or null (a 24-bit one is freed).
page* load_companion(const std::string& name, bool shared) {
  // For "face" this looks for "face_". With shared set, the page is on loan from the picture
  // cache, and the caller has to give it back with an unforced page_destroy.
  std::string file;
  if (pic_find((pic_base_name(name.c_str()) + "_").c_str(), &file) != 0) return nullptr;
  page* a = shared ? pic_load_shared(file.c_str()) : pic_load(file.c_str());
  if (a && !a->is_8bit) {
    // Unforced, so that a shared page only gives back its loan and stays while the cache keeps it.
    page_destroy(a, 0);
    return nullptr;
  }
  return a;
}

int bi_page_create_file(const vm_call& c) {
  bool found;
  return done(load_or_stand_in(c, std::string(c.text_arg(1)), &found)->handle);
}

int bi_page_create_file_withalfa(const vm_call& c) {
  const std::string name(c.text_arg(1));
  bool found;
  page* p = load_or_stand_in(c, name, &found);
  // Looks for a companion only when the picture's file was found. The companion is loaded
  // unshared, so the new page can own it and bi_page_release can free it later.
  if (found) {
    if (page* a = load_companion(name, false)) {
      if (a->width == p->width && a->height == p->height) {
        p->alpha = a;
        p->owns_alpha = 1;
      } else {
        page_destroy(a, 0);  // an alpha page is always of its page's size
      }
    }
  }
  return done(p->handle);
}

int bi_page_release(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  // A page that a sprite still shows is refused, so the script has to release the sprite first.
  // The check comes before the alpha page is touched, and a refused call changes nothing.
  if (sprite_page_in_use(p)) {
    report(c, "指定されたページはスプライトに参照されています\n先にスプライトを解放してください");
    return done();
  }
  // The alpha page goes first, because its pointer cannot be read once p is freed. page_alive
  // compares addresses only, so it can test the pointer without reading the page behind it.
  if (p->owns_alpha && p->alpha && page_alive(p->alpha)) page_destroy(p->alpha, 0);
  page_destroy(p, 0);
  return done();
}

int bi_page_is_exist(const vm_call& c) { return done(page_is_invalid(c.int_arg(1)) ? 0 : 1); }

int bi_page_drawmode(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  if (p->is_8bit) {
    report(c, "８ビットページは変更できません");
    return done();
  }
  // Stored as given: the sprite drawing reads any value but 1, 3 and 4 as the normal mode.
  const int mode = c.int_arg(2);
  // The view is marked as changed only when the mode really differs, so setting the same mode
  // again causes no redraw.
  if (mode != p->draw_mode) {
    p->draw_mode = mode;
    announce_whole(p);
  }
  return done();
}

int bi_page_set_antidata(const vm_call& c) {
  page* p = page_from_handle(c.int_arg(1));
  if (!p) {
    vm_script_error("set_antidata : 設定の親ページが存在しません");
    return done();
  }
  page* a = nullptr;
  // Handle 0 means no alpha page and detaches the present one. Another handle has to name an 8-bit
  // page of the same size. These checks come before the old link is touched, so a refused call
  // leaves it as it was.
  if (c.int_arg(2) != 0) {
    a = page_from_handle(c.int_arg(2));
    if (!a) {
      vm_script_error("set_antidata : αページが存在しません");
      return done();
    }
    if (!a->is_8bit) {
      report(c, "αデータのページは８ビットで無いといけません");
      return done();
    }
    if (a->width != p->width || a->height != p->height) {
      report(c, "ページの大きさをそろえる必要が有ります。");
      return done();
    }
  }
  // The page's own alpha page given again stays: releasing it first would attach a freed page.
  if (p->alpha && p->owns_alpha && p->alpha != a && page_alive(p->alpha)) page_destroy(p->alpha, 0);
  p->alpha = a;
  // A page attached here is not owned: bi_page_release will leave it alone, and the script has to
  // release it itself.
  p->owns_alpha = 0;
  return done();
}

int bi_get_alfapage(const vm_call& c) {
  int32_t h = c.int_arg(1);
  // The handle may name a sprite or a page, which works because both take their handles from one
  // counter. A sprite is replaced by its source page; one without a source gives 0, which is then
  // reported as a missing page.
  if (sprite* s = sprite_from_handle(h)) h = s->source ? s->source->handle : 0;
  page* p = page_from_handle(h);
  if (!p) {
    report(c, "指定ページが存在しません");
    return done();
  }
  // A page without an alpha page gives 0 and no message, the same value as after the reported
  // error.
  return done(p->alpha ? p->alpha->handle : 0);
}

int bi_page_len_x(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  return done(p ? p->width : 0);
}

int bi_page_len_y(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  return done(p ? p->height : 0);
}

// ---- Picture files ----

bool ext_is(const std::string& file, const char* ext) {
  size_t n = std::char_traits<char>::length(ext);
  if (file.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char ch = file[file.size() - n + i];
    // Only the file name is lowered, so ext has to be passed in lower case: ".PNG" in a name
    // matches ".png". Letters outside A to Z are compared as they are.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != ext[i]) return false;
  }
  return true;
}

// The picture's size from the cache when cached, else from its file header.
void picture_size(const std::string& file, int* w, int* h) {
  // A cached picture needs no file access. Otherwise the extension alone picks the reader, and a
  // name with none of the three known ones goes to the kvt reader.
  if (pic_cache_size(file.c_str(), w, h)) return;
  const char* f = file.c_str();
  if (ext_is(file, ".png")) {
    *w = png_width(f);
    *h = png_height(f);
  } else if (ext_is(file, ".bmp")) {
    *w = bmp_width(f);
    *h = bmp_height(f);
  } else if (ext_is(file, ".jpg")) {
    *w = jpeg_width(f);
    *h = jpeg_height(f);
  } else {
    *w = kvt_width(f);
    *h = kvt_height(f);
  }
}

// Asks until the picture is there (Retry), the process ends (Cancel), or, in release mode,
// gives up: false then.
bool find_or_ask(const vm_call& c, const std::string& name, std::string* file) {
  while (pic_find(name.c_str(), file) != 0) {
    // Tested before the message, so in silent mode a missing picture ends the loop without a
    // report. Otherwise the search runs again after each report and finds a file that has been put
    // there meanwhile.
    if (vm_error_silent_get() == 1) return false;
    char text[1024];
    std::snprintf(text, sizeof text, "ファイル[%.900s]が存在しません", file->c_str());
    report(c, text);
  }
  return true;
}

int pic_len(const vm_call& c, bool width) {
  std::string file;
  if (!find_or_ask(c, std::string(c.text_arg(1)), &file)) return done(1);
  int w = 0, h = 0;
  picture_size(file, &w, &h);
  return done(width ? w : h);
}

int bi_pic_len_x(const vm_call& c) { return pic_len(c, true); }
int bi_pic_len_y(const vm_call& c) { return pic_len(c, false); }

int bi_pic_is_exist(const vm_call& c) {
  std::string file;
  return done(pic_find(std::string(c.text_arg(1)).c_str(), &file) == 0 ? 1 : 0);
}

int bi_pic_key_set(const vm_call& c) {
  kvt_key_set(std::string(c.text_arg(1)).c_str());
  return done();
}

int bi_pic_unpack(const vm_call& c) {
  page* dst = page_arg(c, 1, kNoPage);
  if (!dst) return done();
  const std::string name(c.text_arg(2));
  std::string file;
  char text[1024];
  if (pic_find(name.c_str(), &file) != 0) {
    std::snprintf(text, sizeof text, "ファイル[%.900s]が存在しません", file.c_str());
    report(c, text);
    return done();
  }
  // Refused before anything is loaded, so no loan has to be given back on this path.
  if (dst->is_8bit && pic_is_fullcolour(file.c_str())) {
    std::snprintf(text, sizeof text, "ファイル[%.900s]を8bitページに転送しています",
                  pic_base_name(name.c_str()).c_str());
    report(c, text);
    return done();
  }
  int w = 0, h = 0;
  picture_size(file, &w, &h);
  // The target takes the picture's full size at the given position, and page_clip_copy then cuts
  // both rectangles to what the two pages really hold.
  page_rect s{0, 0, w, h}, d{c.int_arg(3), c.int_arg(4), w, h};
  page* pic = pic_load_shared(file.c_str());
  page* comp = load_companion(name, true);
  if (pic && !page_clip_copy(pic, &s, dst, &d)) {
    // An 8-bit page cannot take the blended pixels of an alpha copy: it gets the plain copy.
    if (comp && !dst->is_8bit) {
      page* kept = pic->alpha;
      // The companion is attached only for this one copy. The picture belongs to the cache and
      // others may share it, so its former alpha link has to be put back before the loan ends.
      pic->alpha = comp;
      page_alpha_copy(pic, &s, dst, &d, 0);
      pic->alpha = kept;
    } else {
      page_copy_rect(pic, &s, dst, &d);
    }
    page_invalidate(dst, &d);
  }
  // Both loans are given back without force, whether or not anything was copied. Either pointer
  // may be null here, which page_destroy accepts.
  page_destroy(comp, 0);
  page_destroy(pic, 0);
  return done();
}

// ---- Pixels and rectangles of one page ----

int bi_grp_point_get(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  int x = c.int_arg(2), y = c.int_arg(3);
  // Outside the page the answer is -1, which no colour can equal, because colours run from 0 to
  // 16777215.
  if (x < 0 || y < 0 || x >= p->width || y >= p->height) return done(-1);
  const uint8_t* px = p->bits + static_cast<ptrdiff_t>(y) * p->pitch;
  int b, g, r;
  if (p->is_8bit) {
    const page_rgbquad& q = p->palette[px[x]];
    b = q.blue, g = q.green, r = q.red;
  } else {
    b = px[3 * x], g = px[3 * x + 1], r = px[3 * x + 2];
  }
  // Red is the lowest byte, as in bi_rgb: blue 1, green 2, red 3 gives 65536 + 512 + 3 = 66051. An
  // 8-bit pixel is looked up in the palette first, so the script gets a colour and not an index.
  return done(b * 65536 + g * 256 + r);
}

int bi_grp_point_set(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  page_rect r{c.int_arg(2), c.int_arg(3), 1, 1};
  // Outside the page nothing is written and nothing is reported. The 1 x 1 rectangle is also what
  // gets marked as changed below.
  if (page_clip_rect(p, &r)) return done();
  const uint32_t colour = static_cast<uint32_t>(c.int_arg(4));
  uint8_t* px = p->bits + static_cast<ptrdiff_t>(r.y) * p->pitch;
  if (p->is_8bit) {
    // Only the low byte is kept, as a palette index, while bi_grp_point_get returns the palette's
    // colour. On a grey page, setting 128 therefore reads back as 8421504, which is 128 in all
    // three channels.
    px[r.x] = static_cast<uint8_t>(colour);
  } else {
    // Bits 16 to 23 are blue and go first, since 24-bit pixels are stored as blue, green, red.
    px[3 * r.x] = static_cast<uint8_t>(colour >> 16);
    px[3 * r.x + 1] = static_cast<uint8_t>(colour >> 8);
    px[3 * r.x + 2] = static_cast<uint8_t>(colour);
  }
  page_invalidate(p, &r);
  return done();
}

int bi_grp_boxfill(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  page_rect r = rect_args(c, 2);
  page_fill_rect(p, &r, static_cast<uint32_t>(c.int_arg(6)));
  return done();
}

int bi_grp_extboxfill(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  page_rect r = rect_args(c, 2);
  // Moves the script's level from 0..255 to 1..256: 0 gives 1, 255 gives 256 and -5 gives 1. The
  // sum is made in 64 bits, so the largest int does not overflow before it is limited.
  const int b = static_cast<int>(std::clamp<int64_t>(int64_t{c.int_arg(7)} + 1, 1, 256));
  page_blend_colour_rect(p, &r, static_cast<uint32_t>(c.int_arg(6)), b);
  return done();
}

// The three 24-bit-only tone builtins: validate, refuse 8-bit pages, apply, announce.
template <typename F>
int tone24(const vm_call& c, F&& op) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  if (p->is_8bit) {
    report(c, "256色には対応していません。");
    return done();
  }
  page_rect r = rect_args(c, 2);
  // An empty rectangle ends the call quietly, so op only ever gets one that is not empty and lies
  // wholly inside the page.
  if (page_clip_rect(p, &r)) return done();
  op(p, &r);
  page_invalidate(p, &r);
  return done();
}

int bi_grp_mulboxfill(const vm_call& c) {
  const uint32_t colour = static_cast<uint32_t>(c.int_arg(6));
  return tone24(c, [&](page* p, page_rect* r) { page_mul_colour_rect(p, r, colour); });
}

int bi_grp_overlayboxfill(const vm_call& c) {
  const uint32_t colour = static_cast<uint32_t>(c.int_arg(6));
  return tone24(c, [&](page* p, page_rect* r) { page_overlay_colour_rect(p, r, colour); });
}

int bi_grp_reverse(const vm_call& c) {
  return tone24(c, [](page* p, page_rect* r) { page_invert_rect(p, r); });
}

int bi_grp_sepia(const vm_call& c) {
  page* p = page_arg(c, 1, kNoPage);
  if (!p) return done();
  page_rect r = rect_args(c, 2);
  if (page_clip_rect(p, &r)) return done();
  // The eighth argument is optional. passed(8) goes along with its value, so the pixel code can
  // tell an argument left out from one given as 0.
  page_sepia_rect(p, &r, static_cast<uint32_t>(c.int_arg(6)), static_cast<uint32_t>(c.int_arg(7)),
                  c.passed(8), c.int_arg(8));
  page_invalidate(p, &r);
  return done();
}

// ---- Two pages ----

struct pair {
  page* src = nullptr;
  page* dst = nullptr;
};

// Source (argument s), then destination (argument d).
bool pages_arg(const vm_call& c, int s, int d, pair* out) {
  // The source is checked first and a missing one ends the check, so at most one message appears
  // even when both handles are wrong.
  out->src = page_arg(c, s, kNoSource);
  if (!out->src) return false;
  out->dst = page_arg(c, d, kNoDest);
  return out->dst != nullptr;
}

// src, sx, sy, w, h, dst [, dx = sx, dy = sy]: the clipped pair of rectangles, false when none.
bool copy_rects(const vm_call& c, const pair& p, page_rect* s, page_rect* d) {
  *s = rect_args(c, 2);
  *d = {c.passed(7) ? c.int_arg(7) : s->x, c.passed(8) ? c.int_arg(8) : s->y, 0, 0};
  return page_clip_copy(p.src, s, p.dst, d) == 0;
}

// Both alpha pages when both pages have one (each of its page's size), else false.
bool both_alpha(const pair& p) {
  auto usable = [](page* pg) {
    // The sizes are compared because callers use the rectangles clipped for the main pages on the
    // alpha pages as well; a smaller alpha page would be overrun.
    return pg->alpha && pg->alpha->width == pg->width && pg->alpha->height == pg->height;
  };
  return usable(p.src) && usable(p.dst);
}

int bi_grp_copy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  // Only 24-bit to 8-bit is refused; copying 8-bit to 24-bit goes through.
  if (!p.src->is_8bit && p.dst->is_8bit) {
    report(c, k24To8);
    return done();
  }
  page_rect s, d;
  if (!copy_rects(c, p, &s, &d)) return done();
  page_copy_rect(p.src, &s, p.dst, &d);
  // The alpha pixels follow the colours only when both pages have an alpha page. Otherwise the
  // destination's alpha stays as it was.
  if (both_alpha(p)) page_copy_rect(p.src->alpha, &s, p.dst->alpha, &d);
  page_invalidate(p.dst, &d);
  return done();
}

int bi_grp_swap(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  // A swap writes to both pages, so the depths have to be equal: each direction gets its own
  // message, where bi_grp_copy refuses only one.
  if (!p.src->is_8bit && p.dst->is_8bit) {
    report(c, k24To8);
    return done();
  }
  if (p.src->is_8bit && !p.dst->is_8bit) {
    report(c, "8Bit->24Bitのコピーです");
    return done();
  }
  page_rect s, d;
  if (!copy_rects(c, p, &s, &d)) return done();
  page_swap_rect(p.src, &s, p.dst, &d);
  if (both_alpha(p)) page_swap_rect(p.src->alpha, &s, p.dst->alpha, &d);
  page_invalidate(p.dst, &d);
  // The source was changed too, so it is marked with its own rectangle.
  page_invalidate(p.src, &s);
  return done();
}

int bi_grp_extcopy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  const bool src_alpha = p.src->alpha != nullptr;
  // An 8-bit destination is accepted only for an 8-bit source without an alpha page, which takes
  // the plain blend below. Each other mix with an 8-bit destination is refused.
  if (p.dst->is_8bit && (!p.src->is_8bit || src_alpha)) {
    report(c, "転送先に8ビットは指定できません");
    return done();
  }
  page_rect s, d;
  if (!copy_rects(c, p, &s, &d)) return done();
  const int level = c.int_arg(9);
  if (src_alpha)
    page_alpha_copy(p.src, &s, p.dst, &d, level);
  else
    page_blend_rect(p.src, &s, p.dst, &d, level);
  page_invalidate(p.dst, &d);
  return done();
}

int mul8(const vm_call& c, bool reverse) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  // Both pixel operations work on 8-bit pages only, so one check serves both builtins, which
  // differ just in the operation picked below.
  if (!p.src->is_8bit || !p.dst->is_8bit) {
    report(c, "転送元、転送先共にに8ビットしか指定できません");
    return done();
  }
  page_rect s, d;
  if (!copy_rects(c, p, &s, &d)) return done();
  if (reverse)
    page_screen_rect8(p.src, &s, p.dst, &d);
  else
    page_mul_rect8(p.src, &s, p.dst, &d);
  page_invalidate(p.dst, &d);
  return done();
}

int bi_grp_mulcopy(const vm_call& c) { return mul8(c, false); }
int bi_grp_revmulcopy(const vm_call& c) { return mul8(c, true); }

int bi_grp_alfa_tabled_copy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  // The base page is a third page, apart from source and destination. It supplies the alpha
  // levels, which the table then maps.
  page* base = page_arg(c, 9, "αのベースページが存在しません");
  if (!base) return done();
  if (!base->is_8bit) {
    report(c, "αのページが８ビットでは有りません");
    return done();
  }
  if (!p.src->is_8bit && p.dst->is_8bit) {
    report(c, k24To8);
    return done();
  }
  uint8_t table[256];
  if (!table_arg(c, 10, table)) {
    report(c, kShortTable);
    return done();
  }
  page_rect s = rect_args(c, 2), d{c.int_arg(7), c.int_arg(8), 0, 0};
  // The alpha copy writes 24-bit pixels only: an 8-bit destination is left as it is.
  if (p.dst->is_8bit || page_clip_copy(p.src, &s, p.dst, &d)) return done();
  // The mapped alpha has the source's size; where the base page does not reach, the source is
  // transparent.
  page* mapped = page_new_grey(p.src->width, p.src->height, 0);
  for (int y = 0; y < mapped->height; ++y)
    std::fill_n(mapped->bits + static_cast<ptrdiff_t>(y) * mapped->pitch, mapped->width, 255);
  page_map_table(base, mapped, table);
  page* kept = p.src->alpha;
  p.src->alpha = mapped;
  page_alpha_copy(p.src, &s, p.dst, &d, 0);
  // The link has to be put back before mapped is destroyed: page_destroy clears each alpha link to
  // the page it frees, and the source would lose its own alpha page.
  p.src->alpha = kept;
  // Forced, because the page is temporary and nothing may keep it past this call.
  page_destroy(mapped, 1);
  page_invalidate(p.dst, &d);
  return done();
}

int bi_make_alfa_table(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 2, &p)) return done();
  if (!p.src->is_8bit) {
    report(c, "転送元αのページが８ビットでは有りません");
    return done();
  }
  if (!p.dst->is_8bit) {
    report(c, "転送先αのページが８ビットでは有りません");
    return done();
  }
  uint8_t table[256];
  if (!table_arg(c, 3, table)) {
    report(c, kShortTable);
    return done();
  }
  page_map_table(p.src, p.dst, table);
  // The whole destination is marked, since this builtin takes no rectangle.
  announce_whole(p.dst);
  return done();
}

int bi_grp_modify_copy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  page_rect s = rect_args(c, 2), d = rect_args(c, 7);
  // Both rectangles are passed unclipped, since cutting one before a transform would change how
  // the two correspond. Only the area marked as changed is clipped, inside announce.
  page_rotate_zoom_copy(p.src, &s, p.dst, &d, c.float_arg(11), c.float_arg(12), c.float_arg(13));
  announce(p.dst, d);
  return done();
}

int bi_grp_modcopy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  page_rect s = rect_args(c, 2), d = rect_args(c, 7);
  page_stretch_copy(p.src, &s, p.dst, &d);
  // The same unclipped rectangles serve the alpha pages, as both_alpha has made sure that each has
  // the size of its page.
  if (both_alpha(p)) page_stretch_copy(p.src->alpha, &s, p.dst->alpha, &d);
  announce(p.dst, d);
  return done();
}

int bi_make_mosaic(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 6, &p)) return done();
  if (p.src->is_8bit || p.dst->is_8bit) {
    report(c, "8Bitには対応していません");
    return done();
  }
  // A width or height of 0 or less counts as 1, so the call still covers one pixel when the
  // position lies on both pages.
  page_rect s{c.int_arg(2), c.int_arg(3), std::max(c.int_arg(4), 1), std::max(c.int_arg(5), 1)};
  page_rect d{c.int_arg(7), c.int_arg(8), 0, 0};
  if (page_clip_copy(p.src, &s, p.dst, &d)) return done();
  page_mosaic(p.src, &s, p.dst, &d, c.int_arg(9));
  page_invalidate(p.dst, &d);
  return done();
}

int bi_fuchidori_copy(const vm_call& c) {
  pair p;
  if (!pages_arg(c, 1, 2, &p)) return done();
  page* tp = page_arg(c, 3, "αテーブルページが存在しません");
  if (!tp) return done();
  if (!tp->is_8bit) {
    report(c, "αテーブルページが８ビットでは有りません");
    return done();
  }
  if (p.src->is_8bit || p.dst->is_8bit) {
    report(c, "8bitには対応していません");
    return done();
  }
  uint32_t table[256];
  if (!table_arg32(c, 6, table)) {
    report(c, kShortTable);
    return done();
  }
  // The whole source, its top-left corner at (x, y) on the destination.
  page_rect s{0, 0, p.src->width, p.src->height}, d{c.int_arg(4), c.int_arg(5), 0, 0};
  // For a source 100 wide placed at x = -10, the clipped copy starts at source column 10, is 90
  // wide and lands at column 0.
  if (page_clip_copy(p.src, &s, p.dst, &d)) return done();
  page_fuchidori_copy(p.src, p.dst, tp, &s, &d, table);
  page_invalidate(p.dst, &d);
  return done();
}

// ---- Colours and the view ----

int32_t byte_of(int32_t v) { return std::clamp(v, 0, 255); }

int bi_rgb(const vm_call& c) {
  // Red is the lowest byte: rgb(1, 2, 3) gives 1 + 512 + 196608 = 197121. Each part is limited to
  // 0..255 first, so one channel cannot spill into the next.
  return done(byte_of(c.int_arg(1)) + byte_of(c.int_arg(2)) * 256 + byte_of(c.int_arg(3)) * 65536);
}

int bi_rgba(const vm_call& c) {
  // Built in unsigned arithmetic, because a fourth part of 128 or more reaches the sign bit. The
  // script then sees a negative number: rgba(255, 255, 255, 255) gives -1.
  const uint32_t v = static_cast<uint32_t>(byte_of(c.int_arg(1))) +
                     static_cast<uint32_t>(byte_of(c.int_arg(2))) * 256u +
                     static_cast<uint32_t>(byte_of(c.int_arg(3))) * 65536u +
                     static_cast<uint32_t>(byte_of(c.int_arg(4))) * 16777216u;
  return done(static_cast<int32_t>(v));
}

int bi_screen_shift(const vm_call& c) {
  screen_set_shift(c.int_arg(1), c.int_arg(2));
  return done();
}

int bi_screen_zoom(const vm_call& c) {
  // Per mille, even: 1000 is the unscaled view. The picture is zoomed about the screen's centre.
  const double z = static_cast<double>(c.float_arg(1)) * 1000.0;
  // Clearing the lowest bit rounds to an even number: 1001 becomes 1000. The limits keep the
  // conversion to an integer in range for very large zooms, and 64 bits hold the products below.
  const int64_t f = static_cast<int64_t>(std::clamp(z, -1e9, 1e9)) & ~int64_t{1};
  const int64_t cw = env_client_width(), ch = env_client_height();
  // Half of the size difference goes to each side. With a width of 800 and a zoom of 1.5, f is
  // 1500 and the offset is (800 - 1200) / 2 = -200; at 1000 it is 0.
  const int32_t ox = static_cast<int32_t>((cw - cw * f / 1000) / 2);
  const int32_t oy = static_cast<int32_t>((ch - ch * f / 1000) / 2);
  const double scale = static_cast<double>(f) / 1000.0;
  screen_set_view(ox, oy, static_cast<int32_t>(cw), static_cast<int32_t>(ch), scale, scale);
  return done();
}

// In a signature, i is an int, s a text, f a float and v an array; what follows the bar may be
// left out, and =1 gives a default. Handlers count arguments from 1, so a changed signature also
// needs the indexes in its handler changed.
constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"page_create", 0x83d81f59, VM_BUILTIN_REGULAR, "ii|i=1", bi_page_create},
    {"page_create_withalfa", 0xf94b3586, VM_BUILTIN_REGULAR, "ii|i=1", bi_page_create_withalfa},
    {"page_create_file", 0xdad96289, VM_BUILTIN_REGULAR, "s", bi_page_create_file},
    {"page_create_file_withalfa", 0x57efa275, VM_BUILTIN_REGULAR, "s",
     bi_page_create_file_withalfa},
    {"page_release", 0xc50dfd06, VM_BUILTIN_REGULAR, "i", bi_page_release},
    {"page_is_exist", 0x8d84b83f, VM_BUILTIN_REGULAR, "i", bi_page_is_exist},
    {"page_drawmode", 0x5e4e3063, VM_BUILTIN_REGULAR, "ii", bi_page_drawmode},
    {"page_set_antidata", 0xf9705332, VM_BUILTIN_REGULAR, "ii", bi_page_set_antidata},
    {"get_alfapage", 0x70612db5, VM_BUILTIN_REGULAR, "i", bi_get_alfapage},
    {"page_len_x", 0xf8fd08f6, VM_BUILTIN_REGULAR, "i", bi_page_len_x},
    {"page_len_y", 0x65f2e980, VM_BUILTIN_REGULAR, "i", bi_page_len_y},
    {"pic_len_x", 0x539b07bc, VM_BUILTIN_REGULAR, "s", bi_pic_len_x},
    {"pic_len_y", 0xce94e6ca, VM_BUILTIN_REGULAR, "s", bi_pic_len_y},
    {"pic_is_exist", 0xd3c06820, VM_BUILTIN_REGULAR, "s", bi_pic_is_exist},
    {"pic_key_set", 0x7a7b6ed4, VM_BUILTIN_REGULAR, "s", bi_pic_key_set},
    {"pic_unpack", 0x5eb974f7, VM_BUILTIN_REGULAR, "is|ii", bi_pic_unpack},
    {"grp_point_get", 0x4c310b4b, VM_BUILTIN_REGULAR, "iii", bi_grp_point_get},
    {"grp_point_set", 0x7e277952, VM_BUILTIN_REGULAR, "iiii", bi_grp_point_set},
    {"grp_boxfill", 0xd01be374, VM_BUILTIN_REGULAR, "iiiiii", bi_grp_boxfill},
    {"grp_extboxfill", 0xfddf6c40, VM_BUILTIN_REGULAR, "iiiiiii", bi_grp_extboxfill},
    {"grp_mulboxfill", 0x61bae53c, VM_BUILTIN_REGULAR, "iiiiii", bi_grp_mulboxfill},
    {"grp_overlayboxfill", 0x89b59d02, VM_BUILTIN_REGULAR, "iiiiii", bi_grp_overlayboxfill},
    {"grp_reverse", 0x053fac99, VM_BUILTIN_REGULAR, "iiiii", bi_grp_reverse},
    {"grp_sepia", 0xfd128a61, VM_BUILTIN_REGULAR, "iiiiiii|i", bi_grp_sepia},
    {"grp_copy", 0x56bbba3a, VM_BUILTIN_REGULAR, "iiiiii|ii", bi_grp_copy},
    {"grp_swap", 0x87113971, VM_BUILTIN_REGULAR, "iiiiii|ii", bi_grp_swap},
    {"grp_extcopy", 0x30636d6e, VM_BUILTIN_REGULAR, "iiiiii|iii", bi_grp_extcopy},
    {"grp_mulcopy", 0xa361d9f7, VM_BUILTIN_REGULAR, "iiiiii|ii", bi_grp_mulcopy},
    {"grp_revmulcopy", 0x4697d2dd, VM_BUILTIN_REGULAR, "iiiiii|ii", bi_grp_revmulcopy},
    {"grp_alfa_tabled_copy", 0xe5e4e2ff, VM_BUILTIN_REGULAR, "iiiiiiiiiv", bi_grp_alfa_tabled_copy},
    {"make_alfa_table", 0x3cad3884, VM_BUILTIN_REGULAR, "iiv", bi_make_alfa_table},
    {"grp_modify_copy", 0xac796720, VM_BUILTIN_REGULAR, "iiiiiiiiiifff", bi_grp_modify_copy},
    {"grp_modcopy", 0xda675785, VM_BUILTIN_REGULAR, "iiiiiiiiii", bi_grp_modcopy},
    {"make_mosaic", 0x9ac11f47, VM_BUILTIN_REGULAR, "iiiiiiiii", bi_make_mosaic},
    {"fuchidori_copy", 0x4afc5c07, VM_BUILTIN_REGULAR, "iiiiiv", bi_fuchidori_copy},
    {"rgb", 0x924ee3eb, VM_BUILTIN_REGULAR, "iii", bi_rgb},
    {"rgba", 0x54ef8174, VM_BUILTIN_REGULAR, "iiii", bi_rgba},
    {"bi_screen_shift", 0x171aee22, VM_BUILTIN_REGULAR, "ii", bi_screen_shift},
    {"bi_screen_zoom", 0x4fa8483f, VM_BUILTIN_REGULAR, "f", bi_screen_zoom},
};

}  // namespace

// The span points at a constant table that lives as long as the program, so the caller may keep it
// and has nothing to free.
std::span<const vm_builtin> graphics_lib_pages() { return kTable; }

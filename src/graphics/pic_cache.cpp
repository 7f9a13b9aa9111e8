#include "graphics/pic_cache.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <utility>
#include <vector>

#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "host/encoding.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/sources.h"
#include "vm/error.h"

namespace {

struct pic_cache_entry {
  std::string name;       // base name as first asked for
  std::string extension;  // with its dot
  std::string key;        // folded base name
  uint32_t cost;
  page* page_;
};

// The cache's state, in one record.
struct pic_cache_state {
  // Head (front) is the most recently used.
  std::list<pic_cache_entry> entries;
  uint32_t budget = 0;
  uint64_t total = 0;
  uint32_t hits = 0, loads = 0;
  bool memo_valid = false;
  std::string memo_key;    // folded last probed base name
  std::string memo_found;  // the file that probe found
  int diff_depth = 0;
  uint32_t generation = 0;  // page_generation() when the entries' pages were known to exist
};
pic_cache_state C;

// When every page was freed at once (exit, tests), the entries' pages are gone: forget them.
void check_generation() {
  if (C.generation == page_generation()) return;
  C.generation = page_generation();
  C.entries.clear();
  C.total = 0;
}

std::string fold(const std::string& s) { return sjis_lower(s); }

void split(const char* name, std::string* base, std::string* ext) {
  std::string s(name);
  size_t start = 0, dot = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (host::sjis_lead(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      start = i + 1;
      dot = std::string::npos;
    } else if (c == '.')
      dot = i;
  }
  if (dot == std::string::npos) {
    *base = s.substr(start);
    ext->clear();
  } else {
    *base = s.substr(start, dot - start);
    *ext = s.substr(dot);
  }
}

uint32_t cost_of(const page* p) {
  uint64_t c = static_cast<uint64_t>(p->pitch) * p->height + (p->is_8bit ? 1652 : 628);
  return c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
}

std::list<pic_cache_entry>::iterator find_entry(const std::string& base) {
  check_generation();
  std::string key = fold(base);
  return std::find_if(C.entries.begin(), C.entries.end(),
                      [&](const pic_cache_entry& e) { return e.key == key; });
}

// Frees an entry's page, or, while it is lent out, leaves it to its borrowers: no longer kept,
// it goes with the last page_destroy that gives it back.
void drop_page(pic_cache_entry& e) {
  if (e.page_->lent > 0) {
    e.page_->keep = 0;
  } else {
    page_destroy(e.page_, 1);
  }
}

void trim() {
  while (C.total > C.budget && !C.entries.empty()) {
    pic_cache_entry& e = C.entries.back();
    C.total -= e.cost;
    drop_page(e);
    C.entries.pop_back();
  }
}

bool ext_is(const std::string& ext, const char* want) { return fold(ext) == want; }

page* decode(const char* file) {
  std::string base, ext;
  split(file, &base, &ext);
  if (ext_is(ext, ".png")) return png_load(file);
  if (ext_is(ext, ".bmp")) return bmp_load(file);
  if (ext_is(ext, ".jpg")) return jpeg_load(file);
  if (ext_is(ext, ".kvt")) {
    page* p = kvt_load(file);
    pic_diff_merge(p);
    return p;
  }
  return kv8_load(file);
}

}  // namespace

std::string pic_base_name(const char* name) {
  std::string base, ext;
  split(name, &base, &ext);
  return base;
}

void pic_cache_set_budget(uint32_t bytes) { C.budget = bytes; }
uint32_t pic_cache_budget() { return C.budget; }

int pic_find(const char* name, std::string* out) {
  std::string base = pic_base_name(name);
  auto it = find_entry(base);
  if (it != C.entries.end()) {
    *out = it->name + it->extension;
    return 0;
  }
  std::string key = fold(base);
  if (C.memo_valid && key == C.memo_key) {
    *out = C.memo_found;
    return 0;
  }
  C.memo_valid = true;
  C.memo_key = key;
  static const char* const kExt[] = {".png", ".bmp", ".jpg", ".kvt", ".kv8"};
  for (int i = 0; i < 5; ++i) {
    std::string file = base + kExt[i];
    int found = i == 0   ? png_exists(file.c_str())
                : i == 1 ? bmp_exists(file.c_str())
                         : src_exists(file.c_str());
    if (found) {
      C.memo_found = file;
      *out = file;
      return 0;
    }
  }
  // A miss leaves no memo at all, so no name (not even one of the byte 0xFF) can match it.
  *out = base;
  C.memo_valid = false;
  C.memo_key.clear();
  C.memo_found.clear();
  return -1;
}

void pic_cache_add(page* p, const char* file) {
  if (C.budget == 0 || !p) return;
  check_generation();
  std::string base, ext;
  split(file, &base, &ext);
  auto old = find_entry(base);
  if (old != C.entries.end()) {
    C.total -= old->cost;
    drop_page(*old);
    C.entries.erase(old);
  }
  page* copy = page_duplicate(p, 1);
  C.entries.push_front(pic_cache_entry{base, ext, fold(base), cost_of(copy), copy});
  C.total += C.entries.front().cost;
  trim();
}

int pic_is_fullcolour(const char* file) {
  std::string base, ext;
  split(file, &base, &ext);
  auto it = find_entry(base);
  if (it != C.entries.end()) return it->page_->is_8bit ? 0 : 1;
  if (ext_is(ext, ".png") || ext_is(ext, ".bmp") || ext_is(ext, ".jpg")) {
    page* p = decode(file);
    pic_cache_add(p, file);
    int full = p->is_8bit ? 0 : 1;
    page_destroy(p, 0);
    return full;
  }
  return ext_is(ext, ".kvt") ? 1 : 0;
}

bool pic_cache_size(const char* file, int* width, int* height) {
  check_generation();
  auto it = find_entry(pic_base_name(file));
  if (it == C.entries.end()) return false;
  *width = it->page_->width;
  *height = it->page_->height;
  return true;
}

page* pic_load(const char* file) {
  ++C.loads;
  auto it = find_entry(pic_base_name(file));
  if (it != C.entries.end()) {
    ++C.hits;
    page* copy = page_duplicate(it->page_, 0);
    if (C.budget != 0) {
      C.entries.splice(C.entries.begin(), C.entries, it);
      trim();
    } else {
      // Caching was turned off: the entry goes for good rather than leaking.
      C.total -= it->cost;
      drop_page(*it);
      C.entries.erase(it);
    }
    return copy;
  }
  page* p = decode(file);
  pic_cache_add(p, file);
  return p;
}

page* pic_load_shared(const char* file) {
  ++C.loads;
  auto it = find_entry(pic_base_name(file));
  if (it != C.entries.end()) {
    ++C.hits;
    C.entries.splice(C.entries.begin(), C.entries, it);
    // Lent before the trim: an entry that no longer fits a lowered budget goes, and leaves its
    // page to this caller.
    page* p = it->page_;
    p->lent += 1;
    trim();
    return p;
  }
  page* p = decode(file);
  pic_cache_add(p, file);
  return p;
}

void pic_diff_merge(page* p) {
  const std::string base = kvt_base_name_get();
  if (base.empty() || !p) return;
  if (!src_exists(base.c_str())) {
    char text[1024];
    std::snprintf(text, sizeof text, "差分元画像[%.900s]が存在しません", base.c_str());
    win_error_box_retry("%s", text);
    return;
  }
  if (C.diff_depth >= PIC_DIFF_MAX_DEPTH) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "difference pictures form a loop or too long a chain at [%.900s]", base.c_str());
    vm_script_error("%s", text);
    return;
  }
  ++C.diff_depth;
  page* b = pic_load_shared(base.c_str());
  --C.diff_depth;
  if (b && !b->is_8bit && !p->is_8bit) {
    // Only where both pictures have pixels; a smaller base leaves the rest as decoded.
    int w = std::min(p->width, b->width), h = std::min(p->height, b->height);
    for (int y = 0; y < h; ++y) {
      uint8_t* d = p->bits + static_cast<size_t>(y) * p->pitch;
      const uint8_t* s = b->bits + static_cast<size_t>(y) * b->pitch;
      for (int x = 0; x < w; ++x) {
        if (d[3 * x] == 0 && d[3 * x + 1] == 0 && d[3 * x + 2] == 255) {
          d[3 * x] = s[3 * x];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x + 2];
        }
      }
    }
  }
  page_destroy(b, 0);
}

int pic_cache_hit_rate() {
  return C.loads ? static_cast<int>(uint64_t{C.hits} * 100 / C.loads) : 0;
}
int pic_cache_count() {
  check_generation();
  return static_cast<int>(C.entries.size());
}
uint32_t pic_cache_total() {
  check_generation();
  return static_cast<uint32_t>(C.total);
}

void graphics_detail::pic_cache_reset() {
  check_generation();
  for (auto& e : C.entries)
    if (page_alive(e.page_)) page_destroy(e.page_, 1);
  C = pic_cache_state{};
  C.generation = page_generation();
}

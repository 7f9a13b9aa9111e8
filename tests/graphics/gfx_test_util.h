// Shared helpers of the graphics tests: a fresh engine, random pages, a folder-backed source.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/pixel_ops.h"
#include "graphics/reset.h"
#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/sources_testing.h"
#include "support/test_support.h"
#include "vm/error.h"

namespace gfxtest {

// Picture files by plain name in one temporary folder, served through the data sources' file
// seam; counts opens per name.
struct FolderSource {
  static inline std::string dir;
  static inline std::map<std::string, int> opens;
  static std::string path(const char* name) { return dir + "/" + name; }
  static FILE* open(const char* name, const char* mode) {
    ++opens[name];
    return std::fopen(path(name).c_str(), mode);
  }
  static inline int exists_calls = 0;
  static int exists(const char* name) {
    ++exists_calls;
    FILE* f = std::fopen(path(name).c_str(), "rb");
    if (!f) return 0;
    std::fclose(f);
    return 1;
  }
  static int64_t file_size(const char* name) {
    FILE* f = std::fopen(path(name).c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
  }
};

// A fresh engine whose picture files come from a fresh folder; script errors are collected,
// boxes answer with their first button (Retry, OK) and are logged by the headless host.
class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    FolderSource::dir = tmp.path();
    FolderSource::opens.clear();
    static const src_file_override files{FolderSource::open, FolderSource::exists,
                                         FolderSource::file_size};
    src_file_override_set(&files);
    vm_error_set_hook([](const char* t) { errors().push_back(t); });
    errors().clear();
    boxes().clear();
  }
  void TearDown() override {
    engine_test_reset();
    EXPECT_EQ(page_count(), 0);
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> v;
    return v;
  }
  // The boxes shown so far, as "caption|text".
  static std::vector<std::string>& boxes() {
    static std::vector<std::string> v;
    for (std::string& b : host::take_box_log()) v.push_back(std::move(b));
    return v;
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return tmp.write(name, std::string(bytes.begin(), bytes.end()));
  }
  testing_support::TempDir tmp;
};

inline uint8_t* px(page* p, int x, int y) {
  return p->bits + y * p->pitch + x * (p->is_8bit ? 1 : 3);
}

inline page* random_page(std::mt19937& rng, int w, int h, bool is8, bool palette = true) {
  page* p = is8 ? page_new_grey(w, h, 0) : page_new_rgb(w, h, 0);
  for (int i = 0; i < p->pitch * p->height; ++i) p->bits[i] = static_cast<uint8_t>(rng());
  if (is8 && palette)
    for (int i = 0; i < 256; ++i)
      p->palette[i] = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                       static_cast<uint8_t>(rng()), 0};
  return p;
}

inline std::vector<uint8_t> bytes_of(const page* p) {
  return std::vector<uint8_t>(p->bits, p->bits + static_cast<size_t>(p->pitch) * p->height);
}

// Packed pixels of a page (no row padding).
inline std::vector<uint8_t> packed_of(page* p) {
  int bpp = p->is_8bit ? 1 : 3;
  std::vector<uint8_t> out;
  for (int y = 0; y < p->height; ++y)
    out.insert(out.end(), px(p, 0, y), px(p, 0, y) + p->width * bpp);
  return out;
}

}  // namespace gfxtest

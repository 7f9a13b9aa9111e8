// The shared PNG test files (libpng's PngSuite and its crash and bad-palette files): damaged
// files are refused with little memory, 8-bit files decode to their stored samples, other depths
// are refused. Skipped when the folder is not there.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gfx_test_util.h"

using namespace gfxtest;

namespace {

namespace fs = std::filesystem;

std::string suite_dir() { return TESSEL_PNGSUITE_DIR; }

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every PNG file of the folder, as names relative to it.
std::vector<std::string> suite_files() {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(suite_dir()))
    if (e.is_regular_file() && e.path().extension() == ".png")
      out.push_back(fs::relative(e.path(), suite_dir()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// Files damaged on purpose: the crash and bad-palette folders, and PngSuite's "x" files.
bool damaged(const std::string& name) {
  std::string base = fs::path(name).filename().string();
  return name.find("crashers/") != std::string::npos || name.find("badpal/") != std::string::npos ||
         base[0] == 'x';
}

// The picture as the engine's rules make it from the samples libpng decodes: blue, green, red
// per pixel, and 255 - alpha (or 255 for the transparent colour of a tRNS chunk).
struct Expected {
  int w = 0, h = 0;
  bool has_alpha = false;
  std::vector<uint8_t> bgr, alpha;
};

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t pos = 0;
};

void read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (r->bytes->size() - r->pos < n) png_error(png, "short");
  std::memcpy(out, r->bytes->data() + r->pos, n);
  r->pos += n;
}

bool expected_picture(const std::vector<uint8_t>& bytes, Expected* e) {
  Reader reader{&bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_mem);
  png_read_info(png, info);
  png_uint_32 w, h;
  int depth, ct, interlace;
  png_get_IHDR(png, info, &w, &h, &depth, &ct, &interlace, nullptr, nullptr);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowbytes = png_get_rowbytes(png, info);
  image.resize(rowbytes * h);
  for (png_uint_32 y = 0; y < h; ++y) rows.push_back(image.data() + rowbytes * y);
  png_read_image(png, rows.data());
  png_colorp plte = nullptr;
  int nplte = 0;
  png_get_PLTE(png, info, &plte, &nplte);
  png_bytep talpha = nullptr;
  int ntrns = 0;
  png_color_16p tcolour = nullptr;
  bool trns = png_get_tRNS(png, info, &talpha, &ntrns, &tcolour) != 0;
  e->w = int(w);
  e->h = int(h);
  e->has_alpha = trns || ct == PNG_COLOR_TYPE_RGB_ALPHA || ct == PNG_COLOR_TYPE_GRAY_ALPHA;
  for (png_uint_32 y = 0; y < h; ++y) {
    const uint8_t* in = rows[y];
    for (png_uint_32 x = 0; x < w; ++x) {
      uint8_t r, g, b, a = 0;
      switch (ct) {
        case PNG_COLOR_TYPE_RGB:
          r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
          if (trns && tcolour->red == r && tcolour->green == g && tcolour->blue == b) a = 255;
          break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
          r = in[4 * x], g = in[4 * x + 1], b = in[4 * x + 2], a = uint8_t(255 - in[4 * x + 3]);
          break;
        case PNG_COLOR_TYPE_PALETTE:
          r = plte[in[x]].red, g = plte[in[x]].green, b = plte[in[x]].blue;
          if (trns && in[x] < ntrns) a = uint8_t(255 - talpha[in[x]]);
          break;
        case PNG_COLOR_TYPE_GRAY:
          r = g = b = in[x];
          if (trns && tcolour->gray == in[x]) a = 255;
          break;
        default:
          r = g = b = in[2 * x], a = uint8_t(255 - in[2 * x + 1]);
          break;
      }
      e->bgr.insert(e->bgr.end(), {b, g, r});
      e->alpha.push_back(a);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

class PngSuite : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    if (!fs::is_directory(suite_dir())) GTEST_SKIP() << "no PNG test files at " << suite_dir();
    FolderSource::dir = suite_dir();
  }
};

TEST_F(PngSuite, DamagedFilesAreRefusedAndEightBitFilesDecodeToTheirSamples) {
  int decoded = 0, refused_damaged = 0;
  for (const std::string& name : suite_files()) {
    graphics_reset_all();
    boxes().clear();
    const std::vector<uint8_t> bytes = file_bytes(suite_dir() + "/" + name);
    ASSERT_GE(bytes.size(), 33u) << name;
    const int depth = bytes[24];
    page* p = png_load(name.c_str());
    // Whatever a header claims, a pass holds a bounded multiple of the file's size.
    EXPECT_LE(pic_readers_peak_bytes(), 10000 * bytes.size() + (2u << 20)) << name;
    if (damaged(name) || depth != 8) {
      EXPECT_EQ(p->width * p->height, 1) << name;
      EXPECT_EQ(boxes(), std::vector<std::string>{"PNG エラー|PNG エラー"}) << name;
      refused_damaged += damaged(name);
      page_destroy(p, 1);
      continue;
    }
    Expected e;
    ASSERT_TRUE(expected_picture(bytes, &e)) << name;
    ASSERT_EQ(p->width, e.w) << name;
    ASSERT_EQ(p->height, e.h) << name;
    EXPECT_EQ(packed_of(p), e.bgr) << name;
    EXPECT_TRUE(boxes().empty()) << name;
    std::string companion = name.substr(0, name.size() - 4) + "_.png";
    EXPECT_EQ(png_exists(companion.c_str()), e.has_alpha ? 1 : 0) << name;
    if (e.has_alpha) {
      page* a = png_load(companion.c_str());
      EXPECT_EQ(packed_of(a), e.alpha) << name;
      page_destroy(a, 1);
    }
    page_destroy(p, 1);
    ++decoded;
  }
  // The folder holds both kinds; a test that read none of them would show nothing.
  EXPECT_GT(decoded, 40);
  EXPECT_GT(refused_damaged, 20);
}

}  // namespace

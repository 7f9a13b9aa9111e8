// PNG pictures through libpng, read from memory (an archive member is one bounded buffer).
// libpng reports errors by longjmp, so the decoding pass is a C-style function whose frame
// holds no C++ objects; everything it allocates hangs off the job record and is cleaned up
// by the caller whatever the outcome.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "host/msgbox.h"
#include "platform/hash.h"
#include "platform/sources.h"

namespace {

enum TPngResult {
  PNG_OK = 0,
  PNG_OPEN_FAILED = 1,
  PNG_NO_READ_STRUCT = 2,
  PNG_NO_INFO_STRUCT = 3,
  PNG_BAD_COLOUR_TYPE = 4,
  PNG_BAD_DEPTH = 5,
  PNG_BAD_INTERLACE = 6,
  PNG_LIB_ERROR = 7,
};

struct png_job {
  const uint8_t* data;
  size_t size;
  size_t pos;
  bool header_only;
  // results
  int width, height;
  bool has_alpha;
  page* colour;
  page* alpha;
  uint8_t* row;  // one row (allocated through libpng, so it is charged and freed with it)
  png_structp png;
  png_infop info;
  pic_memory_account memory;  // libpng's allocations and the pages
};

void read_fn(png_structp png, png_bytep out, png_size_t n) {
  auto* job = static_cast<png_job*>(png_get_io_ptr(png));
  if (job->size - job->pos < n) png_error(png, "read past the end of the file");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

void error_fn(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void warning_fn(png_structp, png_const_charp) {}

// libpng's memory, charged to the pass: a block records its size in front of it.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

png_voidp malloc_fn(png_structp png, png_alloc_size_t size) {
  auto* job = static_cast<png_job*>(png_get_mem_ptr(png));
  if (size > SIZE_MAX - kBlockHeader || !pic_account_take(&job->memory, size + kBlockHeader))
    return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size + kBlockHeader));
  if (!block) {
    pic_account_give(&job->memory, size + kBlockHeader);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}

void free_fn(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  auto* job = static_cast<png_job*>(png_get_mem_ptr(png));
  uint8_t* block = static_cast<uint8_t*>(ptr) - kBlockHeader;
  png_alloc_size_t size;
  std::memcpy(&size, block, sizeof size);
  pic_account_give(&job->memory, size + kBlockHeader);
  std::free(block);
}

// Converts one row of `width` decoded pixels; pixel i lands at column x0 + i * step of the
// pages (an interlace pass covers every step-th column from x0). False when a palette index lies
// past the palette: the file is damaged.
bool convert_row(const uint8_t* in, int ct, int width, int x0, int step, const png_color* plte,
                 int nplte, const uint8_t* trns_alpha, int ntrns, bool has_trns,
                 const png_color_16* trns_colour, uint8_t* out, uint8_t* aout) {
  for (int i = 0; i < width; ++i) {
    uint8_t b, g, r, a = 0;
    switch (ct) {
      case PNG_COLOR_TYPE_RGB:
        b = in[3 * i];
        g = in[3 * i + 1];
        r = in[3 * i + 2];
        if (has_trns && trns_colour->red == r && trns_colour->green == g && trns_colour->blue == b)
          a = 255;
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        b = in[4 * i];
        g = in[4 * i + 1];
        r = in[4 * i + 2];
        a = static_cast<uint8_t>(255 - in[4 * i + 3]);
        break;
      case PNG_COLOR_TYPE_PALETTE: {
        int k = in[i];
        if (k >= nplte) return false;
        b = plte[k].blue;
        g = plte[k].green;
        r = plte[k].red;
        if (has_trns && k < ntrns) a = static_cast<uint8_t>(255 - trns_alpha[k]);
        break;
      }
      case PNG_COLOR_TYPE_GRAY:
        b = g = r = in[i];
        if (has_trns && trns_colour->gray == in[i]) a = 255;
        break;
      default:  // grey with alpha
        b = g = r = in[2 * i];
        a = static_cast<uint8_t>(255 - in[2 * i + 1]);
        break;
    }
    const int x = x0 + i * step;
    out[3 * x] = b;
    out[3 * x + 1] = g;
    out[3 * x + 2] = r;
    if (aout) aout[x] = a;
  }
  return true;
}

// Samples per pixel of the 8-bit colour types.
int channels_of(int ct) {
  switch (ct) {
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    default:
      return 1;
  }
}

// One pass over the file: header only (sizes) or the whole picture into kept pages.
int png_pass_body(png_job* job);

int png_pass(png_job* job) {
  pic_account_open(&job->memory, job->size, PIC_DEFLATE_EXPANSION);
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, error_fn, warning_fn, job,
                                      malloc_fn, free_fn);
  if (!job->png) return PNG_NO_READ_STRUCT;
  job->info = png_create_info_struct(job->png);
  if (!job->info) {
    png_destroy_read_struct(&job->png, nullptr, nullptr);
    return PNG_NO_INFO_STRUCT;
  }
  // The state the error path needs lives in *job, never in locals that longjmp could clobber.
  if (setjmp(png_jmpbuf(job->png))) {
    if (job->row) png_free(job->png, job->row);
    job->row = nullptr;
    png_destroy_read_struct(&job->png, &job->info, nullptr);
    return PNG_LIB_ERROR;
  }
  int result = png_pass_body(job);
  if (job->row) png_free(job->png, job->row);
  job->row = nullptr;
  png_destroy_read_struct(&job->png, &job->info, nullptr);
  return result;
}

int png_pass_body(png_job* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, read_fn);
  // Only IHDR, PLTE, tRNS, IDAT and IEND are read; every other chunk is skipped unread, so one
  // that claims a gigabyte costs nothing and ends at the end of the file.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, PAGE_MAX_SIDE, PAGE_MAX_SIDE);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, ct = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &ct, &interlace, nullptr, nullptr);
  int result = PNG_OK;
  png_bytep trns_alpha = nullptr;
  int ntrns = 0;
  png_color_16p trns_colour = nullptr;
  bool has_trns = png_get_tRNS(png, info, &trns_alpha, &ntrns, &trns_colour) != 0;
  if ((ct & 3) == 1 || (ct != 0 && ct != 2 && ct != 3 && ct != 4 && ct != 6))
    result = PNG_BAD_COLOUR_TYPE;
  else if (depth != 8)
    result = PNG_BAD_DEPTH;
  else if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7)
    result = PNG_BAD_INTERLACE;
  else if (!page_size_ok(w, h, false))
    result = PNG_LIB_ERROR;  // larger than any page may be
  // The samples the header claims must fit what the compressed data can give: no page is made
  // for a picture the file is too small to hold.
  else if (uint64_t{w} * channels_of(ct) * h > pic_claim_limit(job->size, PIC_DEFLATE_EXPANSION))
    result = PNG_LIB_ERROR;
  if (result != PNG_OK) return result;
  job->width = static_cast<int>(w);
  job->height = static_cast<int>(h);
  job->has_alpha = has_trns || ct == PNG_COLOR_TYPE_RGB_ALPHA || ct == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (job->header_only) return PNG_OK;
  png_set_bgr(png);
  png_colorp plte = nullptr;
  int nplte = 0;
  if (ct == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &plte, &nplte);
  png_read_update_info(png, info);
  const size_t rowbytes = png_get_rowbytes(png, info);
  if (!pic_account_take(&job->memory, pic_page_bytes(w, h, false))) png_error(png, "out of memory");
  job->colour = page_alloc_rgb(job->width, job->height, 1);
  if (!pic_page_is(job->colour, w, h)) png_error(png, "out of memory");
  if (job->has_alpha) {
    if (!pic_account_take(&job->memory, pic_page_bytes(w, h, true)))
      png_error(png, "out of memory");
    job->alpha = page_alloc_grey(job->width, job->height, 1);
    if (!pic_page_is(job->alpha, w, h)) png_error(png, "out of memory");
  }
  job->row = static_cast<uint8_t*>(png_malloc(png, rowbytes));
  // Interlaced files come as seven passes of partial rows (empty passes are left out, as libpng
  // does); each pixel goes straight to its place in the pages, so no whole-image buffer is made.
  const int passes = interlace == PNG_INTERLACE_ADAM7 ? 7 : 1;
  for (int p = 0; p < passes; ++p) {
    const png_uint_32 cols = passes == 1 ? w : PNG_PASS_COLS(w, p);
    const png_uint_32 rows = passes == 1 ? h : PNG_PASS_ROWS(h, p);
    if (cols == 0 || rows == 0) continue;
    const int x0 = passes == 1 ? 0 : PNG_PASS_START_COL(p);
    const int step = passes == 1 ? 1 : PNG_PASS_COL_OFFSET(p);
    for (png_uint_32 r = 0; r < rows; ++r) {
      png_read_row(png, job->row, nullptr);
      const png_uint_32 y = passes == 1 ? r : PNG_ROW_FROM_PASS_ROW(r, p);
      if (!convert_row(
              job->row, ct, static_cast<int>(cols), x0, step, plte, nplte, trns_alpha, ntrns,
              has_trns, trns_colour,
              job->colour->bits + static_cast<size_t>(y) * job->colour->pitch,
              job->alpha ? job->alpha->bits + static_cast<size_t>(y) * job->alpha->pitch : nullptr))
        return PNG_LIB_ERROR;
    }
  }
  return PNG_OK;
}

// The size memo (header pass) and the picture memo (decoded pages).
struct png_size_memo {
  bool valid = false;
  std::string key;
  bool has_colour = false, has_alpha = false;
  int cw = 0, ch = 0, aw = 0, ah = 0;
};
png_size_memo g_size;

// Pages are held by handle: handles are never reused, so a page freed elsewhere (exit, tests)
// is never mistaken for a new page at the same address.
struct png_picture_memo {
  bool valid = false;
  std::string key;
  int32_t colour = 0;
  int32_t alpha = 0;
};
png_picture_memo g_pic;

// Ownerless, with its own caption (the engine's boxes take the window title).
void show_error() { host::message_box(nullptr, "PNG エラー", "PNG エラー", MB_ICONERROR); }

int run_pass(const std::string& path, png_job* job) {
  std::vector<uint8_t> file;
  pic_readers_count_read();
  if (!gfx_read_file(path.c_str(), &file)) return PNG_OPEN_FAILED;
  job->data = file.data();
  job->size = file.size();
  int r = png_pass(job);
  pic_account_close(&job->memory);
  return r;
}

void header_pass(const std::string& path) {
  std::string key = sjis_lower(path);
  if (g_size.valid && g_size.key == key) return;
  g_size = {};
  g_size.valid = true;
  g_size.key = key;
  png_job job{};
  job.header_only = true;
  int r = run_pass(path, &job);
  if (r != PNG_OK) {
    show_error();
    return;
  }
  g_size.has_colour = true;
  g_size.cw = job.width;
  g_size.ch = job.height;
  if (job.has_alpha) {
    g_size.has_alpha = true;
    g_size.aw = job.width;
    g_size.ah = job.height;
  }
}

void decode_pass(const std::string& path) {
  std::string key = sjis_lower(path);
  // The memo's pages may have been freed with every other page (exit, tests): decode again.
  if (g_pic.valid && g_pic.key == key && (!g_pic.colour || page_from_handle(g_pic.colour)) &&
      (!g_pic.alpha || page_from_handle(g_pic.alpha)))
    return;
  page_destroy(page_from_handle(g_pic.colour), 1);
  page_destroy(page_from_handle(g_pic.alpha), 1);
  g_pic = {};
  g_pic.valid = true;
  g_pic.key = key;
  png_job job{};
  int r = run_pass(path, &job);
  if (r != PNG_OK) {
    page_destroy(job.colour, 1);
    page_destroy(job.alpha, 1);
    show_error();
    return;
  }
  g_pic.colour = job.colour ? job.colour->handle : 0;
  g_pic.alpha = job.alpha ? job.alpha->handle : 0;
}

}  // namespace

int png_exists(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  if (!want_alpha) return src_exists(path.c_str());
  if (!src_exists(path.c_str())) return 0;
  header_pass(path);
  return g_size.has_alpha ? 1 : 0;
}

int png_width(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  header_pass(path);
  return want_alpha ? (g_size.has_alpha ? g_size.aw : 0) : (g_size.has_colour ? g_size.cw : 0);
}

int png_height(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  header_pass(path);
  return want_alpha ? (g_size.has_alpha ? g_size.ah : 0) : (g_size.has_colour ? g_size.ch : 0);
}

page* png_load(const char* name) {
  bool want_alpha;
  std::string path = pic_companion_path(name, &want_alpha);
  decode_pass(path);
  page* from = page_from_handle(want_alpha ? g_pic.alpha : g_pic.colour);
  if (!from) return want_alpha ? page_new_grey(1, 1, 0) : page_new_rgb(1, 1, 0);
  return page_duplicate(from, 0);
}

void graphics_detail::png_reader_reset() {
  page_destroy(page_from_handle(g_pic.colour), 1);
  page_destroy(page_from_handle(g_pic.alpha), 1);
  g_pic = {};
  g_size = {};
}

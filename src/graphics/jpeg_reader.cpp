// JPEG pictures through libjpeg (API 62), read from memory. The error exit longjmps back to
// the pass, so the pass keeps its state in a job record and no C++ object lives in its frame.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gfx_hooks.h"
#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/reset_parts.h"
#include "platform/hash.h"
#include "vm/error.h"

namespace {

struct jpeg_error_jump {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

struct jpeg_job {
  const uint8_t* data;
  size_t size;
  bool header_only;
  int width, height;
  page* out;
  uint8_t* row;  // 4-component rows (malloc'd)
  jpeg_decompress_struct cinfo;
  jpeg_error_jump err;
};

void error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<jpeg_error_jump*>(cinfo->err);
  longjmp(err->jump, 1);
}
void output_message(j_common_ptr) {}

bool jpeg_pass_body(jpeg_job* job);

// False when the file is not a picture libjpeg can decode.
bool jpeg_pass(jpeg_job* job) {
  job->cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = error_exit;
  job->err.mgr.output_message = output_message;
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  jpeg_CreateDecompress(&job->cinfo, 62, sizeof(jpeg_decompress_struct));
  bool ok = jpeg_pass_body(job);
  jpeg_destroy_decompress(&job->cinfo);
  return ok;
}

bool jpeg_pass_body(jpeg_job* job) {
  jpeg_decompress_struct* c = &job->cinfo;
  jpeg_mem_src(c, job->data, static_cast<unsigned long>(job->size));
  if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) return false;
  job->width = static_cast<int>(c->image_width);
  job->height = static_cast<int>(c->image_height);
  if (job->header_only) return true;
  // Blue-green-red straight from the library; greyscale is expanded the same way. CMYK and
  // YCCK files come out as CMYK and are converted below, so no row is ever wider than a page row.
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(c);
  const int w = static_cast<int>(c->output_width), h = static_cast<int>(c->output_height);
  if (!page_size_ok(w, h, false) || c->output_components != (cmyk ? 4 : 3)) return false;
  job->out = page_alloc_rgb(w, h, 0);
  if (cmyk) {
    job->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 4));
    if (!job->row) return false;
  }
  // Adobe files store inverted CMYK.
  const bool inverted = c->saw_Adobe_marker;
  while (c->output_scanline < c->output_height) {
    int y = static_cast<int>(c->output_scanline);
    uint8_t* dst = job->out->bits + static_cast<size_t>(y) * job->out->pitch;
    JSAMPROW rowp = cmyk ? job->row : dst;
    if (jpeg_read_scanlines(c, &rowp, 1) != 1) return false;
    if (cmyk) {
      for (int x = 0; x < w; ++x) {
        int C = job->row[4 * x], M = job->row[4 * x + 1], Y = job->row[4 * x + 2], K = job->row[4 * x + 3];
        if (!inverted) { C = 255 - C; M = 255 - M; Y = 255 - Y; K = 255 - K; }
        dst[3 * x] = static_cast<uint8_t>(Y * K / 255);
        dst[3 * x + 1] = static_cast<uint8_t>(M * K / 255);
        dst[3 * x + 2] = static_cast<uint8_t>(C * K / 255);
      }
    }
  }
  jpeg_finish_decompress(c);
  return true;
}

struct jpeg_size_memo {
  std::string key = "NonCached";
  bool ok = false;
  int width = 0, height = 0;
};
jpeg_size_memo g_memo;

bool run(const char* name, jpeg_job* job) {
  std::vector<uint8_t> file;
  pic_readers_count_read();
  if (!gfx_read_file(name, &file)) return false;
  job->data = file.data();
  job->size = file.size();
  bool ok = jpeg_pass(job);
  std::free(job->row);
  job->row = nullptr;
  return ok;
}

void remember(const char* name, const jpeg_job& job, bool ok) {
  g_memo.key = sjis_lower(name);
  g_memo.ok = ok;
  g_memo.width = ok ? job.width : 0;
  g_memo.height = ok ? job.height : 0;
}

void header(const char* name) {
  if (g_memo.key == sjis_lower(name)) return;
  auto* job = new jpeg_job{};
  job->header_only = true;
  bool ok = run(name, job);
  remember(name, *job, ok);
  delete job;
}

}  // namespace

int jpeg_width(const char* name) {
  header(name);
  return g_memo.width;
}

int jpeg_height(const char* name) {
  header(name);
  return g_memo.height;
}

page* jpeg_load(const char* name) {
  auto* job = new jpeg_job{};
  bool ok = run(name, job);
  remember(name, *job, job->width > 0 && job->height > 0);
  page* out = job->out;
  delete job;
  if (!ok) {
    page_destroy(out, 1);
    char text[400];
    std::snprintf(text, sizeof text, "picture file %.300s is damaged", name);
    vm_script_error("%s", text);
    return page_new_rgb(1, 1, 0);
  }
  return out;
}

void graphics_detail::jpeg_reader_reset() { g_memo = jpeg_size_memo{}; }

// JPEG pictures through libjpeg (API 62), read from memory. The error exit longjmps back to
// the pass, so the pass keeps its state in a job record and no C++ object lives in its frame.
// jpeglib.h uses FILE without including its header.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/pic_readers.h"
#include "graphics/picture_files.h"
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
  jpeg_progress_mgr progress;
  // What libjpeg and the page take, and the memory manager's own entries the charging ones
  // call on.
  pic_memory_account memory;
  uint64_t virtual_bytes;  // whole-image arrays asked for, allocated by realize_virt_arrays
  jpeg_memory_mgr library;
};

void error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<jpeg_error_jump*>(cinfo->err);
  longjmp(err->jump, 1);
}
void output_message(j_common_ptr) {}

jpeg_job* job_of(j_common_ptr c) { return static_cast<jpeg_job*>(c->client_data); }

// Every scan of a multi-scan file goes over all of the picture's blocks again, and a scan can be
// a dozen bytes: past PIC_JPEG_MAX_SCANS the file is damaged, before its scans cost minutes.
void count_scans(j_common_ptr c) {
  if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > PIC_JPEG_MAX_SCANS)
    c->err->error_exit(c);
}

void charge(j_common_ptr c, uint64_t bytes) {
  if (!pic_account_take(&job_of(c)->memory, bytes)) ERREXIT1(c, JERR_OUT_OF_MEMORY, 99);
}

// The memory manager's entries, charging each request to the pass before libjpeg allocates it.
void* charged_small(j_common_ptr c, int pool, size_t n) {
  charge(c, n);
  return job_of(c)->library.alloc_small(c, pool, n);
}
void* charged_large(j_common_ptr c, int pool, size_t n) {
  charge(c, n);
  return job_of(c)->library.alloc_large(c, pool, n);
}
JSAMPARRAY charged_sarray(j_common_ptr c, int pool, JDIMENSION per_row, JDIMENSION rows) {
  charge(c, (uint64_t{per_row} * sizeof(JSAMPLE) + sizeof(JSAMPROW)) * rows);
  return job_of(c)->library.alloc_sarray(c, pool, per_row, rows);
}
JBLOCKARRAY charged_barray(j_common_ptr c, int pool, JDIMENSION per_row, JDIMENSION rows) {
  charge(c, (uint64_t{per_row} * sizeof(JBLOCK) + sizeof(JBLOCKROW)) * rows);
  return job_of(c)->library.alloc_barray(c, pool, per_row, rows);
}
jvirt_sarray_ptr charged_virt_sarray(j_common_ptr c, int pool, boolean zero, JDIMENSION per_row,
                                     JDIMENSION rows, JDIMENSION access) {
  job_of(c)->virtual_bytes += uint64_t{per_row} * sizeof(JSAMPLE) * rows;
  return job_of(c)->library.request_virt_sarray(c, pool, zero, per_row, rows, access);
}
jvirt_barray_ptr charged_virt_barray(j_common_ptr c, int pool, boolean zero, JDIMENSION per_row,
                                     JDIMENSION rows, JDIMENSION access) {
  job_of(c)->virtual_bytes += uint64_t{per_row} * sizeof(JBLOCK) * rows;
  return job_of(c)->library.request_virt_barray(c, pool, zero, per_row, rows, access);
}
// A progressive file's whole-image coefficients are charged before libjpeg allocates and clears
// them; its own limit stops them too, as it has no backing store.
void charged_realize(j_common_ptr c) {
  jpeg_job* job = job_of(c);
  charge(c, job->virtual_bytes);
  job->virtual_bytes = 0;
  c->mem->max_memory_to_use = static_cast<long>(job->memory.limit);
  job->library.realize_virt_arrays(c);
}

void charge_library(jpeg_job* job) {
  jpeg_memory_mgr* m = job->cinfo.mem;
  job->library = *m;
  m->alloc_small = charged_small;
  m->alloc_large = charged_large;
  m->alloc_sarray = charged_sarray;
  m->alloc_barray = charged_barray;
  m->request_virt_sarray = charged_virt_sarray;
  m->request_virt_barray = charged_virt_barray;
  m->realize_virt_arrays = charged_realize;
  m->max_memory_to_use = static_cast<long>(job->memory.limit);
}

bool jpeg_pass_body(jpeg_job* job);

// False when the file is not a picture libjpeg can decode.
bool jpeg_pass(jpeg_job* job) {
  pic_account_open(&job->memory, job->size, PIC_DEFLATE_EXPANSION);
  job->cinfo.err = jpeg_std_error(&job->err.mgr);
  job->err.mgr.error_exit = error_exit;
  job->err.mgr.output_message = output_message;
  job->cinfo.client_data = job;
  if (setjmp(job->err.jump)) {
    jpeg_destroy_decompress(&job->cinfo);
    return false;
  }
  jpeg_CreateDecompress(&job->cinfo, 62, sizeof(jpeg_decompress_struct));
  job->cinfo.client_data = job;
  job->progress.progress_monitor = count_scans;
  job->cinfo.progress = &job->progress;
  charge_library(job);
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
  // The frame's size against the page limits and against what the data can hold, before
  // libjpeg allocates anything for the picture.
  const uint64_t samples =
      uint64_t{c->image_width} * c->image_height * static_cast<uint64_t>(c->num_components);
  if (!page_size_ok(c->image_width, c->image_height, false) ||
      samples > pic_claim_limit(job->size, PIC_DEFLATE_EXPANSION))
    return false;
  // Blue-green-red straight from the library; greyscale is expanded the same way. CMYK and
  // YCCK files come out as CMYK and are converted below, so no row is ever wider than a page row.
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(c);
  const int w = static_cast<int>(c->output_width), h = static_cast<int>(c->output_height);
  if (!page_size_ok(w, h, false) || c->output_components != (cmyk ? 4 : 3)) return false;
  if (!pic_account_take(&job->memory, pic_page_bytes(w, h, false))) return false;
  job->out = page_alloc_rgb(w, h, 0);
  if (!pic_page_is(job->out, w, h)) return false;
  if (cmyk) {
    if (!pic_account_take(&job->memory, uint64_t{4} * w)) return false;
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
        int C = job->row[4 * x], M = job->row[4 * x + 1], Y = job->row[4 * x + 2],
            K = job->row[4 * x + 3];
        if (!inverted) {
          C = 255 - C;
          M = 255 - M;
          Y = 255 - Y;
          K = 255 - K;
        }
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
  pic_account_close(&job->memory);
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

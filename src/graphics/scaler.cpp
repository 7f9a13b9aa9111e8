#include "graphics/scaler.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/pixel_ops.h"
#include "graphics/scaler_testing.h"
#include "host/system.h"
#include "platform/sysutil.h"

namespace {

constexpr int64_t kOne = 16384;  // one pixel in 2.14 fixed point
// Below this many clipped source rows, starting threads costs more than it saves.
constexpr int kSplitRows = 100;

// The 2.14 step for a zoom; false for zooms that are not finite and positive, or whose step
// does not fit 32 bits (then no position can be computed without overflow).
bool step_for(double zoom, int32_t* step) {
  if (!(zoom > 0.0) || !std::isfinite(zoom)) return false;
  const double q = std::trunc(16384.0 / zoom);
  if (!(q <= 2147483647.0)) return false;
  *step = static_cast<int32_t>(q);
  return true;
}

// One axis. c is the source centre and e the destination centre (from the rectangles as
// passed), [lo, lo + n) the clipped source, o and len the clipped destination. Moves the first
// drawn position forward until it samples inside the source and drops the last ones until each
// sample's next neighbour is inside too. Closed forms of those loops, so a zero step or a huge
// rectangle cannot spin; every value stays far inside 64 bits (|step| < 2^31, |e - o| < 2^32).
bool fit_axis(int64_t c, int64_t e, int64_t lo, int64_t n, int64_t step, int64_t* o, int64_t* len,
              int64_t* pos) {
  int64_t p = c * kOne + step / 2 - step * (e - *o) - kOne / 2;
  const int64_t first = lo * kOne;
  if (p < first) {
    if (step == 0) return false;
    const int64_t k = (first - p + step - 1) / step;
    if (k >= *len) return false;
    *o += k;
    *len -= k;
    p += k * step;
  }
  const int64_t last = (lo + n) * kOne - kOne;  // a sample at or past this has no right neighbour
  if (p >= last) return false;
  if (step > 0) *len = std::min(*len, (last - p - 1) / step + 1);
  *pos = p;
  return true;
}

// Everything the workers read; they write only their own destination rows.
struct call {
  const uint8_t* sbits;  // source byte of the read box's top-left pixel
  size_t spitch;
  int rx, ry;      // page position of that pixel
  uint8_t* dbits;  // destination byte of the first drawn pixel
  size_t dpitch;
  int bpp;
  size_t n;  // drawn bytes per row
  int64_t y0;
  int32_t fy;
  bool direct;  // step 1 across: read-box rows are used as they are
  // Per destination byte k: byte offset of its left sample within a read-box row, and the
  // weights of the left and right samples (16384 - f in the low half, f in the high half).
  const int32_t* offs;
  const uint32_t* wts;
  int vec_from;  // first byte the gathering interpolation may take (see interp_gather_avx2)
  // The same samples in runs of 8 destination bytes whose samples all lie within 16 source
  // bytes: the run's first source byte, the positions of its left samples among those 16 (16-bit
  // lanes, high bytes 0x80) and the fractions f. Only when every run fits (zooms from about 2/3
  // up) and only for the runs whose 16 bytes lie inside the read box: short_runs of them.
  const int32_t* run_base;
  const uint8_t* run_ctrl;
  const uint16_t* run_frac;
  size_t short_runs;
  bool simd;
};

inline const uint8_t* source_row(const call& c, int y) {
  return c.sbits + static_cast<size_t>(y - c.ry) * c.spitch;
}

void interp_plain(const call& c, const uint8_t* row, uint8_t* out, size_t from) {
  const int32_t* offs = c.offs;
  const uint32_t* wts = c.wts;
  const int right = c.bpp;
  for (size_t k = from; k < c.n; ++k) {
    const uint8_t* p = row + offs[k];
    const uint32_t wt = wts[k];
    out[k] = static_cast<uint8_t>((p[0] * (wt & 0xFFFF) + p[right] * (wt >> 16)) >> 14);
  }
}

// Eight destination bytes from bytes [at, at + 8): each lane gathers the 4 bytes that end with
// its right sample (24-bit: left sample, two more channels, right sample; 8-bit: two bytes
// before, left, right) and multiplies the two samples with their weights in one 16-bit pair
// multiply-add, which is exact: 255 x 16384 fits easily.
__attribute__((target("avx2"))) inline __m256i gather8_avx2(const call& c, const int* base,
                                                            size_t at, __m256i ctrl, __m256i back) {
  const __m256i idx =
      _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.offs + at)), back);
  const __m256i g = _mm256_shuffle_epi8(_mm256_i32gather_epi32(base, idx, 1), ctrl);
  const __m256i wt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.wts + at));
  return _mm256_srli_epi32(_mm256_madd_epi16(g, wt), 14);
}

// Any zoom: 32 destination bytes per step from c.vec_from on; returns the first byte left over.
// The gathered bytes never leave the read box: 8-bit lanes start two bytes before the left
// sample, so they run from the first byte whose offset is at least 2.
__attribute__((target("avx2"))) size_t interp_gather_avx2(const call& c, const uint8_t* row,
                                                          uint8_t* out) {
  const bool rgb = c.bpp == 3;
  const __m256i ctrl =
      rgb ? _mm256_setr_epi8(0, -1, 3, -1, 4, -1, 7, -1, 8, -1, 11, -1, 12, -1, 15, -1, 0, -1, 3,
                             -1, 4, -1, 7, -1, 8, -1, 11, -1, 12, -1, 15, -1)
          : _mm256_setr_epi8(2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1, 2, -1, 3,
                             -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
  const __m256i back = _mm256_set1_epi32(rgb ? 0 : 2);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const int* base = reinterpret_cast<const int*>(row);
  size_t k = static_cast<size_t>(c.vec_from);
  for (; k + 32 <= c.n; k += 32) {
    const __m256i a = _mm256_packs_epi32(gather8_avx2(c, base, k, ctrl, back),
                                         gather8_avx2(c, base, k + 8, ctrl, back));
    const __m256i b = _mm256_packs_epi32(gather8_avx2(c, base, k + 16, ctrl, back),
                                         gather8_avx2(c, base, k + 24, ctrl, back));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order));
  }
  return k;
}

// Runs q and q + 1 (16 destination bytes as 16-bit lanes). With d = right - left,
// (left x (16384 - f) + right x f) >> 14 = left + ((d x f) >> 14), and (d x f) >> 14 is the high
// half of (4d) x f, exact in 16 bits (|4d| <= 1020, f < 16384).
__attribute__((target("avx2"))) inline __m256i runs2_avx2(const call& c, const uint8_t* row,
                                                          size_t q, __m256i right) {
  const __m256i src = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.run_base[q]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c.run_base[q + 1])), 1);
  const __m256i ctrl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.run_ctrl + 16 * q));
  const __m256i a = _mm256_shuffle_epi8(src, ctrl);
  // The right samples: positions + bpp; the 0x80 bytes stay above 0x7F and still give 0.
  const __m256i b = _mm256_shuffle_epi8(src, _mm256_add_epi8(ctrl, right));
  const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.run_frac + 8 * q));
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 2), f));
}

// The short runs, 32 destination bytes per step; returns the first byte left over.
__attribute__((target("avx2"))) size_t interp_short_avx2(const call& c, const uint8_t* row,
                                                         uint8_t* out) {
  const __m256i right = _mm256_set1_epi8(static_cast<char>(c.bpp));
  size_t q = 0;
  for (; q + 4 <= c.short_runs; q += 4) {
    const __m256i lo = runs2_avx2(c, row, q, right), hi = runs2_avx2(c, row, q + 2, right);
    // packus gives runs q, q + 2 | q + 1, q + 3.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * q),
                        _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8));
  }
  return 8 * q;
}

bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

void interpolate(const call& c, const uint8_t* row, uint8_t* out) {
  size_t from = 0;
  if (c.simd && have_avx2()) {
    if (c.short_runs) {
      from = interp_short_avx2(c, row, out);
    } else {
      if (c.vec_from > 0) {
        // The first bytes, too close to the row start for a gather, the plain way.
        call head = c;
        head.n = static_cast<size_t>(c.vec_from);
        interp_plain(head, row, out, 0);
      }
      from = interp_gather_avx2(c, row, out);
    }
  }
  interp_plain(c, row, out, from);
}

// Destination rows [first, end) of the drawn rectangle. Each source row is interpolated once:
// two buffers hold the last two, and when the next row's upper source row is the previous
// lower one, the buffers change roles.
void draw_rows(const call& c, int first, int end, uint8_t* buf0, uint8_t* buf1) {
  uint8_t* buf[2] = {buf0, buf1};
  int held[2] = {-1, -1};
  // The buffer holding source row y, interpolating it into the buffer not holding keep.
  auto take = [&](int y, int keep) -> int {
    int slot = held[0] == y ? 0 : held[1] == y ? 1 : -1;
    if (slot < 0) {
      slot = held[0] == keep ? 1 : 0;
      interpolate(c, source_row(c, y), buf[slot]);
      held[slot] = y;
    }
    return slot;
  };
  for (int i = first; i < end; ++i) {
    const int64_t Y = c.y0 + int64_t{i} * c.fy;
    const int y = static_cast<int>(Y >> 14);
    const int v = static_cast<int>(Y >> 6) & 255;
    uint8_t* out = c.dbits + static_cast<size_t>(i) * c.dpitch;
    const uint8_t* upper;
    const uint8_t* lower;
    if (c.direct) {
      upper = source_row(c, y);
      lower = source_row(c, y + 1);
    } else {
      const int u = take(y, y + 1);
      const int l = take(y + 1, y);
      upper = buf[u];
      lower = buf[l];
    }
    // ((v + 1) lower + (256 - v) upper) >> 8; with v = 0 that is the upper row exactly.
    if (v == 0) {
      std::memcpy(out, upper, c.n);
    } else {
      std::memcpy(out, lower, c.n);
      row_blend8(out, upper, static_cast<int>(c.n), v);
    }
  }
}

// The sample tables of one call (left uninitialised: every entry is written).
struct column_table {
  std::unique_ptr<int32_t[]> offs;
  std::unique_ptr<uint32_t[]> wts;
  std::unique_ptr<int32_t[]> run_base;
  std::unique_ptr<uint8_t[]> run_ctrl;
  std::unique_ptr<uint16_t[]> run_frac;
};

// What calls set up before drawing, kept on each thread for the next calls: the window's picture
// is scaled tile by tile (16 columns of tiles, a page and then its alpha page), the same tiles
// frame after frame, and building the tables and taking the row buffers anew took about a sixth
// of a call on eight threads. The tables depend only on the columns drawn and where they sample.
struct column_key {
  int width = 0, bpp = 0, rx = 0;
  int32_t fx = 0;
  int64_t x0 = 0;  // with the width and step, also what a read-box row holds
  bool operator==(const column_key&) const = default;
};
struct column_entry {
  column_key key;
  column_table columns;
  int vec_from = 0;
  size_t short_runs = 0;
  uint64_t used = 0;  // when last used, to drop the oldest
};
struct call_cache {
  static constexpr size_t kEntries = 32;  // every column of tiles at both depths
  std::vector<std::unique_ptr<column_entry>> entries;
  uint64_t clock = 0;
  uint8_t* block = nullptr;  // row buffers (mem_alloc), block_bytes long
  size_t block_bytes = 0;
  ~call_cache() { mem_free(block); }
};
call_cache& cache() {
  thread_local call_cache c;
  return c;
}

void build_columns(const hq_plan& plan, int bpp, int rx, column_table* t, int* vec_from) {
  const int w = plan.dst.width;
  const size_t n = static_cast<size_t>(w) * bpp;
  t->offs.reset(new int32_t[n]);
  t->wts.reset(new uint32_t[n]);
  int32_t* offs = t->offs.get();
  uint32_t* wts = t->wts.get();
  int64_t X = plan.x0;
  int first_far = w;  // first pixel at least two bytes into the read box
  for (int j = 0; j < w; ++j, X += plan.fx) {
    const int32_t off = static_cast<int32_t>((X >> 14) - rx) * bpp;
    const uint32_t f = static_cast<uint32_t>(X & 16383), wt = (16384 - f) | (f << 16);
    if (off >= 2 && first_far == w) first_far = j;
    for (int ch = 0; ch < bpp; ++ch) {
      offs[j * bpp + ch] = off + ch;
      wts[j * bpp + ch] = wt;
    }
  }
  *vec_from = bpp == 3 ? 0 : first_far;
}

// Runs of 8 destination bytes for the shuffling interpolation; returns how many can use it: 0
// when some run's samples spread over more than 16 source bytes, else the leading runs whose 16
// source bytes end inside a read-box row of row_bytes bytes, in whole steps of four runs.
size_t build_runs(column_table* t, size_t n, int bpp, size_t row_bytes) {
  const size_t runs = n / 8;
  if (runs == 0) return 0;
  t->run_base.reset(new int32_t[runs]);
  t->run_ctrl.reset(new uint8_t[16 * runs]);
  t->run_frac.reset(new uint16_t[8 * runs]);
  const int32_t* offs = t->offs.get();
  const uint32_t* wts = t->wts.get();
  size_t usable = 0;
  for (size_t q = 0; q < runs; ++q) {
    const int32_t* o = offs + 8 * q;
    // Offsets are not monotonic within a run: the channels of a pixel come in turn.
    int32_t low = o[0], high = o[0];
    for (int i = 1; i < 8; ++i) {
      low = std::min(low, o[i]);
      high = std::max(high, o[i]);
    }
    if (high + bpp - low > 15) return 0;
    t->run_base[q] = low;
    for (int i = 0; i < 8; ++i) {
      t->run_ctrl[16 * q + 2 * i] = static_cast<uint8_t>(o[i] - low);
      t->run_ctrl[16 * q + 2 * i + 1] = 0x80;
      t->run_frac[8 * q + i] = static_cast<uint16_t>(wts[8 * q + i] >> 16);
    }
    if (static_cast<size_t>(low) + 16 <= row_bytes) usable = q + 1;
  }
  return usable & ~size_t{3};
}

}  // namespace

bool hq_make_plan(const page* src, const page_rect* srect, const page* dst, const page_rect* drect,
                  double xzoom, double yzoom, int processors, hq_plan* plan) {
  if (!src || !dst || !srect || !drect || !plan) return false;
  if (src->is_8bit != dst->is_8bit) return false;
  int32_t fx, fy;
  if (!step_for(xzoom, &fx) || !step_for(yzoom, &fy)) return false;
  const int64_t cx = int64_t{srect->x} + srect->width / 2,
                cy = int64_t{srect->y} + srect->height / 2;
  const int64_t ex = int64_t{drect->x} + drect->width / 2,
                ey = int64_t{drect->y} + drect->height / 2;
  page_rect s = *srect, d = *drect;
  if (page_clip_rect(src, &s) || page_clip_rect(dst, &d)) return false;
  int64_t x0 = d.x, w = d.width, y0 = d.y, h = d.height, X0, Y0;
  if (!fit_axis(cx, ex, s.x, s.width, fx, &x0, &w, &X0)) return false;
  if (!fit_axis(cy, ey, s.y, s.height, fy, &y0, &h, &Y0)) return false;
  plan->src = s;
  plan->dst = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w),
               static_cast<int32_t>(h)};
  plan->fx = fx;
  plan->fy = fy;
  plan->x0 = X0;
  plan->y0 = Y0;
  int n = 0;
  if (s.height >= kSplitRows)
    n = processors >= 8 ? 8 : processors >= 4 ? 4 : processors >= 2 ? 2 : 0;
  plan->workers = n;
  const int rows = plan->dst.height, q = n ? rows / n : 0;
  for (int k = 0; k < 8; ++k) {
    plan->band_first[k] = k < n ? k * q : 0;
    plan->band_end[k] = k < n ? (k == n - 1 ? rows : (k + 1) * q) : 0;
  }
  return true;
}

int hq_modify_copy_with(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                        double xzoom, double yzoom, const hq_options& options) {
  if (!src || !dst) return 0;
  if (src->is_8bit != dst->is_8bit) {
    host::debug_output("HQGrpModifyCopy NotSupportFormat\n");
    return 0;
  }
  hq_plan plan;
  if (!hq_make_plan(src, srect, dst, drect, xzoom, yzoom, options.processors, &plan)) return 0;
  const int bpp = src->is_8bit ? 1 : 3;
  const page_rect& d = plan.dst;
  // The source pixels read: each sample and its right and lower neighbours.
  const int rx = static_cast<int>(plan.x0 >> 14), ry = static_cast<int>(plan.y0 >> 14);
  const int rw = static_cast<int>((plan.x0 + int64_t{plan.fx} * (d.width - 1)) >> 14) + 2 - rx;
  const int rh = static_cast<int>((plan.y0 + int64_t{plan.fy} * (d.height - 1)) >> 14) + 2 - ry;

  call c{};
  c.bpp = bpp;
  c.n = static_cast<size_t>(d.width) * bpp;
  c.y0 = plan.y0;
  c.fy = plan.fy;
  c.rx = rx;
  c.ry = ry;
  c.dpitch = static_cast<size_t>(dst->pitch);
  c.dbits = dst->bits + static_cast<size_t>(d.y) * c.dpitch + static_cast<size_t>(d.x) * bpp;
  c.simd = options.simd;
  // A copy within one page whose drawn pixels overlap the pixels it reads works from a copy of
  // them, so the picture does not depend on which rows were drawn first.
  uint8_t* snapshot = nullptr;
  const bool overlap =
      src == dst && rx < d.x + d.width && d.x < rx + rw && ry < d.y + d.height && d.y < ry + rh;
  if (overlap) {
    c.spitch = static_cast<size_t>(rw) * bpp;
    snapshot = static_cast<uint8_t*>(mem_alloc(static_cast<int>(c.spitch * rh)));
    if (!snapshot) return 0;
    for (int y = 0; y < rh; ++y)
      std::memcpy(
          snapshot + static_cast<size_t>(y) * c.spitch,
          src->bits + static_cast<size_t>(ry + y) * src->pitch + static_cast<size_t>(rx) * bpp,
          c.spitch);
    c.sbits = snapshot;
  } else {
    c.spitch = static_cast<size_t>(src->pitch);
    c.sbits = src->bits + static_cast<size_t>(ry) * c.spitch + static_cast<size_t>(rx) * bpp;
  }

  // With a step of one pixel every fraction is 0 and the read box starts at the first sample.
  c.direct = plan.fx == kOne;
  call_cache& kept = cache();
  if (!c.direct) {
    const column_key key = {d.width, bpp, rx, plan.fx, plan.x0};
    column_entry* e = nullptr;
    for (auto& k : kept.entries)
      if (k->key == key) e = k.get();
    if (!e) {
      if (kept.entries.size() < call_cache::kEntries) {
        kept.entries.push_back(std::make_unique<column_entry>());
        e = kept.entries.back().get();
      } else {
        e = std::min_element(kept.entries.begin(), kept.entries.end(),
                             [](const auto& a, const auto& b) { return a->used < b->used; })
                ->get();
      }
      e->key = {};  // not valid until both tables are built
      build_columns(plan, bpp, rx, &e->columns, &e->vec_from);
      e->short_runs = build_runs(&e->columns, c.n, bpp, static_cast<size_t>(rw) * bpp);
      e->key = key;
    }
    e->used = ++kept.clock;
    c.vec_from = e->vec_from;
    c.short_runs = e->short_runs;
    c.offs = e->columns.offs.get();
    c.wts = e->columns.wts.get();
    c.run_base = e->columns.run_base.get();
    c.run_ctrl = e->columns.run_ctrl.get();
    c.run_frac = e->columns.run_frac.get();
  }

  // One pair of row buffers (w x 3 + 256 bytes each) per worker, all in one block taken here: an
  // out-of-memory box must come from the calling thread, never from a worker while it waits.
  const int bands = plan.workers ? plan.workers : 1;
  const size_t stride =
      (static_cast<size_t>(d.width) * 3 + 256 + 63) & ~size_t{63};  // own cache lines
  uint8_t* block = nullptr;
  if (!c.direct) {
    const size_t need = stride * 2 * bands + 64;
    if (kept.block_bytes < need) {
      mem_free(kept.block);
      kept.block = nullptr;
      kept.block_bytes = 0;
      kept.block = static_cast<uint8_t*>(mem_alloc(static_cast<int>(need)));
      if (!kept.block) {
        mem_free(snapshot);
        return 0;  // mem_alloc has told the user
      }
      kept.block_bytes = need;
    }
    block = kept.block;
  }
  uint8_t* first_buffer =
      block ? block + (64 - reinterpret_cast<uintptr_t>(block) % 64) % 64 : nullptr;
  auto buffer = [&](int i) { return first_buffer ? first_buffer + stride * i : nullptr; };

  int ran = 0;
  if (plan.workers == 0) {
    draw_rows(c, 0, d.height, buffer(0), buffer(1));
  } else {
    // A worker per band that has rows (fewer rows than workers leave bands empty); the calling
    // thread takes the first instead of only waiting.
    struct work {
      const call* c;
      int first[8], end[8];
      uint8_t* buf[16];
    } job{&c, {}, {}, {}};
    int count = 0;
    for (int k = 0; k < plan.workers; ++k) {
      if (plan.band_first[k] >= plan.band_end[k]) continue;
      job.first[count] = plan.band_first[k];
      job.end[count] = plan.band_end[k];
      job.buf[2 * count] = buffer(2 * k);
      job.buf[2 * count + 1] = buffer(2 * k + 1);
      ++count;
    }
    ran = host::run_threads(
        count,
        [](void* context, int k) {
          const work* w = static_cast<const work*>(context);
          draw_rows(*w->c, w->first[k], w->end[k], w->buf[2 * k], w->buf[2 * k + 1]);
        },
        &job, true);
    // The calling thread drew the first band beside the workers.
    if (count > 0) ran += 1;
  }
  mem_free(snapshot);
  return ran;
}

void HQGrpModifyCopy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     double xzoom, double yzoom) {
  hq_modify_copy_with(src, srect, dst, drect, xzoom, yzoom, {cpu_count(), true});
}

/*
 * Draws on pages: copies, swaps, blends, arithmetic mixes, colour fills and effects, stretches and
 * rotations. A rectangle function checks the page depths, clips, and walks the rows, turning
 * palette rows into 24-bit colours where needed. The busiest row loops pick AVX2, SSSE3, SSE2 or
 * plain code by processor and by the shared SIMD limit. Alpha values give the share of the
 * destination that stays, so 0 draws the source and 255 keeps what is there. Scratch rows and the
 * alpha weight tables belong to each thread.
 */
#include "graphics/pixel_ops.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/picture_files.h"
#include "graphics/reset_parts.h"
#include "graphics/scaler.h"
#include "graphics/sprite.h"
#include "platform/random.h"

namespace {

// There is no bounds check here, so callers clip first. The offsets are widened before multiplying
// so that a row number times the pitch cannot overflow an int.
inline uint8_t* at(page* p, int x, int y) {
  return p->bits + static_cast<std::ptrdiff_t>(y) * p->pitch +
         static_cast<std::ptrdiff_t>(x) * (p->is_8bit ? 1 : 3);
}

// The alpha page when it is usable: 8-bit and of the page's own size.
inline page* alpha_of(page* p) {
  // An alpha page of another depth or size counts as none. That is why a position clipped to the
  // page can be used in its alpha page without clipping again.
  page* a = p->alpha;
  if (a && a->is_8bit && a->width == p->width && a->height == p->height) return a;
  return nullptr;
}

// Clips a source rectangle and a destination point together; false when nothing remains.
bool clip_pair(page* src, const page_rect* srect, page* dst, const page_rect* drect, page_rect* s,
               page_rect* d) {
  *s = *srect;
  *d = *drect;
  // Works on copies, because the rectangles of the caller are const and the rotation code reuses
  // its own after clipping.
  return page_clip_copy(src, s, dst, d) == 0;
}

inline bool level_in_range(int L) { return L >= 0 && L <= 255; }

inline uint8_t to_byte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A level outside 0..255 follows the formula as written, in 64 bits, and each result is limited
// to a byte: a negative level draws past the source, one above 255 past the destination.
void blend_any_level(uint8_t* d, const uint8_t* s, int n, int L) {
  // The weights add up to 257, so equal bytes stay equal: 257 * v >> 8 is v for any byte. With L =
  // -101 the weights are -100 and 357, and d = 100, s = 200 give 61400 >> 8 = 239, beyond the
  // source value.
  const int64_t wd = int64_t{L} + 1, ws = 256 - int64_t{L};
  for (int i = 0; i < n; ++i) d[i] = to_byte((wd * d[i] + ws * s[i]) >> 8);
}

bool have_avx2();

// The constant blend 32 bytes at a time; returns the bytes done.
__attribute__((target("avx2"))) int blend_const_avx2(uint8_t* d, const uint8_t* s, int n,
                                                     unsigned wd, unsigned ws) {
  const __m256i vwd = _mm256_set1_epi16(static_cast<short>(wd));
  const __m256i vws = _mm256_set1_epi16(static_cast<short>(ws));
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  // Stops while fewer than 32 bytes remain, so no load or store passes the end of the row; the
  // caller finishes the rest from the returned index.
  for (; i + 32 <= n; i += 32) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    // The bytes are widened to 16 bits inside each 128-bit lane, and the pack below works inside
    // the same lanes, so the byte order is restored. The shift must be the logical one, since a
    // sum may reach 65535 and would look negative as a signed value.
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), vwd),
                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), vws));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), vwd),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), vws));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)));
  }
  return i;
}

// d = (wd * d + ws * s) >> 8 per byte, with wd + ws <= 257 so every sum fits 16 bits.
void blend_const(uint8_t* d, const uint8_t* s, int n, unsigned wd, unsigned ws) {
  // The three loops continue from the same index and compute the same formula, so the split does
  // not show in the picture. A row of 50 bytes takes 32 with AVX2, 16 with SSE2 and 2 one by one.
  int i = n >= 32 && have_avx2() ? blend_const_avx2(d, s, n, wd, ws) : 0;
  const __m128i vwd = _mm_set1_epi16(static_cast<short>(wd));
  const __m128i vws = _mm_set1_epi16(static_cast<short>(ws));
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), vwd),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), vws));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), vwd),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), vws));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
  for (; i < n; ++i) d[i] = static_cast<uint8_t>((wd * d[i] + ws * s[i]) >> 8);
}

// Per-byte weights: d = (wd[i] * d + ws[i] * s) >> 8.
void blend_weights(uint8_t* d, const uint8_t* s, const uint16_t* wd, const uint16_t* ws, int n) {
  // Each pair of weights must add up to at most 257, or the 16-bit sums wrap. The pairs 256 and 0,
  // and 0 and 256, reproduce one side exactly, because 256 * v >> 8 is v.
  int i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i wdl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wd + i));
    __m128i wdh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wd + i + 8));
    __m128i wsl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ws + i));
    __m128i wsh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ws + i + 8));
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), wdl),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), wsl));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), wdh),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), wsh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
  }
  for (; i < n; ++i) d[i] = static_cast<uint8_t>((wd[i] * d[i] + ws[i] * s[i]) >> 8);
}

// Scratch rows reused between calls, one set per thread (the compositor draws bands of rows on
// the worker pool).
std::vector<uint8_t>& scratch(int which) {
  // Slot 0 holds rows turned from palette to colour and the saved row of the swap, slot 1 a copy
  // of a source row from the destination's own page, slot 2 the colour rows of the stretch. The
  // alpha copy can use slots 0 and 1 at once, so they must stay apart.
  thread_local std::vector<uint8_t> rows[3];
  return rows[which];
}

uint8_t* scratch_row(int which, size_t bytes) {
  auto& v = scratch(which);
  // Rows grow and are not shrunk. Growing may move the buffer, so a pointer from an earlier call
  // for the same slot must not be used after this.
  if (v.size() < bytes) v.resize(bytes);
  return v.data();
}

// A 24-bit view of a source row: the row itself, or its palette colours for an 8-bit page.
const uint8_t* source_row24(page* src, int x, int y, int w, int which) {
  // The result points either into the page or into the scratch slot. In the second case the next
  // call with the same slot overwrites it, so it is good for one row at a time.
  if (!src->is_8bit) return at(src, x, y);
  uint8_t* out = scratch_row(which, static_cast<size_t>(w) * 3);
  const uint8_t* in = at(src, x, y);
  const page_rgbquad* pal = src->palette;
  for (int i = 0; i < w; ++i) {
    const page_rgbquad& c = pal[in[i]];
    out[3 * i] = c.blue;
    out[3 * i + 1] = c.green;
    out[3 * i + 2] = c.red;
  }
  return out;
}

// Runs rows top-down when the destination starts above the source, else bottom-up, so that
// rectangles of one page that overlap are handled as if the source were read first.
template <class F>
void for_rows(const page_rect& s, const page_rect& d, F&& f) {
  // Moving rows 0 to 4 down by two writes row 6 first and row 2 last, so row 2 has been read
  // before it is replaced. At equal heights the order of rows does not matter, but overlap inside
  // a row is left to f.
  if (d.y < s.y) {
    for (int i = 0; i < s.height; ++i) f(i);
  } else {
    for (int i = s.height - 1; i >= 0; --i) f(i);
  }
}

// One row of the alpha copy, 16 pixels at a time with byte shuffles (SSSE3). Per pixel,
// t = a + L; the blend weight t + 1 is spread to the pixel's three bytes, and the pixels with
// t >= 254 (keep) or t <= 1 (copy) are selected afterwards, so every result is exact.
__attribute__((target("ssse3"))) int alpha_row_ssse3(uint8_t* out, const uint8_t* in,
                                                     const uint8_t* arow, int n, int L) {
  const __m128i zero = _mm_setzero_si128();
  // L must lie between -256 and 254, as the caller arranges, so that a + L stays far inside signed
  // 16 bits and the compares below are right.
  const __m128i vL = _mm_set1_epi16(static_cast<short>(L));
  const __m128i c253 = _mm_set1_epi16(253), c2 = _mm_set1_epi16(2), c257 = _mm_set1_epi16(257);
  // Byte j of vector v takes pixel (16 v + j) / 3.
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 =
      _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(arow + x));
    __m128i tlo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), vL);
    __m128i thi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), vL);
    // Each compare gives all ones or all zeros per pixel, and the signed pack turns that into 0xFF
    // or 0 per byte, ready for the movemask and for spreading over the three colour bytes.
    __m128i keep = _mm_packs_epi16(_mm_cmpgt_epi16(tlo, c253), _mm_cmpgt_epi16(thi, c253));
    __m128i copy = _mm_packs_epi16(_mm_cmplt_epi16(tlo, c2), _mm_cmplt_epi16(thi, c2));
    int mk = _mm_movemask_epi8(keep), mc = _mm_movemask_epi8(copy);
    uint8_t* o = out + 3 * x;
    const uint8_t* i = in + 3 * x;
    // Nothing is written for a block that keeps all its pixels, since the destination already
    // holds the result.
    if (mk == 0xFFFF) continue;
    if (mc == 0xFFFF) {
      std::memcpy(o, i, 48);
      continue;
    }
    // Weight t + 1 for the blended pixels, clamped so it fits a byte (the others are selected).
    __m128i wlo = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(tlo, c2), c253), _mm_set1_epi16(1));
    __m128i whi = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(thi, c2), c253), _mm_set1_epi16(1));
    __m128i w8 = _mm_packus_epi16(wlo, whi);
    const __m128i spreads[3] = {spread0, spread1, spread2};
    // Most of the cost of mixing the results is skipped when no pixel of the block is a keep or
    // copy pixel.
    const bool select = (mk | mc) != 0;
    for (int v = 0; v < 3; ++v) {
      __m128i wd = _mm_shuffle_epi8(w8, spreads[v]);
      __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * v));
      __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i + 16 * v));
      // (wd d + (257 - wd) s) = wd (d - s) + 257 s, kept in 16 bits: the final sum is < 65536
      // and the wrap of the intermediate terms cancels.
      __m128i wdl = _mm_unpacklo_epi8(wd, zero), wdh = _mm_unpackhi_epi8(wd, zero);
      __m128i dl = _mm_unpacklo_epi8(dv, zero), dh = _mm_unpackhi_epi8(dv, zero);
      __m128i sl = _mm_unpacklo_epi8(sv, zero), sh = _mm_unpackhi_epi8(sv, zero);
      // With d = 0, s = 255 and weight 254 the two terms are -64770 and 65535. The first does not
      // fit 16 bits, yet the sum is 765 modulo 65536, and 765 >> 8 gives the right 2.
      __m128i lo =
          _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(dl, sl), wdl), _mm_mullo_epi16(sl, c257));
      __m128i hi =
          _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(dh, sh), wdh), _mm_mullo_epi16(sh, c257));
      __m128i r = _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
      if (select) {
        // The masks are spread with the same controls as the weights, so all three bytes of a
        // pixel make the same choice: keep takes dv, copy takes sv, and the rest take the blend.
        __m128i km = _mm_shuffle_epi8(keep, spreads[v]);
        __m128i cm = _mm_shuffle_epi8(copy, spreads[v]);
        r = _mm_or_si128(_mm_andnot_si128(_mm_or_si128(km, cm), r),
                         _mm_or_si128(_mm_and_si128(km, dv), _mm_and_si128(cm, sv)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * v), r);
    }
  }
  // The count is a multiple of 16; the caller must draw the remaining 0 to 15 pixels.
  return x;
}

// Byte controls that spread 32 per-pixel bytes to the 96 bytes of 32 pixels: output vector v
// (bytes 32 v .. 32 v + 31) takes pixel byte / 3 from a register whose two lanes hold pixels
// 0-15 and 0-15 (v = 0), 0-15 and 16-31 (v = 1) or 16-31 and 16-31 (v = 2).
struct spread_controls {
  // The alignment is needed by the aligned loads that read these rows in the AVX2 code.
  alignas(32) uint8_t c[3][32];
  constexpr spread_controls() : c{} {
    for (int v = 0; v < 3; ++v)
      for (int b = 0; b < 32; ++b) {
        // The AVX2 byte shuffle cannot cross 128-bit lanes, so an index must lie in 0..15 of its
        // own lane. For v = 1, byte 0 takes pixel 10 as index 10, and byte 16 takes pixel 16 as
        // index 0. For v = 2, byte 0 takes pixel 21 as index 5.
        const int lane = b / 16, pixel = (32 * v + b) / 3;
        const int base = v == 0 ? 0 : v == 2 ? 16 : 16 * lane;
        c[v][b] = static_cast<uint8_t>(pixel - base);
      }
  }
};
constexpr spread_controls kSpread32;

// The same row 32 pixels at a time (AVX2). The blend (wd d + ws s) >> 8 with wd + ws = 257 runs
// as one multiply-add of byte pairs: with d and s biased by -128 the sum is X - 32896, exact
// except below -32768, where it saturates; there X < 128, and the result 0 is right anyway.
// Blended weights are 3..254, so both fit a byte; keep and copy pixels are selected afterwards.
// Inlined into the rectangle loop below, so its constants are set up once per rectangle.
__attribute__((target("avx2"), always_inline)) inline int alpha_row_avx2_body(uint8_t* out,
                                                                              const uint8_t* in,
                                                                              const uint8_t* arow,
                                                                              int n, int L) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i vL = _mm256_set1_epi16(static_cast<short>(L));
  const __m256i c253 = _mm256_set1_epi16(253), c2 = _mm256_set1_epi16(2), c1 = _mm256_set1_epi16(1);
  const __m256i bias8 = _mm256_set1_epi8(static_cast<char>(0x80)), one8 = _mm256_set1_epi8(1);
  const __m256i bias16 = _mm256_set1_epi16(static_cast<short>(0x8080));
  const __m256i ctrl[3] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread32.c[0])),
                           _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread32.c[1])),
                           _mm256_load_si256(reinterpret_cast<const __m256i*>(kSpread32.c[2]))};
  // Blocks that keep or copy every pixel are told from the alpha bytes alone: keep where
  // a >= 254 - L, copy where a <= 1 - L (thresholds outside a byte: always or never).
  const bool can_keep = 254 - L <= 255, can_copy = 1 - L >= 0;
  // At L = 0 a block is kept from alpha 254 and copied up to alpha 1. At L = -10 keeping would
  // need alpha 264, so can_keep is false, and copying reaches up to 11. The clamp merely makes the
  // unused threshold fit a byte.
  const __m256i keep_from = _mm256_set1_epi8(static_cast<char>(std::clamp(254 - L, 0, 255)));
  const __m256i copy_to = _mm256_set1_epi8(static_cast<char>(std::clamp(1 - L, 0, 255)));
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(arow + x));
    if (can_keep) {
      // AVX2 has no unsigned byte compare. The saturating subtraction gives 0 exactly where a is
      // at least keep_from, so an all-zero register means that the whole block is kept.
      const __m256i below = _mm256_subs_epu8(keep_from, a);
      if (_mm256_testz_si256(below, below)) continue;
    }
    if (can_copy) {
      // The mirrored test: the difference is 0 exactly where a is at most copy_to, so an all-zero
      // register means a plain copy of 96 bytes.
      const __m256i above = _mm256_subs_epu8(a, copy_to);
      if (_mm256_testz_si256(above, above)) {
        const __m256i* from = reinterpret_cast<const __m256i*>(in + 3 * x);
        __m256i* to = reinterpret_cast<__m256i*>(out + 3 * x);
        const __m256i v0 = _mm256_loadu_si256(from), v1 = _mm256_loadu_si256(from + 1),
                      v2 = _mm256_loadu_si256(from + 2);
        _mm256_storeu_si256(to, v0);
        _mm256_storeu_si256(to + 1, v1);
        _mm256_storeu_si256(to + 2, v2);
        continue;
      }
    }
    // Unpacking and packing within lanes keep the pixel order.
    const __m256i tlo = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), vL);
    const __m256i thi = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), vL);
    const __m256i keep =
        _mm256_packs_epi16(_mm256_cmpgt_epi16(tlo, c253), _mm256_cmpgt_epi16(thi, c253));
    const __m256i copy =
        _mm256_packs_epi16(_mm256_cmpgt_epi16(c2, tlo), _mm256_cmpgt_epi16(c2, thi));
    const uint32_t mk = static_cast<uint32_t>(_mm256_movemask_epi8(keep));
    const uint32_t mc = static_cast<uint32_t>(_mm256_movemask_epi8(copy));
    uint8_t* o = out + 3 * x;
    const uint8_t* i = in + 3 * x;
    if (mk == 0xFFFFFFFFu) continue;
    if (mc == 0xFFFFFFFFu) {
      std::memcpy(o, i, 96);
      continue;
    }
    const __m256i w8 = _mm256_packus_epi16(
        _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(tlo, c2), c253), c1),
        _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(thi, c2), c253), c1));
    // 0x44 repeats the low lane in both lanes and 0xEE the high lane. That gives the three
    // arrangements of pixels that kSpread32 indexes: 0-15 twice, 0-15 with 16-31, and 16-31 twice.
    const __m256i wsrc[3] = {_mm256_permute4x64_epi64(w8, 0x44), w8,
                             _mm256_permute4x64_epi64(w8, 0xEE)};
    const bool select = (mk | mc) != 0;
    __m256i ksrc[3] = {}, csrc[3] = {};  // set before use; zeroed for the optimiser
    // The masks need the same lane arrangement as the weights, because the same controls spread
    // them.
    if (select) {
      ksrc[0] = _mm256_permute4x64_epi64(keep, 0x44), ksrc[1] = keep,
      ksrc[2] = _mm256_permute4x64_epi64(keep, 0xEE);
      csrc[0] = _mm256_permute4x64_epi64(copy, 0x44), csrc[1] = copy,
      csrc[2] = _mm256_permute4x64_epi64(copy, 0xEE);
    }
    for (int v = 0; v < 3; ++v) {
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 32 * v));
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i + 32 * v));
      const __m256i wd = _mm256_shuffle_epi8(wsrc[v], ctrl[v]);
      // Byte arithmetic is modulo 256, so 1 - wd equals 257 - wd here: for wd = 200 it gives 57.
      // This holds because the clamped weights keep the true result within 3..254.
      const __m256i ws = _mm256_sub_epi8(one8, wd);  // 257 - wd, as a byte
      const __m256i db = _mm256_xor_si256(dv, bias8), sb = _mm256_xor_si256(sv, bias8);
      // The multiply-add takes its first operand as unsigned and its second as signed, so the
      // weights must come first and the biased colours second. Interleaving puts wd beside d and
      // ws beside s, and each 16-bit result is the sum for one byte.
      const __m256i mlo =
          _mm256_maddubs_epi16(_mm256_unpacklo_epi8(wd, ws), _mm256_unpacklo_epi8(db, sb));
      const __m256i mhi =
          _mm256_maddubs_epi16(_mm256_unpackhi_epi8(wd, ws), _mm256_unpackhi_epi8(db, sb));
      // Adding 32896 removes the bias. For d = s = 0 the true sum -32896 saturates to -32768, so
      // 128 comes back instead of 0, and the shift still gives 0. The largest sum, 65535 - 32896 =
      // 32639, fits without saturating.
      __m256i r = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(mlo, bias16), 8),
                                      _mm256_srli_epi16(_mm256_add_epi16(mhi, bias16), 8));
      if (select) {
        const __m256i km = _mm256_shuffle_epi8(ksrc[v], ctrl[v]);
        const __m256i cm = _mm256_shuffle_epi8(csrc[v], ctrl[v]);
        r = _mm256_or_si256(_mm256_andnot_si256(_mm256_or_si256(km, cm), r),
                            _mm256_or_si256(_mm256_and_si256(km, dv), _mm256_and_si256(cm, sv)));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * v), r);
    }
  }
  // A remaining 16 pixels go through the 16-pixel row.
  if (n - x >= 16) x += alpha_row_ssse3(out + 3 * x, in + 3 * x, arow + x, n - x, L);
  // Fewer than 16 pixels are left at this point, which is what alpha_row_end can take in its one
  // padded block.
  return x;
}

__attribute__((target("avx2"))) int alpha_row_avx2(uint8_t* out, const uint8_t* in,
                                                   const uint8_t* arow, int n, int L) {
  return alpha_row_avx2_body(out, in, arow, n, L);
}

// The end of a row shorter than a 16-pixel block: kept or copied whole when its alpha bytes
// say so, else run as one padded block on copies (the padding keeps its pixels).
__attribute__((target("ssse3"))) void alpha_row_end(uint8_t* out, const uint8_t* in,
                                                    const uint8_t* arow, int n, int L,
                                                    const uint8_t* kind) {
  // Testing the smallest and largest alpha is enough, because the kind moves from copy through
  // blend to keep as alpha rises. If both ends are of the same kind, so is everything between
  // them. n must be 1 to 15.
  uint8_t lo = 255, hi = 0;
  for (int j = 0; j < n; ++j) {
    lo = std::min(lo, arow[j]);
    hi = std::max(hi, arow[j]);
  }
  if (kind[lo] == 1 && kind[hi] == 1) return;
  if (kind[lo] == 0 && kind[hi] == 0) {
    std::memcpy(out, in, static_cast<size_t>(n) * 3);
    return;
  }
  // The 16-pixel code reads and writes 48 colour bytes, which at the end of a row would reach
  // beyond the rectangle. Working on local blocks avoids that, and since n pixels alone are copied
  // back, the padding never shows.
  alignas(16) uint8_t t_out[48] = {}, t_in[48] = {}, t_a[16];
  std::memset(t_a, 255, sizeof t_a);
  std::memcpy(t_a, arow, static_cast<size_t>(n));
  std::memcpy(t_in, in, static_cast<size_t>(n) * 3);
  std::memcpy(t_out, out, static_cast<size_t>(n) * 3);
  alpha_row_ssse3(t_out, t_in, t_a, 16, L);
  std::memcpy(out, t_out, static_cast<size_t>(n) * 3);
}

// Every row of a rectangle in one call (24-bit source with its alpha page, no overlap): the
// compositor draws many pieces of few rows, so nothing is set up per row.
__attribute__((target("avx2"))) void alpha_rect_avx2(uint8_t* out, int out_pitch, const uint8_t* in,
                                                     int in_pitch, const uint8_t* arow, int a_pitch,
                                                     int w, int h, int L, const uint8_t* kind) {
  for (int i = 0; i < h; ++i) {
    // A row of 70 pixels has 64 drawn by the body and its last 6 by alpha_row_end. The pointers
    // then advance by the pitch of each page, which need not be equal.
    const int x = alpha_row_avx2_body(out, in, arow, w, L);
    if (x < w) alpha_row_end(out + 3 * x, in + 3 * x, arow + x, w - x, L, kind);
    out += out_pitch;
    in += in_pitch;
    arow += a_pitch;
  }
}

// 2 allows AVX2, 1 stops at SSSE3, and 0 leaves the SSE2 and plain loops. It is one value for all
// threads.
int g_simd_limit = 2;  // tests lower it to reach the other paths

bool have_avx2() {
  // The processor is asked once, but the limit is read on each call, so lowering it takes effect
  // even after the first use.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && g_simd_limit >= 2;
}

bool have_ssse3() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes && g_simd_limit >= 1;
}

}  // namespace

void pixel_ops_simd_limit(int level) { g_simd_limit = level; }

void graphics_detail::pixel_ops_reset() { g_simd_limit = 2; }

// Level 0 gives the source exactly, as (d + 256 * s) >> 8 is s, and level 255 keeps the
// destination. At level 128 the weights are 129 and 128, so d = 200 and s = 100 give 38600 >> 8 =
// 150. The ends therefore need no special case.
void row_blend8(uint8_t* d, const uint8_t* s, int n, int L) {
  if (n <= 0) return;
  if (!level_in_range(L)) return blend_any_level(d, s, n, L);
  blend_const(d, s, n, static_cast<unsigned>(L + 1), static_cast<unsigned>(256 - L));
}

void row_blend24(uint8_t* d, const uint8_t* s, int n, int L) {
  if (n <= 0) return;
  // n counts pixels, while the blends count bytes, hence the factor of 3.
  if (!level_in_range(L)) return blend_any_level(d, s, 3 * n, L);
  blend_const(d, s, 3 * n, static_cast<unsigned>(L + 1), static_cast<unsigned>(256 - L));
}

void row_blend_pal(uint8_t* d, const uint8_t* s, const page_rgbquad* palette, int n, int L) {
  // Two product tables: the destination and the palette terms are rounded separately. Outside
  // 0..255 the products leave a byte, and so may their sum, which is then limited to one.
  int32_t td[256], ts[256];
  // Rounding each term down by itself can lose one: at level 128, d = 101 and a palette value of
  // 101 give 50 + 50 = 100, where row_blend24 would give 101. Merging the terms would change the
  // picture.
  for (int v = 0; v < 256; ++v) {
    td[v] = static_cast<int32_t>(((int64_t{L} + 1) * v) >> 8);
    ts[v] = static_cast<int32_t>(((256 - int64_t{L}) * v) >> 8);
  }
  // The palette must have an entry for each index found in the row, since nothing checks the
  // index.
  for (int i = 0; i < n; ++i) {
    const page_rgbquad& c = palette[s[i]];
    d[3 * i] = to_byte(int64_t{td[d[3 * i]]} + ts[c.blue]);
    d[3 * i + 1] = to_byte(int64_t{td[d[3 * i + 1]]} + ts[c.green]);
    d[3 * i + 2] = to_byte(int64_t{td[d[3 * i + 2]]} + ts[c.red]);
  }
}

void page_copy_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect) {
  page_rect s, d;
  if (!src || !dst || !clip_pair(src, srect, dst, drect, &s, &d)) return;
  // A 24-bit picture is not reduced to palette indices, so this pair of depths draws nothing.
  if (!src->is_8bit && dst->is_8bit) return;
  if (src->is_8bit && !dst->is_8bit) {
    uint32_t pal[256];
    for (int i = 0; i < 256; ++i) {
      const page_rgbquad& c = src->palette[i];
      // Blue sits in the low byte, so the three shifts below write the page order of blue, green,
      // red.
      pal[i] = c.blue | (c.green << 8) | (c.red << 16);
    }
    for_rows(s, d, [&](int i) {
      const uint8_t* in = at(src, s.x, s.y + i);
      uint8_t* out = at(dst, d.x, d.y + i);
      for (int x = 0; x < s.width; ++x) {
        uint32_t c = pal[in[x]];
        out[3 * x] = static_cast<uint8_t>(c);
        out[3 * x + 1] = static_cast<uint8_t>(c >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(c >> 16);
      }
    });
    return;
  }
  // With equal depths the bytes move unchanged. For two 8-bit pages that means the indices are
  // copied and the destination keeps its own palette.
  size_t bytes = static_cast<size_t>(s.width) * (src->is_8bit ? 1 : 3);
  // memmove covers an overlap inside one row, and for_rows covers overlaps between rows; a copy
  // within one page needs both.
  for_rows(s, d, [&](int i) { std::memmove(at(dst, d.x, d.y + i), at(src, s.x, s.y + i), bytes); });
}

void page_swap_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect) {
  page_rect s, d;
  if (!src || !dst || !clip_pair(src, srect, dst, drect, &s, &d)) return;
  // Rows are exchanged byte for byte, without any conversion, so both pages must have the same
  // depth.
  if (src->is_8bit != dst->is_8bit) return;
  size_t bytes = static_cast<size_t>(s.width) * (src->is_8bit ? 1 : 3);
  uint8_t* buf = scratch_row(0, bytes);
  for_rows(s, d, [&](int i) {
    uint8_t* a = at(src, s.x, s.y + i);
    uint8_t* b = at(dst, d.x, d.y + i);
    // The destination row is saved before it is overwritten, and the saved copy then goes to the
    // source.
    std::memcpy(buf, b, bytes);
    std::memmove(b, a, bytes);
    std::memmove(a, buf, bytes);
  });
}

void page_blend_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     int level) {
  page_rect s, d;
  if (!src || !dst || !clip_pair(src, srect, dst, drect, &s, &d)) return;
  // With 24-bit onto 8-bit refused, three pairs of depths remain, and the choice at the end of the
  // loop covers them. Two 8-bit pages blend their bytes directly, without looking at a palette.
  if (!src->is_8bit && dst->is_8bit) return;
  bool same = src == dst;
  for_rows(s, d, [&](int i) {
    uint8_t* out = at(dst, d.x, d.y + i);
    const uint8_t* in = at(src, s.x, s.y + i);
    size_t bytes = static_cast<size_t>(s.width) * (src->is_8bit ? 1 : 3);
    if (same) {  // the same row may overlap: read the source before writing
      uint8_t* tmp = scratch_row(1, bytes);
      std::memcpy(tmp, in, bytes);
      in = tmp;
    }
    if (src->is_8bit && dst->is_8bit)
      row_blend8(out, in, s.width, level);
    else if (src->is_8bit)
      row_blend_pal(out, in, src->palette, s.width, level);
    else
      row_blend24(out, in, s.width, level);
  });
}

// Draws the colours first and then updates the destination's alpha. The level is added to each
// alpha value a: with a = 100 and level 0 the weights are 101 and 156, so d = 200 and s = 50 give
// 28000 >> 8 = 109. A level of 255 or more leaves the colours alone, but the alpha step still
// runs.
void page_alpha_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     int level) {
  page_rect s, d;
  if (!src || !dst || dst->is_8bit || !clip_pair(src, srect, dst, drect, &s, &d)) return;
  page* sa = alpha_of(src);
  page* da = alpha_of(dst);
  const int w = s.width;
  if (level <= 254) {
    // t = a + L as written; below -256 every t is already <= 1 (a plain copy).
    int L = level < -256 ? -256 : level;
    // Per alpha value: the two weights of the blend; keep (256, 0) and copy (0, 256) are exact.
    // The compositor draws many small pieces at one level, so the tables stay for the next call
    // (on each thread: the compositor draws on the worker pool).
    thread_local int tables_for = INT_MIN;
    thread_local uint16_t wdt[256], wst[256];
    thread_local uint8_t kind[256];  // 0 copy, 1 keep, 2 blend
    // The starting value INT_MIN lies outside the limited range of L, so the first call on a
    // thread builds the tables. The level is their one input, which is why comparing it is enough.
    if (tables_for != L) {
      tables_for = L;
      for (int a = 0; a < 256; ++a) {
        // At L = -50 the alpha values 0 to 51 copy the source, and 52 to 255 blend, since even 255
        // reaches just 205. At L = 50 nothing is a plain copy, and values from 204 up keep the
        // destination.
        int t = a + L;
        if (t >= 254) {
          wdt[a] = 256;
          wst[a] = 0;
          kind[a] = 1;
        } else if (t <= 1) {
          wdt[a] = 0;
          wst[a] = 256;
          kind[a] = 0;
        } else {
          wdt[a] = static_cast<uint16_t>(t + 1);
          wst[a] = static_cast<uint16_t>(256 - t);
          kind[a] = 2;
        }
      }
    }
    // The rectangle call reads source and alpha straight from their pages, so it needs a real
    // alpha page, a 24-bit source and a destination on another page. Other cases go through the
    // row loop, which can substitute each of these.
    const bool whole_rect = have_avx2() && sa && !src->is_8bit && src != dst;
    if (whole_rect)
      alpha_rect_avx2(at(dst, d.x, d.y), dst->pitch, at(src, s.x, s.y), src->pitch,
                      at(sa, s.x, s.y), sa->pitch, w, s.height, L, kind);
    std::vector<uint8_t> zeros;
    // Without a usable alpha page a row of zeros stands in, so the level alone decides the blend.
    if (!sa) zeros.assign(static_cast<size_t>(w), 0);
    uint16_t wd[48], ws[48];
    for (int i = 0; i < (whole_rect ? 0 : s.height); ++i) {
      const uint8_t* in = source_row24(src, s.x, s.y + i, w, 0);
      const uint8_t* arow = sa ? at(sa, s.x, s.y + i) : zeros.data();
      uint8_t* out = at(dst, d.x, d.y + i);
      if (src == dst) {
        uint8_t* tmp = scratch_row(1, static_cast<size_t>(w) * 3);
        std::memcpy(tmp, in, static_cast<size_t>(w) * 3);
        in = tmp;
      }
      int x = have_avx2()    ? alpha_row_avx2(out, in, arow, w, L)
              : have_ssse3() ? alpha_row_ssse3(out, in, arow, w, L)
                             : 0;
      // The vector rows leave at most 15 pixels, which fit the padded block; setting x to w then
      // skips the loop below.
      if (x < w && have_ssse3()) {
        alpha_row_end(out + 3 * x, in + 3 * x, arow + x, w - x, L, kind);
        x = w;
      }
      // Reached when SSSE3 is not available or not allowed. The row runs from its first pixel in
      // chunks of at most 16, which is what the 48 weights of wd and ws have room for.
      while (x < w) {
        int n = std::min(16, w - x);
        // Whole chunks that are all opaque or all transparent skip the arithmetic.
        uint8_t k0 = kind[arow[x]];
        bool uniform = k0 != 2;
        for (int j = 1; j < n && uniform; ++j) uniform = kind[arow[x + j]] == k0;
        // A uniform chunk of kind 1 needs no write at all, because the destination stays as it is.
        if (uniform) {
          if (k0 == 0) std::memcpy(out + 3 * x, in + 3 * x, static_cast<size_t>(n) * 3);
        } else {
          // Each pixel's weights are repeated three times, because blend_weights works on bytes
          // and not on pixels.
          for (int j = 0; j < n; ++j) {
            uint8_t a = arow[x + j];
            wd[3 * j] = wd[3 * j + 1] = wd[3 * j + 2] = wdt[a];
            ws[3 * j] = ws[3 * j + 1] = ws[3 * j + 2] = wst[a];
          }
          blend_weights(out + 3 * x, in + 3 * x, wd, ws, 3 * n);
        }
        x += n;
      }
    }
  }
  // The alpha values multiply, so drawing can lower the destination's alpha but not raise it: 255
  // under a source value of 127 becomes 255 * 128 >> 8 = 127, and a source value of 255 changes
  // nothing. The level plays no part here.
  if (da) {
    for (int i = 0; i < s.height; ++i) {
      uint8_t* out = at(da, d.x, d.y + i);
      if (sa) {
        const uint8_t* arow = at(sa, s.x, s.y + i);
        for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>((out[x] * (arow[x] + 1)) >> 8);
      } else {
        // A byte shifted right by 8 is 0, the same result as the formula above with a source alpha
        // of 0.
        for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(out[x] >> 8);
      }
    }
  }
}

void page_add_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                   int level) {
  page_rect s, d;
  if (!src || !dst || dst->is_8bit || level == 255 || !clip_pair(src, srect, dst, drect, &s, &d))
    return;
  // c = 255 - L; a negative level adds more than the source. Below -65536 every non-zero
  // source byte already saturates, so the limit changes no result and keeps c x s in range.
  int c = 255 - std::clamp(level, -65536, 256);
  if (c < 0) return;  // a level above 255 adds nothing
  const int n = s.width * 3;
  for_rows(s, d, [&](int i) {
    const uint8_t* in = source_row24(src, s.x, s.y + i, s.width, 0);
    uint8_t* out = at(dst, d.x, d.y + i);
    // Level 0 adds the full source byte. The general formula would use c = 255 and lose one, as
    // 255 * 200 >> 8 is 199, so this branch is more than a shortcut.
    if (level == 0) {
      int j = 0;
      for (; j + 16 <= n; j += 16) {
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + j));
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_adds_epu8(dv, sv));
      }
      for (; j < n; ++j) out[j] = static_cast<uint8_t>(std::min(255, out[j] + in[j]));
    } else {
      // At level 127, c is 128, so a source byte of 200 adds 100, and the sum stops at 255.
      for (int j = 0; j < n; ++j)
        out[j] = static_cast<uint8_t>(std::min(255, out[j] + ((c * in[j]) >> 8)));
    }
  });
}

void page_lighten_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                       int level) {
  page_rect s, d;
  // Levels below 0 draw nothing, like 255; above 256 they act as 256 (no change either).
  if (!src || !dst || dst->is_8bit || level == 255 || level < 0 ||
      !clip_pair(src, srect, dst, drect, &s, &d))
    return;
  // The limit keeps 256 - L from going negative in the weights below.
  int L = std::min(level, 256);
  const int n = s.width * 3;
  for_rows(s, d, [&](int i) {
    const uint8_t* in = source_row24(src, s.x, s.y + i, s.width, 0);
    uint8_t* out = at(dst, d.x, d.y + i);
    if (L == 0) {
      for (int j = 0; j < n; ++j) out[j] = std::max(out[j], in[j]);
    } else {
      // The weights add up to 256, so a byte that is already the brighter one comes back exactly.
      // At level 128, 100 under a source of 200 becomes (12800 + 25600) >> 8 = 150.
      for (int j = 0; j < n; ++j)
        out[j] = static_cast<uint8_t>((L * out[j] + (256 - L) * std::max(out[j], in[j])) >> 8);
    }
  });
}

void page_multiply_rect(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                        int level) {
  page_rect s, d;
  if (!src || !dst || dst->is_8bit || !clip_pair(src, srect, dst, drect, &s, &d)) return;
  // b is the share of the old pixel out of 256. The limit makes levels below 0 act as full
  // multiplication and levels above 255 as no change.
  int b = std::clamp(level, 0, 255) + 1;
  const int n = s.width * 3;
  for_rows(s, d, [&](int i) {
    const uint8_t* in = source_row24(src, s.x, s.y + i, s.width, 0);
    uint8_t* out = at(dst, d.x, d.y + i);
    for (int j = 0; j < n; ++j) {
      // The + 1 lets a source byte of 255 leave the pixel exact. At level 127, 200 under a source
      // of 127 gives m = 100, and equal shares of 128 then give 150.
      int m = (out[j] * (in[j] + 1)) >> 8;
      out[j] = static_cast<uint8_t>((b * out[j] + (256 - b) * m) >> 8);
    }
  });
}

void page_colour_through_mask(page* mask, const page_rect* mrect, page* dst,
                              const page_rect* dpoint, uint32_t colour) {
  page_rect s, d;
  if (!mask || !dst || !mask->is_8bit || dst->is_8bit ||
      !clip_pair(mask, mrect, dst, dpoint, &s, &d))
    return;
  // The colour is 0x00BBGGRR, so its bytes are taken from the top down to match the blue, green,
  // red order of a page.
  const uint8_t c[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour)};
  for (int i = 0; i < s.height; ++i) {
    const uint8_t* m = at(mask, s.x, s.y + i);
    uint8_t* out = at(dst, d.x, d.y + i);
    for (int x = 0; x < s.width; ++x) {
      int a = m[x];
      // Mask values work like alpha: 254 and 255 keep the pixel, and 0 and 1 paint the plain
      // colour. In between, 63 over a pixel byte of 200 with a colour byte of 40 gives (64 * 200 +
      // 193 * 40) >> 8 = 80.
      if (a >= 254) continue;
      uint8_t* px = out + 3 * x;
      if (a <= 1) {
        px[0] = c[0];
        px[1] = c[1];
        px[2] = c[2];
      } else {
        for (int k = 0; k < 3; ++k)
          px[k] = static_cast<uint8_t>(((a + 1) * px[k] + (256 - a) * c[k]) >> 8);
      }
    }
  }
  // The destination's alpha is multiplied by the mask, so it falls to 0 where the mask is 0. There
  // is no threshold in this step: 255 under a mask value of 254 becomes 254, although the colour
  // there was kept.
  if (page* da = alpha_of(dst)) {
    for (int i = 0; i < s.height; ++i) {
      const uint8_t* m = at(mask, s.x, s.y + i);
      uint8_t* out = at(da, d.x, d.y + i);
      for (int x = 0; x < s.width; ++x) out[x] = static_cast<uint8_t>((out[x] * (m[x] + 1)) >> 8);
    }
  }
}

void page_mul_rect8(page* src, const page_rect* srect, page* dst, const page_rect* drect) {
  page_rect s, d;
  if (!src || !dst || !src->is_8bit || !dst->is_8bit || !clip_pair(src, srect, dst, drect, &s, &d))
    return;
  for_rows(s, d, [&](int i) {
    const uint8_t* in = at(src, s.x, s.y + i);
    uint8_t* out = at(dst, d.x, d.y + i);
    // 255 leaves the destination byte as it is and 0 clears it; 200 under 128 becomes 200 * 129 >>
    // 8 = 100.
    for (int x = 0; x < s.width; ++x) out[x] = static_cast<uint8_t>((out[x] * (in[x] + 1)) >> 8);
  });
}

void page_screen_rect8(page* src, const page_rect* srect, page* dst, const page_rect* drect) {
  page_rect s, d;
  if (!src || !dst || !src->is_8bit || !dst->is_8bit || !clip_pair(src, srect, dst, drect, &s, &d))
    return;
  for_rows(s, d, [&](int i) {
    const uint8_t* in = at(src, s.x, s.y + i);
    uint8_t* out = at(dst, d.x, d.y + i);
    // The inverse of multiplying: 0 changes nothing and 255 gives 255. With 100 in both pages, 155
    // * 156 >> 8 is 94, and the result is 161.
    for (int x = 0; x < s.width; ++x)
      out[x] = static_cast<uint8_t>(255 - (((255 - out[x]) * (256 - in[x])) >> 8));
  });
}

void page_map_table(page* src, page* dst, const uint8_t* table) {
  if (!src || !dst || !table || !src->is_8bit || !dst->is_8bit) return;
  // Both pages are read from their top left corner, and the smaller size rules. The table needs
  // 256 entries, since any byte may be an index. One page may serve as both source and
  // destination, because each pixel is read before it is written.
  int w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = at(src, 0, y);
    uint8_t* out = at(dst, 0, y);
    for (int x = 0; x < w; ++x) out[x] = table[in[x]];
  }
}

page* page_map_table_new(page* src, const uint8_t* table) {
  if (!src || !table || !src->is_8bit) return nullptr;
  // The mapping limits itself to the smaller page, so a new page of less than the wanted size is
  // not written past its edges.
  page* p = page_new_grey(src->width, src->height, 0);
  page_map_table(src, p, table);
  return p;
}

namespace {

// The general rotated and zoomed copy: nearest neighbour in 16.16 fixed point, with every
// product in 64 bits so small zooms and far-off centres stay exact.
void rotate_general(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                    double angle, double zx, double zy) {
  page_rect s = *srect, d = *drect;
  // Both rectangles are cut to their pages here, while the centres below still come from the full
  // ones, so cutting does not shift the picture.
  if (page_clip_rect(src, &s) || page_clip_rect(dst, &d)) return;
  // The angle is negated because the loop runs from destination pixels back to source positions,
  // and undoing a turn is a turn the other way.
  double theta = -angle * 0.017453292519444445;
  double C = std::cos(theta) * 65536.0, S = std::sin(theta) * 65536.0;
  auto step = [](double v) {
    // Converting a double that int64_t cannot hold is undefined, so huge values are caught first.
    // Written this way round, the test catches NaN as well.
    if (!(v > -9.0e15 && v < 9.0e15)) return int64_t{0};
    return static_cast<int64_t>(v);
  };
  // hx and hy are the source movement for one destination pixel to the right, vx and vy for one
  // row down. At angle 0 and zoom 2, hx is 32768, half a source pixel, so each source pixel is
  // drawn twice in a row.
  const int64_t hx = step(C / zx), hy = step(S / zy), vx = step(-S / zx), vy = step(C / zy);
  const int64_t cx = int64_t{srect->x} + srect->width / 2,
                cy = int64_t{srect->y} + srect->height / 2;
  const int64_t ex = int64_t{drect->x} + drect->width / 2,
                ey = int64_t{drect->y} + drect->height / 2;
  // The source position for the first visible destination pixel, found by walking back from the
  // centre. With source centre 50, destination centre 100, d.x = 0 and no turn or zoom, X0 stands
  // 50 pixels left of the source's origin.
  const int64_t X0 = cx * 65536 - hx * (ex - d.x) - vx * (ey - d.y);
  const int64_t Y0 = cy * 65536 - hy * (ex - d.x) - vy * (ey - d.y);
  const int64_t left = int64_t{s.x} << 16, right = (int64_t{s.x} + s.width) << 16;
  const int64_t top = int64_t{s.y} << 16, bottom = (int64_t{s.y} + s.height) << 16;
  page* sa = alpha_of(src);
  page* da = alpha_of(dst);
  for (int i = 0; i < d.height; ++i) {
    int64_t X = X0 + i * vx, Y = Y0 + i * vy;
    bool started = false;
    const int y = d.y + i;
    for (int j = 0; j < d.width; ++j, X += hx, Y += hy) {
      if (X < left || X >= right || Y < top || Y >= bottom) {
        // A straight line crosses a rectangle in one unbroken piece, so once the row has left the
        // source again nothing more can follow. Before the first hit the search has to go on.
        if (started) break;
        continue;
      }
      started = true;
      // The shift drops the fraction. The bounds test above has already put the position inside
      // the clipped source, so sx and sy are valid in the page and in its alpha page.
      const int sx = static_cast<int>(X >> 16), sy = static_cast<int>(Y >> 16);
      const int x = d.x + j;
      const uint8_t* in = at(src, sx, sy);
      uint8_t* out = at(dst, x, y);
      // An 8-bit destination takes the source byte as it is, which relies on the caller having
      // refused a 24-bit source for it.
      if (dst->is_8bit) {
        out[0] = in[0];
      } else if (src->is_8bit) {
        const page_rgbquad& c = src->palette[in[0]];
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
      // Destination pixels that no source pixel reaches keep their old alpha as well as their old
      // colour.
      if (da) *at(da, x, y) = sa ? *at(sa, sx, sy) : 0;
    }
  }
}

// Clears the destination alpha over a rectangle (clipped to the alpha page).
void clear_alpha(page* da, const page_rect* r) {
  page_rect c = *r;
  if (page_clip_rect(da, &c)) return;
  for (int i = 0; i < c.height; ++i)
    std::memset(at(da, c.x, c.y + i), 0, static_cast<size_t>(c.width));
}

}  // namespace

void page_rotate_zoom_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                           double angle, double xzoom, double yzoom) {
  if (!src || !dst) return;
  // Written as a negated test so that NaN is refused too. Zooms this close to 0 draw nothing,
  // which also protects the divisions by zoom in rotate_general. Negative zooms pass and mirror
  // the picture.
  if (!(std::fabs(xzoom) > 0.002) || !(std::fabs(yzoom) > 0.002)) return;
  if (!src->is_8bit && dst->is_8bit) return;
  // The angle counts in thousandths of a degree, and smaller parts are dropped, so 360.0004 is a
  // whole turn. The size test comes before the cast, which would be undefined for NaN or a huge
  // angle.
  double milli = std::trunc(angle * 1000.0);
  bool whole_turn = std::fabs(milli) < 9.0e15 && static_cast<int64_t>(milli) % 360000 == 0;
  page* sa = alpha_of(src);
  page* da = alpha_of(dst);
  if (whole_turn && xzoom == 1.0 && yzoom == 1.0) {
    page_rect s = *srect;
    // Centres the source in the destination rectangle. An odd difference puts the spare pixel in
    // front: a source 100 wide in a width of 101 starts 1 pixel in.
    page_rect d = {
        static_cast<int32_t>(drect->x + (int64_t{drect->width} - srect->width + 1) / 2),
        static_cast<int32_t>(drect->y + (int64_t{drect->height} - srect->height + 1) / 2), 0, 0};
    if (page_clip_copy(src, &s, dst, &d) == 0) {
      page_copy_rect(src, &s, dst, &d);
      // The alpha copy uses the rectangles already clipped for the colours, so the two stay
      // aligned.
      if (da && sa) page_copy_rect(sa, &s, da, &d);
    }
    // A source without alpha clears the whole destination rectangle in the alpha page, even where
    // the centred copy did not reach.
    if (da && !sa) clear_alpha(da, drect);
    return;
  }
  // The scaler gets pages of equal depth, positive zooms and no turn. Colours and alpha go through
  // it with the same rectangles and zooms, so their edges agree.
  if (whole_turn && xzoom > 0 && yzoom > 0 && src->is_8bit == dst->is_8bit) {
    HQGrpModifyCopy(src, srect, dst, drect, xzoom, yzoom);
    if (da && sa) HQGrpModifyCopy(sa, srect, da, drect, xzoom, yzoom);
    if (da && !sa) clear_alpha(da, drect);
    return;
  }
  // Mirrors, real rotations and mixed-depth zooms (which the bilinear scaler cannot draw).
  rotate_general(src, srect, dst, drect, angle, xzoom, yzoom);
}

namespace {

// One row of the stretch: sw source pixels onto dw destination pixels, bpp bytes each.
void stretch_row(const uint8_t* in, int sw, uint8_t* out, int dw, int bpp) {
  auto put = [&](int di, int si) {
    std::memcpy(out + di * bpp, in + si * bpp, static_cast<size_t>(bpp));
  };
  if (sw == dw) {
    std::memcpy(out, in, static_cast<size_t>(sw) * bpp);
  } else if (sw < dw) {
    // Enlarges by repeating pixels with an integer error term. For 2 pixels onto 5, e runs 4, 2, 0
    // and then drops below 0 at the fourth pixel, which moves on to source pixel 1; the result is
    // 0, 0, 0, 1, 1.
    int si = 0, e = dw - 1;
    put(0, 0);
    for (int di = 1; di < dw; ++di) {
      e -= sw;
      if (e < 0) {
        ++si;
        e += dw;
      }
      put(di, std::min(si, sw - 1));
    }
  } else {
    // Shrinks by skipping pixels. Starting at half the width centres the choice: 5 pixels onto 2
    // take source pixels 1 and 3. The error returns to its starting value after sw steps, so
    // exactly dw pixels are written.
    int e = sw / 2, di = 0;
    for (int si = 0; si < sw && di < dw; ++si) {
      e -= dw;
      if (e < 0) {
        put(di++, si);
        e += sw;
      }
    }
  }
}

}  // namespace

void page_stretch_copy(page* src, const page_rect* srect, page* dst, const page_rect* drect) {
  if (!src || !dst || (!src->is_8bit && dst->is_8bit)) return;
  // Both rectangles must have a positive size, because the proportions below divide by these
  // widths and heights.
  if (srect->width <= 0 || srect->height <= 0 || drect->width <= 0 || drect->height <= 0) return;
  page_rect s = *srect;
  if (page_clip_rect(src, &s)) return;
  int64_t dx = drect->x, dy = drect->y, dw = drect->width, dh = drect->height;
  // What the page edge cuts from the source is cut from the destination in proportion. A source at
  // x = -10, 100 wide and drawn 200 wide, keeps 90 pixels if the page is wide enough; the
  // destination then starts 20 further right and is 180 wide.
  if (s.width != srect->width) {
    if (srect->x < 0) dx += -int64_t{srect->x} * drect->width / srect->width;
    dw = int64_t{s.width} * drect->width / srect->width;
  }
  if (s.height != srect->height) {
    if (srect->y < 0) dy += -int64_t{srect->y} * drect->height / srect->height;
    dh = int64_t{s.height} * drect->height / srect->height;
  }
  if (dw <= 0 || dh <= 0 || dx > INT32_MAX || dy > INT32_MAX || dx + dw < INT32_MIN ||
      dy + dh < INT32_MIN)
    return;
  // Clip the destination in 64 bits, then shrink the source by the same proportion.
  int64_t cx = dx, cy = dy, cw = dw, ch = dh;
  if (cx < 0) {
    cw += cx;
    cx = 0;
  }
  if (cy < 0) {
    ch += cy;
    cy = 0;
  }
  if (cx + cw > dst->width) cw = dst->width - cx;
  if (cy + ch > dst->height) ch = dst->height - cy;
  if (cw <= 0 || ch <= 0) return;
  int64_t sx = s.x, sy = s.y, sw = s.width, sh = s.height;
  // The reverse step for the destination's edges. If 200 wide starts at -50 and the rest fits, 150
  // remain, so a source of 100 starts 25 further in and is 75 wide. The unclipped dw has to be the
  // divisor, as it defines the scale.
  if (cw != dw) {
    if (dx < 0) sx += -dx * sw / dw;
    sw = cw * sw / dw;
  }
  if (ch != dh) {
    if (dy < 0) sy += -dy * sh / dh;
    sh = ch * sh / dh;
  }
  // The divisions above round down separately, so the span is held inside the clipped source
  // before any pixel is read.
  sw = std::min<int64_t>(sw, s.x + int64_t{s.width} - sx);
  sh = std::min<int64_t>(sh, s.y + int64_t{s.height} - sy);
  if (sw <= 0 || sh <= 0) return;
  const int SW = static_cast<int>(sw), SH = static_cast<int>(sh), DW = static_cast<int>(cw),
            DH = static_cast<int>(ch);
  const int SX = static_cast<int>(sx), SY = static_cast<int>(sy), DX = static_cast<int>(cx),
            DY = static_cast<int>(cy);
  const int bpp = dst->is_8bit ? 1 : 3;
  const size_t row_bytes = static_cast<size_t>(DW) * bpp;
  auto scale_into = [&](int src_row, int dst_row) {
    // stretch_row copies whole pixels of the destination's depth, so a palette row must become
    // 24-bit before it is stretched.
    const uint8_t* in = src->is_8bit && !dst->is_8bit ? source_row24(src, SX, SY + src_row, SW, 2)
                                                      : at(src, SX, SY + src_row);
    stretch_row(in, SW, at(dst, DX, DY + dst_row), DW, bpp);
  };
  // Rows are chosen with the same error term as pixels in stretch_row. With equal heights each
  // step goes below 0, so each row is drawn once.
  if (SH >= DH) {
    int e = SH / 2, di = 0;
    for (int si = 0; si < SH && di < DH; ++si) {
      e -= DH;
      if (e < 0) {
        scale_into(si, di++);
        e += SH;
      }
    }
  } else {
    int si = 0, e = DH - 1;
    // fresh tells that the source row has changed. For 2 rows onto 5, rows 0 and 3 are scaled, and
    // rows 1, 2 and 4 repeat the finished row above them, which saves scaling it again.
    bool fresh = true;
    for (int di = 0; di < DH; ++di) {
      if (fresh)
        scale_into(si, di);
      else
        std::memcpy(at(dst, DX, DY + di), at(dst, DX, DY + di - 1), row_bytes);
      fresh = false;
      e -= SH;
      if (e < 0) {
        si = std::min(si + 1, SH - 1);
        e += DH;
        fresh = true;
      }
    }
  }
}

void page_fuchidori_copy(page* src, page* dst, page* table_page, const page_rect* srect,
                         const page_rect* drect, const uint32_t* table) {
  page_rect s, d;
  if (!src || !dst || !table_page || !table || src->is_8bit || dst->is_8bit || !table_page->is_8bit)
    return;
  if (!clip_pair(src, srect, dst, drect, &s, &d)) return;
  // The table page is read at source positions; never past its own edges.
  if (int64_t{s.x} + s.width > table_page->width) s.width = d.width = table_page->width - s.x;
  // Both rectangles shrink together, so source and destination keep the same size.
  if (int64_t{s.y} + s.height > table_page->height) s.height = d.height = table_page->height - s.y;
  if (s.width <= 0 || s.height <= 0) return;
  page* sa = alpha_of(src);
  page* da = alpha_of(dst);
  for (int i = 0; i < s.height; ++i) {
    const uint8_t* in = at(src, s.x, s.y + i);
    const uint8_t* sel = at(table_page, s.x, s.y + i);
    uint8_t* out = at(dst, d.x, d.y + i);
    const uint8_t* sar = sa ? at(sa, s.x, s.y + i) : nullptr;
    uint8_t* dar = da ? at(da, d.x, d.y + i) : nullptr;
    for (int x = 0; x < s.width; ++x) {
      // Each byte of the table page picks one of 256 entries, so the table must have that many.
      // The top byte M of an entry selects the operation, and the low 24 bits are a colour in
      // 0x00BBGGRR order.
      uint32_t entry = table[sel[x]];
      int M = static_cast<int>(entry >> 24);
      // M splits into two bits G, two bits O and four bits N. For example, M = 18 gives G = 0, O =
      // 1, N = 2, which adds the colour to the source; M = 96 gives G = 1, O = 2, which subtracts
      // it from the destination.
      int G = M >> 6, O = (M >> 4) & 3, N = M & 15;
      const int c[3] = {static_cast<int>((entry >> 16) & 255), static_cast<int>((entry >> 8) & 255),
                        static_cast<int>(entry & 255)};
      uint8_t* px = out + 3 * x;
      const uint8_t* sp = in + 3 * x;
      for (int k = 0; k < 3; ++k) {
        // r starts as the destination byte, so combinations without a branch leave the pixel
        // alone. With G and O both 0, N is the destination's share out of 15: N = 5 with 150 and
        // 30 gives (750 + 300) / 15 = 70.
        int dv = px[k], sv = sp[k], r = dv;
        if (M == 0)
          r = sv;
        else if (G == 0 && O == 0)
          r = (N * dv + (15 - N) * sv) / 15;
        else if (G == 0 && O == 1)
          r = std::min(255, sv + c[k]);
        else if (G == 0 && O == 2)
          r = std::max(0, sv - c[k]);
        else if (G == 1 && O == 1)
          r = std::min(255, dv + c[k]);
        else if (G == 1 && O == 2)
          r = std::max(0, dv - c[k]);
        else if (G == 2)
          r = c[k];
        px[k] = static_cast<uint8_t>(r);
      }
      // Alpha changes when both pages have a usable alpha page. Codes built on the source take its
      // alpha, 128 multiplies the two, and 129 to 191 take the smallest of both and N * 17, so M =
      // 132 caps it at 68. Other codes leave it as it was.
      if (sar && dar) {
        if (M == 0 || (G == 0 && O <= 2))
          dar[x] = sar[x];
        else if (M == 128)
          dar[x] = static_cast<uint8_t>((dar[x] * sar[x]) >> 8);
        else if (M >= 129 && M <= 191)
          dar[x] = static_cast<uint8_t>(std::min({int{dar[x]}, int{sar[x]}, N * 17}));
      }
    }
  }
}

void page_mosaic(page* src, const page_rect* srect, page* dst, const page_rect* dpoint, int cell) {
  page_rect s, d;
  if (!src || !dst || src->is_8bit || dst->is_8bit || !clip_pair(src, srect, dst, dpoint, &s, &d))
    return;
  const int n = cell < 1 ? 1 : cell;
  const int X = d.x, Y = d.y, W = d.width, H = d.height;
  // Shares what does not fill whole cells between both edges. A height of 10 with cells of 4
  // starts 3 rows early and gives bands of 1, 4, 4 and 1 rows. When the cells fit exactly, the
  // first band is empty and is skipped. The 64-bit positions keep a huge cell size from
  // overflowing.
  for (int64_t gy = int64_t{Y} + (H % n) / 2 - n; gy < int64_t{Y} + H; gy += n) {
    const int oy = static_cast<int>(std::max<int64_t>(gy, Y));
    const int rows = static_cast<int>(std::min<int64_t>(gy + n, int64_t{Y} + H) - oy);
    if (rows <= 0) continue;
    for (int64_t gx = int64_t{X} + (W % n) / 2 - n; gx < int64_t{X} + W; gx += n) {
      const int ox = static_cast<int>(std::max<int64_t>(gx, X));
      const int cols = static_cast<int>(std::min<int64_t>(gx + n, int64_t{X} + W) - ox);
      if (cols <= 0) continue;
      // A cell takes the average of three random pixels from the matching source area, not the
      // true mean. The same pixel may be drawn twice, and repeated calls can give different
      // pictures as the random sequence moves on.
      int sum[3] = {0, 0, 0};
      for (int k = 0; k < 3; ++k) {
        int r = rand_next() % rows;
        int c = rand_next() % cols;
        const uint8_t* p = at(src, s.x + (ox - X) + c, s.y + (oy - Y) + r);
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
      // The top row of the cell is painted and then copied to the rows below it.
      uint8_t* first = at(dst, ox, oy);
      for (int x = 0; x < cols; ++x)
        for (int k = 0; k < 3; ++k) first[3 * x + k] = static_cast<uint8_t>(sum[k] / 3);
      for (int y = 1; y < rows; ++y)
        std::memcpy(at(dst, ox, oy + y), first, static_cast<size_t>(cols) * 3);
    }
  }
}

void page_fill_rect(page* p, const page_rect* rect, uint32_t colour) {
  if (!p) return;
  page_rect r = *rect;
  if (page_clip_rect(p, &r)) return;
  // An 8-bit page takes the low byte of the colour as its pixel value; a 24-bit page reads the
  // colour as 0x00BBGGRR.
  if (p->is_8bit) {
    for (int i = 0; i < r.height; ++i)
      std::memset(at(p, r.x, r.y + i), static_cast<int>(colour & 255),
                  static_cast<size_t>(r.width));
  } else {
    // One row is built, then copied to the others.
    uint8_t* first = at(p, r.x, r.y);
    for (int x = 0; x < r.width; ++x) {
      first[3 * x] = static_cast<uint8_t>(colour >> 16);
      first[3 * x + 1] = static_cast<uint8_t>(colour >> 8);
      first[3 * x + 2] = static_cast<uint8_t>(colour);
    }
    for (int i = 1; i < r.height; ++i)
      std::memcpy(at(p, r.x, r.y + i), first, static_cast<size_t>(r.width) * 3);
  }
  // Reports the clipped rectangle after the pixels are written, so it covers what was changed and
  // no more.
  page_invalidate(p, &r);
}

void page_blend_colour_rect(page* p, const page_rect* rect, uint32_t colour, int b) {
  if (!p) return;
  page_rect r = *rect;
  if (page_clip_rect(p, &r)) return;
  // b is the weight of the old pixel and 257 - b that of the colour, so 0 gives the plain colour
  // and 257 leaves the page unchanged. At b = 129 an old byte of 100 under a colour byte of 200
  // becomes 38500 >> 8 = 150. The limit keeps both weights from going negative.
  b = std::clamp(b, 0, 257);
  if (p->is_8bit) {
    // The whole colour takes part and the result's low byte is kept: bits above the low byte
    // still shift the result unless 257 - b is a multiple of 256.
    const int64_t c = colour;
    for (int i = 0; i < r.height; ++i) {
      uint8_t* row = at(p, r.x, r.y + i);
      for (int x = 0; x < r.width; ++x)
        row[x] = static_cast<uint8_t>((b * int64_t{row[x]} + (257 - b) * c) >> 8);
    }
  } else {
    const int c[3] = {static_cast<int>((colour >> 16) & 255), static_cast<int>((colour >> 8) & 255),
                      static_cast<int>(colour & 255)};
    for (int i = 0; i < r.height; ++i) {
      uint8_t* row = at(p, r.x, r.y + i);
      for (int x = 0; x < r.width; ++x)
        for (int k = 0; k < 3; ++k)
          row[3 * x + k] = static_cast<uint8_t>((c[k] * (257 - b) + b * row[3 * x + k]) >> 8);
    }
  }
  page_invalidate(p, &r);
}

namespace {

// Channels of a 0x00BBGGRR colour in page byte order (blue, green, red).
struct bgr {
  int c[3];
};
// The top byte of the colour is ignored.
bgr channels_of(uint32_t colour) {
  return {{static_cast<int>((colour >> 16) & 255), static_cast<int>((colour >> 8) & 255),
           static_cast<int>(colour & 255)}};
}

// Calls f(byte pointer, channel 0..2) for every byte of the clipped rectangle of a 24-bit page.
template <typename F>
void each_byte24(page* p, const page_rect* rect, F&& f) {
  // An 8-bit page is left alone, because its bytes may be palette indices and colour arithmetic on
  // them would have no meaning. f changes the byte in place.
  if (!p || !rect || p->is_8bit) return;
  page_rect r = *rect;
  if (page_clip_rect(p, &r)) return;
  for (int i = 0; i < r.height; ++i) {
    uint8_t* row = at(p, r.x, r.y + i);
    for (int x = 0; x < r.width; ++x)
      for (int k = 0; k < 3; ++k) f(row + 3 * x + k, k);
  }
}

// One toned pixel (b, g, r in page order), mixed back with its old value when asked.
void sepia_pixel(uint8_t* px, const bgr& dark, const bgr& light, bool has_keep, int keep) {
  // The brightness w counts green four times, red twice and blue once, and runs from 1 for black
  // to 1786 for white. It is taken before the loop because the loop overwrites the pixel.
  const int64_t w = int64_t{px[0]} + 4 * int64_t{px[1]} + 2 * int64_t{px[2]} + 1;
  const int64_t a = 2049 - w;
  for (int k = 0; k < 3; ++k) {
    // The two weights add up to 2049, so equal tones come out exact, and black gives the dark
    // tone. White between tones 0 and 255 gives 1786 * 255 >> 11 = 222.
    int64_t toned = (a * dark.c[k] + w * light.c[k]) >> 11;
    if (has_keep) {
      // keep is the level of the old pixel: 0 gives the toned value and 255 the old one. At 127 an
      // old byte of 100 and a toned 200 give 38600 / 256 = 150. It is not limited beforehand, so
      // to_byte catches results outside a byte.
      const int64_t h = int64_t{keep} + 1;
      px[k] = to_byte((h * px[k] + (257 - h) * toned) / 256);
    } else {
      px[k] = to_byte(toned);
    }
  }
}

}  // namespace

void page_mul_colour_rect(page* p, const page_rect* rect, uint32_t colour) {
  // A channel of 255 leaves its bytes unchanged and 0 clears them; 127 turns 200 into 128 * 200 >>
  // 8 = 100.
  const bgr c = channels_of(colour);
  each_byte24(p, rect,
              [&](uint8_t* b, int k) { *b = static_cast<uint8_t>(((c.c[k] + 1) * *b) >> 8); });
}

void page_overlay_colour_rect(page* p, const page_rect* rect, uint32_t colour) {
  const bgr c = channels_of(colour);
  each_byte24(p, rect, [&](uint8_t* b, int k) {
    // Dark bytes are multiplied and bright ones screened. With cc = 100, v = 100 gives 20000 / 255
    // = 78. For v = 200 the doubled sum plus 1 is 445, and the mask makes it 189. That value lies
    // in 257..511 for bright bytes, so the mask is the same as subtracting 256.
    const int v = *b, cc = c.c[k];
    *b = v < 128 ? static_cast<uint8_t>(2 * v * cc / 255)
                 : static_cast<uint8_t>((2 * (v + cc - v * cc / 255) + 1) & 255);
  });
}

// Running it twice over the same rectangle restores the pixels.
void page_invert_rect(page* p, const page_rect* rect) {
  each_byte24(p, rect, [](uint8_t* b, int) { *b = static_cast<uint8_t>(255 - *b); });
}

void page_sepia_rect(page* p, const page_rect* rect, uint32_t dark, uint32_t light, bool has_keep,
                     int keep) {
  if (!p || !rect) return;
  page_rect r = *rect;
  if (page_clip_rect(p, &r)) return;
  const bgr d = channels_of(dark), l = channels_of(light);
  // An 8-bit page is toned through its palette, so the whole page changes colour, not just the
  // rectangle. The rectangle then decides merely whether anything happens. A second call tones the
  // already toned palette again.
  if (p->is_8bit) {
    for (int i = 0; i < 256; ++i) {
      uint8_t px[3] = {p->palette[i].blue, p->palette[i].green, p->palette[i].red};
      sepia_pixel(px, d, l, has_keep, keep);
      p->palette[i].blue = px[0];
      p->palette[i].green = px[1];
      p->palette[i].red = px[2];
    }
    return;
  }
  // A 24-bit page is toned pixel by pixel, inside the clipped rectangle alone.
  for (int i = 0; i < r.height; ++i) {
    uint8_t* row = at(p, r.x, r.y + i);
    for (int x = 0; x < r.width; ++x) sepia_pixel(row + 3 * x, d, l, has_keep, keep);
  }
}

// Tests and benchmarks: the scaler's plan for a call, and the scaler run with a processor count
// and vector code chosen by the caller, so the split is the same on every machine.
#pragma once

#include <cstdint>

#include "graphics/page.h"

// What one call draws. Positions and steps are in 2.14 fixed point (1/16384 pixel).
struct hq_plan {
  page_rect src;   // the source rectangle clipped to its page
  page_rect dst;   // the destination rectangle clipped and trimmed: exactly the pixels drawn
  int32_t fx, fy;  // source step per destination column and per destination row
  int64_t x0, y0;  // source position of the first drawn column and row
  int workers;     // 0: the calling thread draws every row; else 2, 4 or 8 threads
  // Destination rows of each worker, 0-based within dst: [band_first[k], band_end[k]).
  int band_first[8], band_end[8];
};

// False when the call draws nothing (null pages, mixed depths, unusable zooms, nothing left
// after clipping and trimming).
bool hq_make_plan(const page* src, const page_rect* srect, const page* dst, const page_rect* drect,
                  double xzoom, double yzoom, int processors, hq_plan* plan);

struct hq_options {
  int processors;  // what cpu_count would answer
  bool simd;       // false: the plain per-byte interpolation only
};

// HQGrpModifyCopy with the processor count and the vector code given. Returns the number of
// bands drawn side by side, the calling thread's first band and the pool workers' others (0 when
// the calling thread drew every row alone or nothing was drawn).
int hq_modify_copy_with(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                        double xzoom, double yzoom, const hq_options& options);

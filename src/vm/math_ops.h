// Arithmetic behind the mathematics, random and timer builtins. Everything is 32-bit with
// the wrapping a 32-bit x86 program had: no operation here is undefined for any input.
#pragma once

#include <cstdint>

namespace mathops {

// rand() % n with truncating division; n must not be 0.
int32_t rand_below(int32_t n);
// r / 32767.0 with r drawn again while it is 32767, so the result stays below 1.
float rand_unit();

// value x min(|now - start|, duration) / duration when duration > 0, else value.
int32_t timer_progress(int32_t now, int32_t start, int32_t duration, int32_t value);

// Absolute value; the most negative int stays as it is.
int32_t abs32(int32_t v);

// Trigonometry in degrees: degrees x 0.017453292519444445 in extended precision, rounded to float.
float sin_deg(float degrees);
float cos_deg(float degrees);
float tan_deg(float degrees);

}  // namespace mathops

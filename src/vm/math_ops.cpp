#include "vm/math_ops.h"

#include <cmath>

#include "platform/random.h"

namespace mathops {

namespace {
// 3.1415926535 / 180 as the double the games were built with.
constexpr double kDegree = 0.017453292519444445;

int32_t wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
long double radians(float degrees) {
  return static_cast<long double>(degrees) * static_cast<long double>(kDegree);
}
}  // namespace

int32_t rand_below(int32_t n) {
  int32_t r = rand_next();
  // r is at most 32767: n = -1 is the only divisor that needs care, and its remainder is 0.
  if (n == -1) return 0;
  return r % n;
}

float rand_unit() {
  int r;
  do r = rand_next();
  while (r == 32767);
  return static_cast<float>(r / 32767.0);
}

int32_t timer_progress(int32_t now, int32_t start, int32_t duration, int32_t value) {
  if (duration <= 0) return value;
  int32_t elapsed = wrap(int64_t(now) - int64_t(start));
  if (elapsed < 0)
    elapsed = wrap(-int64_t(elapsed));  // the most negative difference stays as it is
  int32_t part = elapsed < duration ? elapsed : duration;
  return wrap(int64_t(value) * int64_t(part)) / duration;
}

int32_t abs32(int32_t v) { return v < 0 ? wrap(-int64_t(v)) : v; }

float sin_deg(float degrees) { return static_cast<float>(sinl(radians(degrees))); }
float cos_deg(float degrees) { return static_cast<float>(cosl(radians(degrees))); }
float tan_deg(float degrees) { return static_cast<float>(tanl(radians(degrees))); }

}  // namespace mathops

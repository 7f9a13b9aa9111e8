// Dimensions of a new script array from the arguments of the create builtins.
#pragma once

#include <cstdint>

namespace arrays {

struct Dims {
  int32_t d1 = 1, d2 = 1, d3 = 1;
};

enum class DimsResult {
  ok,
  below_one,  // some dimension is 0 or negative
  too_large,  // the element count does not fit the 32-bit address space
  bad_count,  // not one to three dimensions
};

// Largest element count accepted by default: the array's bytes must fit a 32-bit signed size.
inline constexpr int64_t kMaxElements = 0x7FFFFFFF / 4;

// args in script order (argument 1 first). Dimensions are right-aligned: n gives (1, 1, n),
// a, b gives (1, a, b). On any failure *out is the default 1 x 1 x 1. max_elements must stay
// below 2^31.
DimsResult dims_from_args(const int32_t* args, int count, Dims* out,
                          int64_t max_elements = kMaxElements);

}  // namespace arrays

#include "vm/array_dims.h"

namespace arrays {

DimsResult dims_from_args(const int32_t* args, int count, Dims* out, int64_t max_elements) {
  *out = Dims{};
  if (count < 1 || count > 3) return DimsResult::bad_count;
  int32_t d[3] = {1, 1, 1};
  for (int i = 0; i < count; ++i) d[3 - count + i] = args[i];
  for (int32_t v : d)
    if (v < 1) return DimsResult::below_one;
  // Each factor is below 2^31, so the 64-bit product of three cannot overflow before the check.
  int64_t elements = int64_t(d[0]) * d[1];
  if (elements > max_elements) return DimsResult::too_large;
  elements *= d[2];
  if (elements > max_elements) return DimsResult::too_large;
  *out = Dims{d[0], d[1], d[2]};
  return DimsResult::ok;
}

}  // namespace arrays

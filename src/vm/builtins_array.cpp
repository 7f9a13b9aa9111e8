// Array builtins: new, default and copied arrays of the three element types.
#include <cstdint>

#include "vm/array_dims.h"
#include "vm/builtins_general.h"
#include "vm/error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

void push_array(int32_t type, vm_array* a) {
  vm_value v{};
  v.type = type;
  v.scope = VM_LOCAL;
  v.a = a;
  vm_push(v);
}

// dims from the arguments; a refused size gives the default array. Only the int form reports a
// dimension below 1; a size too large for memory is reported by every form.
int create(int32_t type, int argc) {
  int32_t args[3] = {1, 1, 1};
  int n = argc < 0 ? 0 : argc;
  for (int k = 1; k <= n && k <= 3; ++k) args[k - 1] = vm_arg(k)->i;
  arrays::Dims d;
  arrays::DimsResult r = arrays::dims_from_args(args, n > 3 ? 4 : n, &d, vm_array_max_elements);
  if ((r == arrays::DimsResult::below_one && type == VM_INT_ARRAY) || r == arrays::DimsResult::too_large)
    vm_script_error("配列数は1以上を指定してください。");
  vm_array* a = vm_array_new(type, d.d1, d.d2, d.d3);
  push_array(type, a);
  return 0;
}

int release(int32_t type) {
  push_array(type, vm_array_new(type, 1, 1, 1));
  return 0;
}

int copy(int32_t type) {
  const vm_value* src = vm_arg(1);
  if (src->type != type || !src->a) return release(type);
  const vm_array* from = src->a;
  vm_array* to = vm_array_new(type, from->dim1, from->dim2, from->dim3);
  int64_t count = vm_array_count(from);
  for (int64_t i = 0; i < count; ++i) {
    if (type == VM_STRING_ARRAY) {
      vm_string_release(to->elems[i].s);
      to->elems[i].s = vm_string_new(vm_string_view(from->elems[i].s));
    } else {
      to->elems[i].bits = from->elems[i].bits;
    }
  }
  push_array(type, to);
  return 0;
}

}  // namespace

int bi_dim_create_int(int argc, int) { return create(VM_INT_ARRAY, argc); }
int bi_dim_create_float(int argc, int) { return create(VM_FLOAT_ARRAY, argc); }
int bi_dim_create_string(int argc, int) { return create(VM_STRING_ARRAY, argc); }
int bi_dim_release_int(int, int) { return release(VM_INT_ARRAY); }
int bi_dim_release_float(int, int) { return release(VM_FLOAT_ARRAY); }
int bi_dim_release_string(int, int) { return release(VM_STRING_ARRAY); }
int bi_dim_copy_int(int, int) { return copy(VM_INT_ARRAY); }
int bi_dim_copy_float(int, int) { return copy(VM_FLOAT_ARRAY); }
int bi_dim_copy_string(int, int) { return copy(VM_STRING_ARRAY); }

// Array builtins: new, default and copied arrays of the three element types.
#include "vm/array_dims.h"
#include "vm/builtins/libraries.h"
#include "vm/error.h"

namespace {

// Create, release and copy all finish here, which gives each of them the single pushed result a
// regular builtin owes.
void push_array(int32_t type, vm_array* a) {
  vm_value v{};
  v.type = type;
  v.scope = VM_LOCAL;
  v.a = a;
  vm_push(v);
}

// Dimensions right-aligned by how many the call gives; a refused size gives the default array.
// Only the int form reports a dimension below 1; a size too large for memory is reported by
// every form.
int create(int32_t type, const vm_call& c) {
  // Dimensions the call leaves out stay 1.
  int32_t args[3] = {1, 1, 1};
  int n = c.given();
  // The signature "i|ii" caps given() at 3, which is what keeps this loop inside args. Allowing
  // more dimensions there means enlarging the array too. Float arguments are truncated, so 2.7
  // asks for 2.
  for (int k = 1; k <= n; ++k) args[k - 1] = c.int_arg(k);
  arrays::Dims d;
  arrays::DimsResult r = arrays::dims_from_args(args, n, &d, vm_array_max_elements);
  if ((r == arrays::DimsResult::below_one && type == VM_INT_ARRAY) ||
      r == arrays::DimsResult::too_large)
    vm_script_error("配列数は1以上を指定してください。");
  push_array(type, vm_array_new(type, d.d1, d.d2, d.d3));
  return 0;
}

// Frees nothing itself: it takes no argument and yields a new array of one element, 1 by 1 by 1.
int release(int32_t type) {
  push_array(type, vm_array_new(type, 1, 1, 1));
  return 0;
}

int copy(int32_t type, const vm_call& c) {
  const vm_value& src = c.value_arg(1);
  // A call without an argument ends up here too, since the missing value reads as an int 0 and
  // matches no array type. The result is then the one-element array.
  if (src.type != type || !src.a) return release(type);
  const vm_array* from = src.a;
  vm_array* to = vm_array_new(type, from->dim1, from->dim2, from->dim3);
  int64_t count = vm_array_count(from);
  for (int64_t i = 0; i < count; ++i) {
    if (type == VM_STRING_ARRAY) {
      // The new array's element may already hold a string, which is released before its pointer is
      // overwritten. The copy gets a string of its own, so the two arrays do not share one.
      vm_string_release(to->elems[i].s);
      to->elems[i].s = vm_string_new(vm_string_view(from->elems[i].s));
    } else {
      // Copying the raw bits serves ints and floats alike, with no conversion.
      to->elems[i].bits = from->elems[i].bits;
    }
  }
  // Pushed last, because a push may move the stack and src refers to a record on it.
  push_array(type, to);
  return 0;
}

// A handler receives only the call record, so these wrappers supply the element type.
int bi_dim_create_int(const vm_call& c) { return create(VM_INT_ARRAY, c); }
int bi_dim_create_float(const vm_call& c) { return create(VM_FLOAT_ARRAY, c); }
int bi_dim_create_string(const vm_call& c) { return create(VM_STRING_ARRAY, c); }
int bi_dim_release_int(const vm_call&) { return release(VM_INT_ARRAY); }
int bi_dim_release_float(const vm_call&) { return release(VM_FLOAT_ARRAY); }
int bi_dim_release_string(const vm_call&) { return release(VM_STRING_ARRAY); }
int bi_dim_copy_int(const vm_call& c) { return copy(VM_INT_ARRAY, c); }
int bi_dim_copy_float(const vm_call& c) { return copy(VM_FLOAT_ARRAY, c); }
int bi_dim_copy_string(const vm_call& c) { return copy(VM_STRING_ARRAY, c); }

// The copies take "v" because no other kind letter accepts an array; each handler checks the
// element type itself.
constexpr vm_builtin kTable[] = {
    {"dim_create#", 0x96b07aee, VM_BUILTIN_REGULAR, "i|ii", bi_dim_create_int},
    {"dim_create%#", 0xa6ac6ccc, VM_BUILTIN_REGULAR, "i|ii", bi_dim_create_float},
    {"dim_create$#", 0x1f57b724, VM_BUILTIN_REGULAR, "i|ii", bi_dim_create_string},
    {"dim_release#", 0x3a49e325, VM_BUILTIN_REGULAR, "", bi_dim_release_int},
    {"dim_release%#", 0xaab68e6d, VM_BUILTIN_REGULAR, "", bi_dim_release_float},
    {"dim_release$#", 0x134d5585, VM_BUILTIN_REGULAR, "", bi_dim_release_string},
    {"dim_copy#", 0x7fcf3c82, VM_BUILTIN_REGULAR, "v", bi_dim_copy_int},
    {"dim_copy%#", 0xe2413ef9, VM_BUILTIN_REGULAR, "v", bi_dim_copy_float},
    {"dim_copy$#", 0x5bbae511, VM_BUILTIN_REGULAR, "v", bi_dim_copy_string},
};

}  // namespace

std::span<const vm_builtin> vm_lib_arrays() { return kTable; }

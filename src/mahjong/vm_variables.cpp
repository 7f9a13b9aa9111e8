#include "mahjong/vm_variables.h"

#include "vm/value.h"

namespace {

vm_value* as_value(void* record) { return static_cast<vm_value*>(record); }

bool find(void*, const char*, uint32_t key, int scope, void** record, mah_var_type* type) {
  // No slot cache: the bridge looks every variable up by its key each time.
  vm_value* v = vm_var_lookup(key, scope, nullptr);
  if (!v) return false;
  *record = v;
  switch (v->type) {
    case VM_INT:
      *type = mah_var_type::int_value;
      break;
    case VM_FLOAT:
      *type = mah_var_type::float_value;
      break;
    case VM_STRING:
      *type = mah_var_type::string_value;
      break;
    case VM_INT_ARRAY:
      // An array record without its array cannot be copied; treat it as not an int array.
      *type = v->a ? mah_var_type::int_array : mah_var_type::other_array;
      break;
    case VM_FLOAT_ARRAY:
    case VM_STRING_ARRAY:
      *type = mah_var_type::other_array;
      break;
    default:
      *type = mah_var_type::other;
      break;
  }
  return true;
}

int32_t read_int(void*, void* record) { return as_value(record)->i; }
void write_int(void*, void* record, int32_t value) { as_value(record)->i = value; }

// The first plane (dim2 x dim3 elements) of the array, in element order.
int64_t array_length(void*, void* record) {
  const vm_array* a = as_value(record)->a;
  if (!a || a->dim2 < 1 || a->dim3 < 1) return 0;
  return int64_t{a->dim2} * a->dim3;
}
int32_t read_element(void*, void* record, int64_t index) {
  return as_value(record)->a->elems[index].i;
}
void write_element(void*, void* record, int64_t index, int32_t value) {
  as_value(record)->a->elems[index].i = value;
}

const mah_variable_access kAccess = {nullptr,      find,         read_int,     write_int,
                                     array_length, read_element, write_element};

}  // namespace

const mah_variable_access* mah_vm_variable_access() { return &kAccess; }

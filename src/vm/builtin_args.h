// Reading builtin arguments. Argument k (1-based) lies k - 1 records below the top; an argument
// beyond the count the call passed reads as 0 or the empty text, so a short call never reads
// the caller's own values. Copy what you need before pushing: a push may move the stack.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "vm/thread.h"

inline const vm_value* bi_arg(int argc, int k) { return k >= 1 && k <= argc ? vm_arg(k) : nullptr; }

inline int32_t bi_int(int argc, int k) {
  const vm_value* v = bi_arg(argc, k);
  if (!v) return 0;
  if (v->type == VM_FLOAT) {
    float f = v->f;
    // Out-of-range floats give the value a 32-bit x86 conversion gave.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
  }
  return v->type == VM_INT ? v->i : 0;
}

inline float bi_float(int argc, int k) {
  const vm_value* v = bi_arg(argc, k);
  if (!v) return 0.0f;
  if (v->type == VM_FLOAT) return v->f;
  return v->type == VM_INT ? static_cast<float>(v->i) : 0.0f;
}

inline std::string bi_text(int argc, int k) {
  const vm_value* v = bi_arg(argc, k);
  if (!v || v->type != VM_STRING || !v->s) return {};
  return std::string(vm_string_view(v->s));
}

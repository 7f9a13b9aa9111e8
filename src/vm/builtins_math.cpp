// Mathematics, random and timer builtins.
#include <cstdint>

#include "vm/builtins_general.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/math_ops.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Expects the argument to exist: the pointer from vm_arg is read without a test, so handlers with
// a variable argument count look at argc first.
int32_t int_arg(int k) { return vm_arg(k)->i; }

// Degrees arrive as floats; an int argument is taken by its value, not by its bits.
float float_arg(int k) {
  const vm_value* v = vm_arg(k);
  if (v->type == VM_INT) return static_cast<float>(v->i);
  return v->f;
}

}  // namespace

// A limit of 0 is reported and answered with an int 0, so rand_below never receives it; a negative
// limit is passed on as it is.
int bi_rand(int, int) {
  int32_t n = int_arg(1);
  if (n == 0) {
    vm_script_error("乱数の種に０が指定されました。");
    vm_push_int(0);
    return 0;
  }
  vm_push_int(mathops::rand_below(n));
  return 0;
}

int bi_rand_float(int, int) {
  vm_push_float(mathops::rand_unit());
  return 0;
}

// The value is fixed per cycle, so repeated calls within one cycle agree.
int bi_timer(int, int) {
  vm_push_int(vm_time_now());
  return 0;
}

int bi_timer_progress(int, int) {
  vm_push_int(mathops::timer_progress(vm_time_now(), int_arg(1), int_arg(2), int_arg(3)));
  return 0;
}

// Starting from the first argument instead of 0 keeps all-negative lists right: -5 and -2 give -2.
// No arguments give 0.
int bi_max(int argc, int) {
  int32_t best = argc >= 1 ? int_arg(1) : 0;
  for (int k = 2; k <= argc; ++k)
    if (int_arg(k) > best) best = int_arg(k);
  vm_push_int(best);
  return 0;
}

int bi_min(int argc, int) {
  int32_t best = argc >= 1 ? int_arg(1) : 0;
  for (int k = 2; k <= argc; ++k)
    if (int_arg(k) < best) best = int_arg(k);
  vm_push_int(best);
  return 0;
}

int bi_abs(int, int) {
  vm_push_int(mathops::abs32(int_arg(1)));
  return 0;
}

// An int argument of 90 reaches sin_deg as 90.0f.
int bi_sin(int, int) {
  vm_push_float(mathops::sin_deg(float_arg(1)));
  return 0;
}
int bi_cos(int, int) {
  vm_push_float(mathops::cos_deg(float_arg(1)));
  return 0;
}
int bi_tan(int, int) {
  vm_push_float(mathops::tan_deg(float_arg(1)));
  return 0;
}

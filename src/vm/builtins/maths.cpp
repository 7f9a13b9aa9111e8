// Mathematics, random and timer builtins over the plain procedures of vm/math_ops.h.
#include "vm/builtins/libraries.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/math_ops.h"

namespace {

// Unpacks script arguments, hands them to the mathops procedures or the script clock, and pushes
// exactly one int or float as the result. The functions keep no state of their own and finish in
// one call, returning 0. Only the maximum and minimum are worked out here, in a loop over the
// arguments given.
int bi_rand(const vm_call& c) {
  int32_t n = c.int_arg(1);
  // A range of 0 is reported and answered with 0, so rand_below is not called with it.
  if (n == 0) {
    vm_script_error("乱数の種に０が指定されました。");
    vm_push_int(0);
    return 0;
  }
  vm_push_int(mathops::rand_below(n));
  return 0;
}

int bi_rand_float(const vm_call&) {
  vm_push_float(mathops::rand_unit());
  return 0;
}

// This is the same clock that the wait builtins take their deadlines from, so its value can serve
// as the base of timer_sync.
int bi_timer(const vm_call&) {
  vm_push_int(vm_time_now());
  return 0;
}

int bi_timer_progress(const vm_call& c) {
  vm_push_int(mathops::timer_progress(vm_time_now(), c.int_arg(1), c.int_arg(2), c.int_arg(3)));
  return 0;
}

// A single argument is its own maximum and minimum; none gives 0.
int bi_max(const vm_call& c) {
  int32_t best = c.int_arg(1);
  // The first argument is the starting value, so the loop begins at the second: for 3, 9, 5 best
  // goes from 3 to 9 and stays there.
  for (int k = 2; k <= c.given(); ++k)
    if (c.int_arg(k) > best) best = c.int_arg(k);
  vm_push_int(best);
  return 0;
}

int bi_min(const vm_call& c) {
  int32_t best = c.int_arg(1);
  for (int k = 2; k <= c.given(); ++k)
    if (c.int_arg(k) < best) best = c.int_arg(k);
  vm_push_int(best);
  return 0;
}

int bi_abs(const vm_call& c) {
  vm_push_int(mathops::abs32(c.int_arg(1)));
  return 0;
}

// Degrees arrive as floats; an int argument is taken by its value, not by its bits.
int bi_sin(const vm_call& c) {
  vm_push_float(mathops::sin_deg(c.float_arg(1)));
  return 0;
}
int bi_cos(const vm_call& c) {
  vm_push_float(mathops::cos_deg(c.float_arg(1)));
  return 0;
}
int bi_tan(const vm_call& c) {
  vm_push_float(mathops::tan_deg(c.float_arg(1)));
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"rand", 0xc6282f19, VM_BUILTIN_REGULAR, "i", bi_rand},
    {"bi_rand_float", 0x46b18379, VM_BUILTIN_REGULAR, "", bi_rand_float},
    {"timer", 0x6584f13e, VM_BUILTIN_REGULAR, "", bi_timer},
    {"timer_progress", 0xee6b328d, VM_BUILTIN_REGULAR, "iii", bi_timer_progress},
    {"max", 0x6cfc884a, VM_BUILTIN_REGULAR, "ii*", bi_max},
    {"min", 0x3d053317, VM_BUILTIN_REGULAR, "ii*", bi_min},
    {"abs", 0x959b0a16, VM_BUILTIN_REGULAR, "i", bi_abs},
    {"sin%", 0xee2b6d92, VM_BUILTIN_REGULAR, "f", bi_sin},
    {"cos%", 0x12877048, VM_BUILTIN_REGULAR, "f", bi_cos},
    {"tan%", 0xbdaa8e96, VM_BUILTIN_REGULAR, "f", bi_tan},
};

}  // namespace

std::span<const vm_builtin> vm_lib_maths() { return kTable; }

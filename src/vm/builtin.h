// The seam between the script machine and its builtins. Each script library is one file (under
// src/vm/builtins/, or in the folder of the subsystem it serves) that exports a table of
// vm_builtin entries; the front end assembles the libraries' tables into the one table the
// dispatcher looks keys up in (vm/dispatch.h). docs/builtins.md shows a library file.
//
// Every entry carries the builtin's arguments as a signature string:
//   i an int, f a float, s a text, v any value (arrays included);
//   the letters after "|" are optional, and "=" after an optional letter gives its default
//   (a number, or a text in double quotes); without one the default is 0 or "";
//   "*" after the last letter: any number more of that kind.
// For example "sii", "s|i", "|ii=1", "i|v*" (an int, then any values), "" (none).
//
// A handler reads its arguments only through its call record, argument 1 first:
// c.int_arg(k), c.float_arg(k), c.text_arg(k) and c.value_arg(k). An argument the call did not
// pass reads as its default, so a short call never reads the caller's own values; arguments
// beyond the signature are never seen. Kinds, and what a handler must leave on the stack:
// - regular: pushes exactly one result (vm_push_int, vm_push_float, vm_push_string, vm_push);
//   its return value is ignored. The dispatcher then puts the result where the arguments were.
// - retryable: returns 0 after pushing its result, or non-zero without pushing while it has to
//   run again; the same call then runs again next cycle with the same arguments and frame (the
//   frame's wait_deadline and wait_stamp keep the handler's state between attempts).
// - stack-managing: removes its own arguments (c.argc of them) and leaves one result at their
//   base (discard 0) or nothing (discard 1), e.g. with vm_stack_discard(base, sp, discard), or
//   opens a frame. It reads its arguments before it pops any.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/thread.h"
#include "vm/value.h"

enum vm_builtin_kind : uint8_t { VM_BUILTIN_REGULAR, VM_BUILTIN_RETRYABLE, VM_BUILTIN_STACK };

class vm_call;
using vm_builtin_fn = int (*)(const vm_call& c);

struct vm_builtin {
  const char* name;  // script name, with the result's type suffix
  uint32_t key;
  vm_builtin_kind kind;
  const char* args;  // the signature
  vm_builtin_fn handler;
};

// A signature read into its arguments.
struct vm_arg_form {
  char type;  // 'i', 'f', 's' or 'v'
  bool optional;
  vm_value missing;       // what the argument reads as when the call does not pass it
  std::string_view text;  // the default of an 's'
};
struct vm_signature {
  std::vector<vm_arg_form> args;
  int required = 0;
  bool repeats = false;  // the last argument repeats any number of times
  int most = 0;          // the most arguments a call can give: args.size(), or no limit
};
// False (with the reason) for a malformed signature. Defaults point into `text`, which must
// outlive the result (the tables' literals do).
bool vm_signature_parse(std::string_view text, vm_signature* out, std::string* why);

// One builtin call: the instruction's count and form, and the arguments on the stack.
class vm_call {
 public:
  vm_call(vm_thread* t, int32_t base, int argc, int discard, const vm_builtin* entry,
          const vm_signature* sig)
      : argc(argc),
        discard(discard),
        entry(entry),
        thread_(t),
        top_(base + argc - 1),
        given_(argc < sig->most ? argc : sig->most),
        sig_(sig) {}

  const int argc;     // the arguments the instruction passed: what a stack-managing builtin removes
  const int discard;  // 1 in the discard form
  const vm_builtin* const entry;

  // The arguments passed that the signature takes (all of them for a repeating signature).
  int given() const { return given_; }
  bool passed(int k) const { return k >= 1 && k <= given_; }

  // Argument k as it lies on the stack, or its default as a record. Copy what you need before
  // the arguments are popped.
  const vm_value& value_arg(int k) const {
    if (k >= 1 && k <= given_) return thread_->stack[static_cast<size_t>(top_ - (k - 1))];
    return missing(k);
  }
  // An int as it is, a float as the int conversion instruction makes it (truncated; out of
  // range gives the x86 "integer indefinite" value), anything else 0.
  int32_t int_arg(int k) const {
    const vm_value& v = value_arg(k);
    if (v.type == VM_INT) return v.i;
    if (v.type == VM_FLOAT) {
      float f = v.f;
      if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
      return static_cast<int32_t>(f);
    }
    return 0;
  }
  // A float as it is, an int by its value, anything else 0.
  float float_arg(int k) const {
    const vm_value& v = value_arg(k);
    if (v.type == VM_FLOAT) return v.f;
    return v.type == VM_INT ? static_cast<float>(v.i) : 0.0f;
  }
  // A text up to its first NUL, as the C runtime saw it; "" for a value that is no text. Valid
  // while the argument stays on the stack.
  std::string_view text_arg(int k) const;

 private:
  const vm_value& missing(int k) const;

  vm_thread* thread_;
  int32_t top_;  // stack index of argument 1
  int given_;
  const vm_signature* sig_;
};

// Finishes a stack-managing call with an int result in place of its arguments (nothing in the
// discard form), for a builtin that goes on to enter callbacks.
inline void vm_stack_complete(const vm_call& c, int32_t result) {
  int32_t base = vm_frame_current()->sp - c.argc;
  vm_push_int(result);
  vm_stack_discard(base, vm_frame_current()->sp, c.discard);
}

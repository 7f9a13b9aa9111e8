/*
 * Builds assembly text for builtin calls, runs it on a VM thread and returns the observed values
 * as strings that tests can compare. push and call write the text; run assembles it, loads it as
 * an object, starts a new thread at its entry and runs until idle. Meanwhile the probe builtin
 * appends each rendered value to a shared list, which run clears first and returns at the end.
 * ScriptTest::SetUp must come before any run, because it registers probe.
 */
#include "builtins/script_fixture.h"

#include <cstdio>

#include "fixtures/assembler.h"
#include "host/encoding.h"
#include "support/test_support.h"
#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/text_file.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace bt {

namespace {

constexpr uint32_t kProbeKey = 0x7E57B001;

std::vector<std::string> g_probes;

// The notation keeps types apart: 3 is an int, 3f a float and '3' a string.
std::string render(const vm_value* v) {
  char buf[64];
  switch (v->type) {
    case VM_INT:
      return std::to_string(v->i);
    case VM_FLOAT:
      std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(v->f));
      return buf;
    case VM_STRING:
      return "'" + std::string(vm_string_view(v->s)) + "'";
    case VM_INT_ARRAY:
    case VM_FLOAT_ARRAY:
    case VM_STRING_ARRAY: {
      const vm_array* a = v->a;
      // Indexed by the distance from VM_INT_ARRAY, so the three array types must stay consecutive
      // and in this order.
      static const char* kNames[] = {"int", "float", "string"};
      std::string out = std::string("[") + kNames[v->type - VM_INT_ARRAY] + " " +
                        std::to_string(a->dim1) + "x" + std::to_string(a->dim2) + "x" +
                        std::to_string(a->dim3) + ":";
      int64_t n = vm_array_count(a);
      for (int64_t k = 0; k < n && k < 32; ++k) {
        out += " ";
        if (v->type == VM_INT_ARRAY) {
          out += std::to_string(a->elems[k].i);
        } else if (v->type == VM_FLOAT_ARRAY) {
          std::snprintf(buf, sizeof buf, "%g", static_cast<double>(a->elems[k].f));
          out += buf;
        } else {
          out += a->elems[k].s ? "'" + std::string(vm_string_view(a->elems[k].s)) + "'" : "null";
        }
      }
      if (n > 32) out += " ...";
      return out + "]";
    }
    default:
      return "?";
  }
}

int bi_probe(const vm_call& c) {
  g_probes.push_back(render(&c.value_arg(1)));
  vm_push_int(0);
  return 0;
}

}  // namespace

std::string push(const Arg& a) {
  char buf[64];
  switch (a.kind) {
    case Arg::Int:
      return "push.i " + std::to_string(a.i);
    case Arg::Float:
      // Nine significant digits are enough to restore any 32-bit float exactly.
      std::snprintf(buf, sizeof buf, "push.f %.9g", static_cast<double>(a.f));
      return buf;
    case Arg::Text: {
      std::string out = "push.s \"";
      // Every byte becomes an escape, so AB is written \x41\x42 and quotes or Shift-JIS bytes
      // survive the later conversion to UTF-8. The unsigned type keeps bytes from 0x80 up at two
      // digits.
      for (unsigned char c : a.s) {
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
      }
      return out + "\"";
    }
  }
  return {};
}

std::string call(const std::string& builtin, const std::vector<Arg>& args) {
  std::string out;
  // Arguments go on the stack last to first: {640, 480} pushes 480, then 640. The test before the
  // decrement also ends the loop at once for an empty list.
  for (size_t k = args.size(); k-- > 0;) out += push(args[k]) + "\n";
  out += "bcall " + builtin + " " + std::to_string(args.size()) + "\n";
  out += "bcall.d probe 1\n";
  return out;
}

std::vector<std::string> run(const std::string& body) {
  g_probes.clear();
  std::string source = ".entry main\nmain:\n" + body + "\nret\n";
  std::vector<uint8_t> image;
  std::string error;
  // Texts travel as escapes; variable names of the tests are Shift-JIS, the assembler reads UTF-8.
  EXPECT_TRUE(tso_assemble(host::sjis_to_utf8(source), &image, &error)) << error << "\n" << source;
  vm_object* obj = vm_object_from_image("TEST", image, &error);
  EXPECT_NE(obj, nullptr) << error;
  // EXPECT_NE does not stop the function, so this return keeps a null object from being used
  // below.
  if (!obj) return {};
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  vm_run_until_idle(100);
  return g_probes;
}

std::string result(const std::string& builtin, const std::vector<Arg>& args) {
  std::vector<std::string> got = run(call(builtin, args));
  EXPECT_EQ(got.size(), 1u) << builtin;
  return got.empty() ? std::string("<none>") : got[0];
}

void ScriptTest::SetUp() {
  engine_test_reset();
  testing_support::catch_process_exit();
  vm_error_set_hook([](const char*) {});
  vm_builtin_add_extra({"probe", kProbeKey, VM_BUILTIN_REGULAR, "v", bi_probe});
  g_probes.clear();
}

void ScriptTest::TearDown() {
  // The reset comes before the counts, since engine state may still hold strings and arrays until
  // then.
  engine_test_reset();
  // Every string and array the builtins made has been released exactly once.
  EXPECT_EQ(vm_live_strings(), 0);
  EXPECT_EQ(vm_live_arrays(), 0);
}

std::vector<std::string> ScriptTest::errors() { return vm_error_take(); }

}  // namespace bt

/*
 * Turns script text into a finished run and a string that tests can compare. The text is assembled
 * to an image, loaded as an object and started on a thread; while it runs, the builtins registered
 * here append their rendered arguments to a shared list, which run() joins. Resetting the engine
 * drops those builtins, so they are registered again after each reset made here.
 */
#include "vm/vm_fixture.h"

#include <cstdio>
#include <cstring>

#include "host/encoding.h"
#include "support/test_support.h"

namespace vmtest {

// Only SetUp clears this count, so several runs within one test add up.
int g_retry_attempts = 0;

std::vector<std::string>& probes() {
  static std::vector<std::string> p;
  return p;
}

namespace {

std::string render(const vm_value* v) {
  char buf[64];
  switch (v->type) {
    case VM_INT:
      return std::to_string(v->i);
    case VM_FLOAT:
      // %g drops trailing zeros and keeps six significant digits: 2.0 gives "2f".
      std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(v->f));
      return buf;
    case VM_STRING:
      return "'" + host::sjis_to_utf8(vm_string_view(v->s)) + "'";
    case VM_INT_ARRAY:
      return "[int array]";
    case VM_FLOAT_ARRAY:
      return "[float array]";
    case VM_STRING_ARRAY:
      return "[string array]";
    default:
      return "?";
  }
}

int bi_probe(const vm_call& c) {
  probes().push_back(render(&c.value_arg(1)));
  vm_push_int(0);
  return 0;
}

int bi_height(const vm_call&) {
  vm_push_int(vm_frame_current()->sp);
  return 0;
}

int bi_array(const vm_call& c) {
  vm_value v{};
  // The element type 0-2; any other (a damaged call) makes an int array, as a value of no
  // array type would never release its array.
  int32_t et = c.int_arg(1);
  // Array types lie three above their element types: 2 becomes 5, while 7 falls back to 0 and
  // becomes 3.
  v.type = (et >= 0 && et <= 2 ? et : 0) + 3;
  v.scope = VM_LOCAL;
  v.a = vm_array_new(v.type, c.int_arg(2), c.int_arg(3), c.int_arg(4));
  vm_push(v);
  return 0;
}

int bi_retry(const vm_call& c) {
  ++g_retry_attempts;
  vm_frame* f = vm_frame_current();
  // The frame's wait_deadline serves as the attempt counter, since it survives between attempts.
  // It goes 0 to 1, then 2, each time returning 1 to be called again; at 3 the result is pushed.
  if (f->wait_deadline == 0) {
    f->wait_deadline = 1;
    return 1;
  }
  if (++f->wait_deadline < 3) return 1;
  // Cleared so that the next retry3 in this frame starts from its first attempt.
  f->wait_deadline = 0;
  vm_push_int(c.int_arg(1) + 1);
  return 0;
}

int bi_args(const vm_call& c) {
  for (int k = 1; k <= 3; ++k) probes().push_back(render(&c.value_arg(k)));
  vm_push_int(0);
  return 0;
}

int bi_silent(const vm_call&) { return 0; }

}  // namespace

void register_test_builtins() {
  vm_builtin_add_extra({"probe", kProbeKey, VM_BUILTIN_REGULAR, "v", bi_probe});
  vm_builtin_add_extra({"height", kHeightKey, VM_BUILTIN_REGULAR, "", bi_height});
  vm_builtin_add_extra({"test_array", kArrayKey, VM_BUILTIN_REGULAR, "iiii", bi_array});
  vm_builtin_add_extra({"retry3", kRetryKey, VM_BUILTIN_RETRYABLE, "i", bi_retry});
  vm_builtin_add_extra({"args3", kArgsKey, VM_BUILTIN_REGULAR, "vvv", bi_args});
  vm_builtin_add_extra({"silent", kSilentKey, VM_BUILTIN_REGULAR, "", bi_silent});
}

std::vector<uint8_t> assemble(const std::string& source) {
  std::vector<uint8_t> out;
  std::string error;
  // The literals of the tests are Shift-JIS; the assembler reads UTF-8.
  EXPECT_TRUE(tso_assemble(host::sjis_to_utf8(source), &out, &error)) << error << "\n" << source;
  return out;
}

vm_object* load_image(const std::string& name, const std::string& source) {
  std::string error;
  vm_object* obj = vm_object_from_image(name.c_str(), assemble(source), &error);
  EXPECT_NE(obj, nullptr) << error;
  return obj;
}

vm_thread* start_main(vm_object* obj) {
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  // Without an object or an entry the thread exists but gets no start position.
  if (obj && obj->entry >= 0)
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  return t;
}

std::string run(const std::string& source, int max_cycles) {
  probes().clear();
  vm_object* obj = load_image("TEST", source);
  // A failed load gives a text of its own, as an empty result means that nothing was probed.
  if (!obj) return "<no object>";
  start_main(obj);
  vm_run_until_idle(max_cycles);
  std::string out;
  for (const auto& p : probes()) out += (out.empty() ? "" : " ") + p;
  return out;
}

std::string eval(const std::string& body) { return run(".entry main\nmain:\n" + body + "\nret\n"); }

void VmTest::SetUp() {
  engine_test_reset();
  testing_support::catch_process_exit();
  vm_error_set_hook([](const char*) {});
  register_test_builtins();
  probes().clear();
  g_retry_attempts = 0;
}

// The reset comes first so that variables and stacks let go of their values before the counts are
// read.
void VmTest::TearDown() {
  engine_test_reset();
  // Every string and array made during the test has been released exactly once.
  EXPECT_EQ(vm_live_strings(), 0);
  EXPECT_EQ(vm_live_arrays(), 0);
}

// The probes and the attempt count are left as they are.
void VmTest::reset_between() {
  engine_test_reset();
  register_test_builtins();
  vm_error_set_hook([](const char*) {});
}

std::vector<std::string> VmTest::errors() {
  std::vector<std::string> out;
  for (const auto& e : vm_error_take()) out.push_back(e);
  return out;
}

}  // namespace vmtest

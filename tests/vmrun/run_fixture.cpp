/*
 * Runs assembled scripts on the engine's own scheduler, under a clock that is read from g_ms.
 * SetUp resets the engine and then installs the clock, the hooks and some extra builtins; start()
 * assembles a source and points a new thread at its entry, and cycle() advances the clock and runs
 * the scheduler once. Scripts report through those builtins, which append text to one shared list
 * that joined() turns into a single line to compare. TearDown resets again and checks that no
 * string or array is left alive.
 */
#include "vmrun/run_fixture.h"
#include "vm/pending.h"

#include <cstdio>

#include "fixtures/assembler.h"
#include "host/encoding.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/scheduler.h"
#include "vm/thread_testing.h"
#include "vm/user_data.h"
#include "vm/vm.h"
#include "vm/vm_hooks.h"

namespace runtest {

uint32_t g_ms = 0;
int g_skip_now = 0;
int g_gate_open = 0;
int g_composed = 0;

std::vector<std::string>& probes() {
  static std::vector<std::string> p;
  return p;
}

std::string joined() {
  std::string out;
  for (const auto& p : probes()) out += (out.empty() ? "" : " ") + p;
  return out;
}

namespace {

uint32_t clock_fn() { return g_ms; }

// Integers print plainly and floats with a trailing f, so 2 and 2.0 differ as "2" and "2f".
// Strings are converted from Shift-JIS to UTF-8 to match the literals in the tests.
std::string render(const vm_value* v) {
  char buf[64];
  switch (v->type) {
    case VM_INT:
      return std::to_string(v->i);
    case VM_FLOAT:
      std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(v->f));
      return buf;
    case VM_STRING:
      return host::sjis_to_utf8(vm_string_view(v->s));
    default:
      return "[array]";
  }
}

int bi_probe(const vm_call& c) {
  probes().push_back(render(&c.value_arg(1)));
  vm_push_int(0);
  return 0;
}

// Like probe, but prefixed with the running thread's id, as in "0:h1", to show which thread ran a
// handler.
int bi_tag(const vm_call& c) {
  probes().push_back(std::to_string(vm_thread_current()->id) + ":" + render(&c.value_arg(1)));
  vm_push_int(0);
  return 0;
}

int bi_args3(const vm_call& c) {
  for (int k = 1; k <= 3; ++k) probes().push_back(render(&c.value_arg(k)));
  // Argument 1 is on top, so argument 3 lies two slots below it. This is checked before the push,
  // which moves the top.
  probes().push_back(&c.value_arg(3) == vm_top() - 2 ? "below2" : "elsewhere");
  vm_push_int(0);
  return 0;
}

int bi_height(const vm_call&) {
  // The height is read before the result is pushed, so the result does not count itself.
  vm_push_int(vm_frame_current()->sp);
  return 0;
}

int bi_now(const vm_call&) {
  vm_push_int(vm_time_now());
  return 0;
}

// Uses wait_deadline as a try counter: the first run sets it to 1, the next two return 1 at 2 and
// 3, and the fourth finishes with v + 1. An argument of 7 gives "try7" four times, then 8. A run
// that returns 1 pushes nothing, so the stack is intact for the next try.
int bi_wait3(const vm_call& c) {
  vm_frame* f = vm_frame_current();
  int32_t v = c.int_arg(1);
  probes().push_back("try" + std::to_string(v));
  if (f->wait_deadline == 0) {
    f->wait_deadline = 1;
    return 1;
  }
  if (++f->wait_deadline <= 3) return 1;
  // Back to 0 so that the next waiting call in this frame starts from its first try.
  f->wait_deadline = 0;
  vm_push_int(v + 1);
  return 0;
}

// Suspends exactly once: the first run returns 1, the second clears the mark and pushes the
// result.
int bi_yield(const vm_call&) {
  vm_frame* f = vm_frame_current();
  if (f->wait_deadline == 0) {
    f->wait_deadline = 1;
    return 1;
  }
  f->wait_deadline = 0;
  vm_push_int(0);
  return 0;
}

int bi_rstr(const vm_call&) {
  vm_push_string("made");
  return 0;
}

int skip_now() { return g_skip_now; }
int gate(int) { return g_gate_open; }
void compose() { ++g_composed; }

}  // namespace

uint32_t fkey(const char* name) { return tso_name_key(tso_function_name(name)); }

void RunTest::SetUp() {
  engine_test_reset();
  testing_support::catch_process_exit();
  probes().clear();
  g_ms = 5000000;
  host::set_clock(clock_fn);
  vm_run_state_reset();  // the script clock starts from the test's clock
  g_skip_now = g_gate_open = g_composed = 0;
  vm_hooks& h = vm_hooks_get();
  vm_pending_get().text_skip_now = skip_now;
  h.frame_gate = gate;
  h.sprite_render_frame = compose;
  // The machine's boxes are the headless host's, answered Retry; fresh input and environment.
  host::set_box_answers({IDRETRY});
  user_data_root_set(dir.path());
  vm_builtin_add_extra({"probe", 0x7E570101, VM_BUILTIN_REGULAR, "v", bi_probe});
  vm_builtin_add_extra({"tag", 0x7E570102, VM_BUILTIN_REGULAR, "v", bi_tag});
  vm_builtin_add_extra({"args3", 0x7E570103, VM_BUILTIN_REGULAR, "vvv", bi_args3});
  vm_builtin_add_extra({"height", 0x7E570104, VM_BUILTIN_REGULAR, "", bi_height});
  vm_builtin_add_extra({"now", 0x7E570105, VM_BUILTIN_REGULAR, "", bi_now});
  // wait3 and yield return 1 to be run again. rstr finishes in its first run; being retryable as
  // well, it tests how such a call drops a string result in the discard form.
  vm_builtin_add_extra({"wait3", 0x7E570106, VM_BUILTIN_RETRYABLE, "i", bi_wait3});
  vm_builtin_add_extra({"rstr", 0x7E570107, VM_BUILTIN_RETRYABLE, "", bi_rstr});
  vm_builtin_add_extra({"yield", 0x7E570108, VM_BUILTIN_RETRYABLE, "", bi_yield});
}

void RunTest::TearDown() {
  // Must precede the counts below: values still held by threads would otherwise be counted as
  // leaks.
  engine_test_reset();
  user_data_root_set("");
  EXPECT_EQ(vm_live_strings(), 0);
  EXPECT_EQ(vm_live_arrays(), 0);
}

vm_object* RunTest::load(const std::string& source, const char* name) {
  std::vector<uint8_t> bytes;
  std::string error;
  // These checks do not stop the test, so load() can return null, which start() allows for.
  EXPECT_TRUE(tso_assemble(source, &bytes, &error)) << error << "\n" << source;
  vm_object* obj = vm_object_from_image(name, bytes, &error);
  EXPECT_NE(obj, nullptr) << error;
  return obj;
}

vm_thread* RunTest::start(const std::string& source) {
  vm_object* obj = load(source);
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  // A negative entry means the source names none; the thread then keeps the position it was
  // created with.
  if (obj && obj->entry >= 0)
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  return t;
}

void RunTest::environment(const std::string& text) {
  dir.write("game/tessel.env", text);
  // A fresh platform: the sources and the environment file read from the new folder.
  platform_reset_all();
  // Set after the reset and before env_load, which is given just the file name and relies on this
  // folder.
  src_base_folder_set((dir.path() + "/game").c_str());
  env_load("tessel.env");
}

void RunTest::press(uint32_t vk) {
  input_hook_proc(nullptr, WM_KEYDOWN, vk, 0);
  input_hook_proc(nullptr, WM_KEYUP, vk, 0);
}

int RunTest::cycle(uint32_t ms) {
  // The clock moves before the run, so a wait that falls due within ms can end in this same cycle.
  g_ms += ms;
  return vm_run_cycle();
}

int RunTest::cycles(int n, uint32_t ms) {
  // Stops at the first cycle that returns nonzero and passes that value on; the remaining cycles
  // do not run.
  for (int i = 0; i < n; ++i)
    if (int r = cycle(ms)) return r;
  return 0;
}

std::vector<std::string> RunTest::errors() {
  std::vector<std::string> out;
  for (const auto& e : vm_error_take()) out.push_back(e);
  return out;
}

}  // namespace runtest

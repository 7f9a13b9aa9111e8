// Shared fixture of the script machine tests: assembles a program, runs it on thread 0 and
// records what the probe builtin saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/assembler.h"
#include "support/test_support.h"
#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace vmtest {

// Keys of the test builtins (outside the engine's table).
constexpr uint32_t kProbeKey = 0x7E570001;   // probe(v): records v
constexpr uint32_t kHeightKey = 0x7E570002;  // height(): the stack height before the call
constexpr uint32_t kArrayKey = 0x7E570003;   // test_array(element type, d1, d2, d3)
constexpr uint32_t kRetryKey = 0x7E570004;   // retry3(v): finishes on its third attempt with v + 1
constexpr uint32_t kArgsKey = 0x7E570005;    // args3(a, b, c): records the three in order
constexpr uint32_t kSilentKey = 0x7E570006;  // silent(): pushes nothing

// What the probe saw, rendered: ints as "5", floats as "2.5f", strings as 'text' (UTF-8),
// arrays as "[int array]" and so on.
std::vector<std::string>& probes();
extern int g_retry_attempts;

void register_test_builtins();
// Assembles or fails the test.
std::vector<uint8_t> assemble(const std::string& source);
// Loads an assembled image as object `name` (no file behind it).
vm_object* load_image(const std::string& name, const std::string& source);
// Creates thread 0 at the object's entry and makes it current.
vm_thread* start_main(vm_object* obj);
// Assembles, loads as "TEST", runs until idle, returns the probes joined by blanks.
std::string run(const std::string& source, int max_cycles = 100);
// As run, with the body placed in an entry function "main" followed by a return.
std::string eval(const std::string& body);

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Between the rows of a table: everything reset, the test builtins and the quiet reporter back.
  void reset_between();
  // Error reports since the start of the test (Shift-JIS, as the literals of the tests).
  std::vector<std::string> errors();
};

}  // namespace vmtest

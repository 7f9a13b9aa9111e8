// Fixture of the scheduler, dispatch, event and control tests: assembles programs, runs them
// with an injected clock and records what the probe builtins saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/window.h"
#include "support/test_support.h"
#include "vm/object.h"
#include "vm/thread.h"

namespace runtest {

// Test builtins (keys outside the engine's table).
// probe(v): records v (ints as "5", strings as their text, floats as "2.5f").
// tag(v): records "<thread id>:<v>".
// args3(a, b, c): records the three arguments and whether argument 3 lies two records below
//   argument 1.
// height(): the current stack height (sp).
// now(): the script time.
// wait3(v): waits three cycles, recording "try<v>" at each attempt, then yields v + 1.
// yield(): suspends once, then yields 0.
// rstr(): a retryable builtin that finishes at once with a new string.
std::vector<std::string>& probes();
std::string joined();

extern uint32_t g_ms;  // the host clock the tests drive
extern int g_skip_now;
extern int g_gate_open;
extern int g_composed;

// The function key of a name as the assembler makes it ("h1" -> "$h1@GLOBAL").
uint32_t fkey(const char* name);

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Assembles and loads an object (as "TEST" unless named) and creates thread 0 at its entry.
  vm_object* load(const std::string& source, const char* name = "TEST");
  vm_thread* start(const std::string& source);
  // Runs one cycle, advancing the clock by `ms` first.
  int cycle(uint32_t ms = 10);
  // The game's environment file, read through the data sources as at start-up.
  void environment(const std::string& text);
  // A key pressed and released through the input hook (Return decides, Escape cancels, Control
  // skips); the scheduler takes the press at the next cycle.
  static void press(uint32_t vk);
  int cycles(int n, uint32_t ms = 10);
  // Reports since the last call, as the engine made them (Shift-JIS, like the test's literals).
  std::vector<std::string> errors();
  testing_support::TempDir dir;
};

}  // namespace runtest

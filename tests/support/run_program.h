// Runs a program of the build (the engine, a tool) as a child process for end-to-end tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1000;  // -1000: did not end in time (it was killed)
  std::string out;        // standard output
  std::string err;        // standard error
};

// argv[0] is the program's path; env entries are added to (or replace) the test's environment;
// cwd is the folder it runs in; the program is killed after timeout_ms.
ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env, const std::string& cwd,
                          int timeout_ms = 20000);

// Path of a program built into the build root (tessel, tsoasm, arcpack, ...).
std::string built_program(const std::string& name);

}  // namespace testing_support

// Runs the builtins the way scripts do: a small program made by the assembler calls them through
// the dispatcher and hands each result to a probe builtin that records it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bt {

// One argument as the program pushes it.
struct Arg {
  enum Kind { Int, Float, Text } kind;
  int32_t i = 0;
  float f = 0;
  std::string s;
  Arg(int v) : kind(Int), i(v) {}
  Arg(float v) : kind(Float), f(v) {}
  Arg(const char* v) : kind(Text), s(v) {}
  Arg(std::string v) : kind(Text), s(std::move(v)) {}
};

// The assembler line that pushes the argument (texts byte for byte, as \x escapes).
std::string push(const Arg& a);
// Lines that call the builtin with the arguments (pushed last first) and probe its result.
std::string call(const std::string& builtin, const std::vector<Arg>& args);
// Runs the lines as the body of the entry function of object "TEST"; returns what the probe
// saw: ints as "5", floats as "0.5f", texts as 'text' (Shift-JIS as it is), arrays as
// "[int 1x1x5: 0 0 0 0 0]", "[float ...]" or "[string 1x1x2: 'a' 'b']".
std::vector<std::string> run(const std::string& body);
// One call, its one result.
std::string result(const std::string& builtin, const std::vector<Arg>& args);

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Error reports since the last call (Shift-JIS).
  std::vector<std::string> errors();
};

}  // namespace bt

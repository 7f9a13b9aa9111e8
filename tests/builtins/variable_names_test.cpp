/*
 * Checks how a variable name is completed with a default group before it is hashed into a key, and
 * how its first character decides its sigil.
 */
#include <gtest/gtest.h>

#include "platform/hash.h"
#include "vm/variable_names.h"

namespace {

TEST(VariableNames, CompletionAddsTheDefaultGroupOnlyWhenNeeded) {
  struct Case {
    std::string name, completed;
  } cases[] = {
      {"@flag", "@flag@GLOBAL"},
      {"#kuitan@CONFIG", "#kuitan@CONFIG"},
      {"@name$", "@name$@GLOBAL"},
      {"x@", "x@"},
      {"@", "@@GLOBAL"},  // the first character's own "@" does not count
      {"", "@GLOBAL"},
      // 院 is 89 40: its trail byte is not an "@".
      {"@院長", "@院長@GLOBAL"},
      {"%院@G", "%院@G"},
  };
  for (const auto& c : cases) EXPECT_EQ(varnames::complete(c.name), c.completed) << c.name;
  // The key is taken from the completed name, so "@flag" and "@flag@GLOBAL" are the same variable.
  EXPECT_EQ(varnames::key_of("@flag"), crc32_string("@flag@GLOBAL"));
  // Proves that the literals are compiled as Shift-JIS; otherwise the 院 rows would not test a 0x40
  // trail byte.
  EXPECT_EQ(std::string("院"), "\x89\x40");
}

TEST(VariableNames, Sigils) {
  using varnames::Sigil;
  EXPECT_EQ(varnames::sigil_of("#a"), Sigil::eternal);
  EXPECT_EQ(varnames::sigil_of("@a"), Sigil::global);
  EXPECT_EQ(varnames::sigil_of("%a"), Sigil::thread);
  EXPECT_EQ(varnames::sigil_of("_a"), Sigil::local);
  EXPECT_EQ(varnames::sigil_of("a"), Sigil::invalid);
  EXPECT_EQ(varnames::sigil_of(""), Sigil::invalid);
}

}  // namespace

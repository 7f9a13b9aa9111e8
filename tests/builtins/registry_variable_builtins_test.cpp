// Registry values and variables by name, through the dispatcher.
#include "builtins/script_fixture.h"

#include <filesystem>

#include "host/headless/settings_testing.h"
#include "host/settings.h"
#include "platform/env.h"
#include "platform/hash.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/value.h"

namespace bt {
namespace {

// Each test gets a settings root inside its own temporary directory. The root is set after the
// base SetUp and changed again before the base TearDown. As a member, dir is built before SetUp
// and destroyed after TearDown, so the path outlives every use of it.
class RegistryBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    host::settings_set_root(dir.path() + "/store");
  }
  void TearDown() override {
    host::settings_set_root("");
    ScriptTest::TearDown();
  }
  testing_support::TempDir dir;
};

TEST_F(RegistryBuiltins, ValuesRoundTrip) {
  // In Shift-JIS both characters of the Jp text end in the byte 0x5C, the backslash, so that value
  // breaks if any step on the way to the store and back treats bytes as escapes.
  std::string body = call("reg_write", {"Clear", 3}) + call("reg_read", {"Clear"}) +
                     call("reg_read", {"Missing", 7}) + call("reg_read", {"Missing"}) +
                     call("reg_write_string", {"Name", "abc"}) + call("reg_read", {"Name"}) +
                     call("reg_read$", {"Name"}) + call("reg_read$", {"Missing", "def"}) +
                     call("reg_read$", {"Missing"}) + call("reg_write_string", {"Jp", "ソ表"}) +
                     call("reg_read$", {"Jp"}) + call("reg_read$", {"Clear"});
  // One entry per call, in call order. A numeric read of a missing name gives the passed default,
  // 7, or else 0, and a numeric read of the text 'abc' gives 0 too. A text read turns the stored
  // number 3 into '3'.
  std::vector<std::string> want = {"0",     "3",     "7",  "0", "0",      "0",
                                   "'abc'", "'def'", "''", "0", "'ソ表'", "'3'"};
  EXPECT_EQ(run(body), want);
  // The values sit in the game's own settings key.
  std::string value;
  bool is_string = false;
  EXPECT_TRUE(
      host::settings_read("Software\\TESSEL_SYSTEM\\TESSEL_RUNTIME", "Clear", &value, &is_string));
  EXPECT_EQ(value, "3");
}

TEST_F(RegistryBuiltins, NamesNeverReachOutsideTheStore) {
  // The names mix path separators, parent steps, an equals sign, a line break, a tab and a
  // Shift-JIS character whose second byte is a backslash.
  const char* names[] = {"..\\..\\evil", "../../evil", "a=b\nc", "x y\tz", "ソ\\表"};
  std::string body;
  int n = 0;
  // All writes come before the first read and each name has its own value, 100 to 104, so two
  // names folded into one would show: if the first two shared an entry, the first read would give
  // 101.
  for (const char* name : names) body += call("reg_write", {name, 100 + n++});
  for (const char* name : names) body += call("reg_read", {name});
  std::vector<std::string> got = run(body);
  std::vector<std::string> want = {"0", "0", "0", "0", "0", "100", "101", "102", "103", "104"};
  EXPECT_EQ(got, want);
  // Nothing but the store was created in the temporary folder, and the key holds five values.
  std::vector<std::string> top;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    top.push_back(e.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"store"});
  EXPECT_EQ(host::settings_value_count("Software\\TESSEL_SYSTEM\\TESSEL_RUNTIME"), 5);
}

class VariableBuiltins : public ScriptTest {};

TEST_F(VariableBuiltins, ReadByNameInEachScope) {
  std::string body =
      "push.i 5\nset.i.p @flag\npush.i 6\nset.i.p #kuitan@CONFIG\npush.i 7\nset.i.p %t\n" +
      push(Arg("abc")) + "\nset.s.p @name$\npush.f 2.5\nset.f.p @fl%\n" +
      call("get_variable", {"@flag"}) + call("get_variable", {"@flag@GLOBAL"}) +
      call("get_variable", {"#kuitan@CONFIG"}) + call("get_variable", {"%t"}) +
      call("get_variable$", {"@name$"}) + call("bi_get_variable_str_or_empty", {"@name$"}) +
      // A float gives its 32-bit payload; a string has no number to give, an int no text.
      call("get_variable", {"@fl%"}) + call("get_variable", {"@name$"}) +
      call("get_variable$", {"@flag"});
  // A name without a namespace means the GLOBAL one, hence 5 twice. The float 2.5 has the bits
  // 0x40200000, which is 1075838976. The last two reads ask for the wrong type and get 0 and ''
  // without an error being recorded.
  std::vector<std::string> want = {"5", "5", "6", "7", "'abc'", "'abc'", "1075838976", "0", "''"};
  EXPECT_EQ(run(body), want);
  EXPECT_TRUE(errors().empty());
}

TEST_F(VariableBuiltins, MissingVariables) {
  // All four calls return a default, but only get_variable and get_variable$ record an error; the
  // two bi_ forms stay silent. The message shows the completed name, so @nothing is reported as
  // @nothing@GLOBAL.
  std::string body =
      call("get_variable", {"@nothing"}) + call("bi_get_variable_or_zero", {"@nothing"}) +
      call("get_variable$", {"#none@CONFIG"}) + call("bi_get_variable_str_or_empty", {"@none$"});
  std::vector<std::string> want = {"0", "0", "''", "''"};
  EXPECT_EQ(run(body), want);
  std::vector<std::string> messages = {"get_variable : 変数[ @nothing@GLOBAL ]は存在しません",
                                       "get_variable$ : 変数[ #none@CONFIG ]は存在しません"};
  EXPECT_EQ(errors(), messages);
}

TEST_F(VariableBuiltins, SetByNameInEachScope) {
  // The values are read back by push instructions rather than get_variable, so the names completed
  // at run time must match those the assembler produces. In Shift-JIS the second byte of 院 is
  // 0x40, the @ sign, which a bytewise search would take for the start of a namespace. In the last
  // part the value is pushed before the name, as call does, and pop drops the result unprobed.
  std::string body =
      call("set_variable", {"@name$", "abc"}) + call("set_variable", {"#count", 4}) +
      call("set_variable", {"%local", 9}) + call("set_variable", {"@院", 3}) +
      "push @name$\nbcall.d probe 1\npush #count\nbcall.d probe 1\npush %local\nbcall.d probe 1\n"
      "push @院\nbcall.d probe 1\n" +
      // Replacing a string releases the old one; setting a variable to its own text is safe.
      call("set_variable", {"@name$", "xyz"}) + "push @name$\nbcall.d probe 1\n" +
      "push @name$\nset.s.p @other$\npush @other$\n" + push(Arg("@other$")) +
      "\nbcall set_variable 2\npop\n" + "push @other$\nbcall.d probe 1\n";
  std::vector<std::string> want = {"0", "0", "0", "0",     "'abc'", "4",
                                   "9", "3", "0", "'xyz'", "'xyz'"};
  EXPECT_EQ(run(body), want);
  EXPECT_EQ(errors(), std::vector<std::string>{});
  // The eternal variable went to the eternal table under its completed name.
  const vm_value* v = vm_var_lookup(crc32_string("#count@GLOBAL"), VM_ETERNAL, nullptr);
  // A fatal check, since the next line dereferences the pointer.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->i, 4);
}

TEST_F(VariableBuiltins, RefusalsAndValuesThatAreNotStored) {
  // A refused name still returns 0, so the refusal shows only in the recorded errors and in @x
  // keeping its 1. The float is probed twice: 0f after the first attempt created the variable,
  // then 2.5f, because 9.5 did not replace the value set by the script.
  std::string body = "push.i 1\nset.i.p @x\n" + call("set_variable", {"_x", 1}) +
                     call("set_variable", {"x", 1}) + call("set_variable", {"*x", 1}) +
                     call("get_variable", {"@x"}) +
                     // A float is not stored: the variable is made with its default and keeps it.
                     call("set_variable", {"@f%", 1.5f}) + "push @f%\nbcall.d probe 1\n" +
                     "push.f 2.5\nset.f.p @f%\n" + call("set_variable", {"@f%", 9.5f}) +
                     "push @f%\nbcall.d probe 1\n";
  std::vector<std::string> want = {"0", "0", "0", "1", "0", "0f", "0", "2.5f"};
  EXPECT_EQ(run(body), want);
  std::vector<std::string> messages = {"set_variable : [ _x@GLOBAL ]ローカル変数は設定できません",
                                       "set_variable : [ x@GLOBAL ]変数名が間違っています",
                                       "set_variable : [ *x@GLOBAL ]変数名が間違っています"};
  EXPECT_EQ(errors(), messages);
}

TEST_F(VariableBuiltins, AnotherTypeIsReplacedNeverReinterpreted) {
  // After each change of type, the read for the old type gives its default, 0 or '', and the
  // matching read gives the new value. The base TearDown then checks that the replaced text and
  // array are no longer live.
  std::string body = "push.i 5\nset.i.p @n\n" + call("set_variable", {"@n", "text"}) +
                     call("get_variable$", {"@n"}) + call("get_variable", {"@n"}) +
                     call("set_variable", {"@n", 12}) + call("get_variable", {"@n"}) +
                     call("get_variable$", {"@n"}) +
                     // An array variable given an int by name loses its array (released once).
                     "push.i 4\nbcall dim_create$# 1\nset.as.p @arr$#\n" +
                     call("set_variable", {"@arr$#", 8}) + call("get_variable", {"@arr$#"});
  std::vector<std::string> want = {"0", "'text'", "0", "0", "12", "''", "0", "8"};
  EXPECT_EQ(run(body), want);
}

}  // namespace
}  // namespace bt

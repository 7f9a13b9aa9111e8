// Every assignment in both its keep and its pop form, the element reads with three subscripts,
// modifiers and unary bits, and the reference assignments and array comparisons.
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

class Forms : public VmTest {
 protected:
  std::string eval_clean(const std::string& body) {
    std::string got = eval(body);
    std::string reports;
    // Reading an array that does not exist yet is reported; nothing else may be.
    for (const auto& e : errors())
      if (e != "Array : イニシャライズされていない配列を参照しました") reports += e + "\n";
    EXPECT_TRUE(reports.empty()) << body << "\nreports:\n" << reports;
    reset_between();
    return got;
  }
};

struct VarRow {
  const char* op;      // keep mnemonic; the pop form is op + ".p"
  const char* var;     // the variable
  const char* init;    // instruction that pushes its first value
  const char* rhs;     // instruction that pushes the right-hand value
  const char* result;  // left on the stack by the keep form
  const char* after;   // the variable afterwards
};

// The keep form leaves its result and the variable holds `after`; the pop form gives the
// variable the same value and leaves the stack as it was.
TEST_F(Forms, VariableAssignmentsInBothForms) {
  const VarRow rows[] = {
      {"mulset.i", "@x", "push.i 6", "push.i 7", "42", "42"},
      {"mulset.f", "@x%", "push.f 1.5", "push.i 2", "3f", "3f"},
      {"divset.i", "@x", "push.i 7", "push.i 2", "3", "3"},
      {"divset.i", "@x", "push.i -7", "push.i 0", "-70000", "-70000"},
      {"divset.f", "@x%", "push.f 7", "push.i 2", "3.5f", "3.5f"},
      {"divset.f", "@x%", "push.f 7", "push.f 0", "700000f", "700000f"},
      {"modset.i", "@x", "push.i -7", "push.i 4", "-3", "-3"},
      {"modset.i", "@x", "push.i 7", "push.i 0", "0", "7"},
      {"addset.i", "@x", "push.i 7", "push.i 4", "11", "11"},
      {"addset.f", "@x%", "push.f 1", "push.f 0.25", "1.25f", "1.25f"},
      {"addset.s", "@s$", "push.s \"ab\"", "push.s \"cd\"", "'abcd'", "'abcd'"},
      {"subset.i", "@x", "push.i 7", "push.i 9", "-2", "-2"},
      {"subset.f", "@x%", "push.f 1", "push.i 3", "-2f", "-2f"},
      {"shlset.i", "@x", "push.i 1", "push.i 33", "2", "2"},
      {"sarset.i", "@x", "push.i -16", "push.i 34", "-4", "-4"},
      {"andset.i", "@x", "push.i 12", "push.i 10", "8", "8"},
      {"xorset.i", "@x", "push.i 12", "push.i 10", "6", "6"},
      {"orset.i", "@x", "push.i 12", "push.i 10", "14", "14"},
      // Thread, eternal and local variables take the same paths.
      {"addset.i", "%t", "push.i 1", "push.i 2", "3", "3"},
      {"mulset.i", "#e", "push.i 3", "push.i 3", "9", "9"},
  };
  for (const auto& r : rows) {
    std::string v = r.var;
    const char* set = v.back() == '%' ? "set.f.p " : v.back() == '$' ? "set.s.p " : "set.i.p ";
    std::string seed = std::string(r.init) + "\n" + set + v + "\n" + r.rhs + "\n";
    std::string tail = "\npush " + v + "\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1";
    EXPECT_EQ(eval_clean(seed + r.op + " " + v + "\nbcall.d probe 1" + tail),
              std::string(r.result) + " " + r.after + " 1")
        << r.op << " " << v;
    EXPECT_EQ(eval_clean(seed + r.op + ".p " + v + tail), std::string(r.after) + " 1")
        << r.op << ".p " << v;
  }
}

TEST_F(Forms, LocalVariablesInBothForms) {
  EXPECT_EQ(
      eval_clean("alloca i\npush.i 5\nset.i.p _l:0\npush.i 3\nsubset.i _l:0\nbcall.d probe 1\n"
                 "push _l:0\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1"),
      "2 2 2");
  EXPECT_EQ(eval_clean("alloca f\npush.i 5\nset.f.p _l%:0\npush.f 0.5\nmulset.f.p _l%:0\n"
                       "push _l%:0\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1"),
            "2.5f 2");
}

TEST_F(Forms, PlainAssignmentsConvertAndShareReferences) {
  EXPECT_EQ(eval_clean("push.i 3\nset.f @x%\nbcall.d probe 1\npush @x%\nbcall.d probe 1"), "3f 3f");
  EXPECT_EQ(eval_clean("push.f -2.9\nset.i @x\nbcall.d probe 1\npush @x\nbcall.d probe 1"),
            "-2 -2");
  // Keep forms leave the shared array on the stack; pop forms leave nothing.
  EXPECT_EQ(
      eval_clean(
          "push @a#\nset.ai @b#\npush @b#\neq.ai\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1"),
      "1 1");
  EXPECT_EQ(eval_clean("push @a%#\nset.af.p @b%#\npush @a%#\npush @b%#\neq.af\nbcall.d probe 1\n"
                       "bcall height 0\nbcall.d probe 1"),
            "1 1");
  EXPECT_EQ(eval_clean("push @a%#\nset.af @b%#\npush @b%#\nne.af\nbcall.d probe 1"), "0");
  EXPECT_EQ(eval_clean("push @a$#\nset.as.p @b$#\npush @a$#\npush @b$#\neq.as\nbcall.d probe 1"),
            "1");
  EXPECT_EQ(
      eval_clean("push.s \"x\"\nset.s.p @s$\npush.s \"y\"\nset.s.p @s$\npush @s$\nbcall.d probe 1"),
      "'y'");
}

TEST_F(Forms, ArrayObjectComparisons) {
  EXPECT_EQ(eval_clean("push @a%#\npush @b%#\neq.af\nbcall.d probe 1"), "0");
  EXPECT_EQ(eval_clean("push @a%#\npush @a%#\neq.af\nbcall.d probe 1"), "1");
  EXPECT_EQ(eval_clean("push @a#\npush @a#\nne.ai\nbcall.d probe 1"), "0");
  EXPECT_EQ(eval_clean("push @a#\npush @b#\nne.ai\nbcall.d probe 1"), "1");
  EXPECT_EQ(eval_clean("push @a$#\npush @a$#\neq.as\nbcall.d probe 1"), "1");
}

struct ElemRow {
  const char* op;
  const char* seed;    // the element's first value (an instruction)
  const char* rhs;     // instruction pushing the right-hand value
  const char* result;  // left on the stack by the keep form
  const char* after;   // the element afterwards
};

// A 1 x 1 x 3 array of the given element type in @i#, @f%# or @s$#, element 1 seeded.
std::string elem_program(int type, const char* seed) {
  const char* var = type == 0 ? "@i#" : type == 1 ? "@f%#" : "@s$#";
  const char* set = type == 0 ? "set.ai.p " : type == 1 ? "set.af.p " : "set.as.p ";
  const char* eset = type == 0 ? "eset.i.p " : type == 1 ? "eset.f.p " : "eset.s.p ";
  return "push.i 3\npush.i 1\npush.i 1\npush.i " + std::to_string(type) + "\nbcall test_array 4\n" +
         set + var + "\n" + seed + "\npush.i 1\n" + eset + var + " 1\n";
}

TEST_F(Forms, ElementAssignmentsInBothForms) {
  struct Typed {
    int type;
    ElemRow row;
  };
  const Typed rows[] = {
      {0, {"eset.i", "push.i 1", "push.i 9", "9", "9"}},
      {0, {"emulset.i", "push.i 6", "push.i 7", "42", "42"}},
      {0, {"edivset.i", "push.i 7", "push.i 2", "2", "3"}},
      {0, {"edivset.i", "push.i 7", "push.i 0", "0", "70000"}},
      {0, {"emodset.i", "push.i 7", "push.i 4", "4", "3"}},
      {0, {"emodset.i", "push.i 7", "push.i 0", "0", "0"}},
      {0, {"eaddset.i", "push.i 7", "push.i 4", "4", "11"}},
      {0, {"esubset.i", "push.i 7", "push.i 9", "9", "-2"}},
      {0, {"eshlset.i", "push.i 1", "push.i 33", "33", "2"}},
      {0, {"esarset.i", "push.i -16", "push.i 2", "2", "-4"}},
      {0, {"eandset.i", "push.i 12", "push.i 10", "10", "8"}},
      {0, {"exorset.i", "push.i 12", "push.i 10", "10", "6"}},
      {0, {"eorset.i", "push.i 12", "push.i 10", "10", "14"}},
      {1, {"eset.f", "push.f 1", "push.f 2.5", "2.5f", "2.5f"}},
      {1, {"emulset.f", "push.f 6", "push.f 0.5", "0.5f", "3f"}},
      {1, {"edivset.f", "push.f 6", "push.f 4", "4f", "1.5f"}},
      {1, {"edivset.f", "push.f 6", "push.f 0", "0f", "60000f"}},
      {1, {"eaddset.f", "push.f 6", "push.f 1.5", "1.5f", "7.5f"}},
      {1, {"esubset.f", "push.f 6", "push.f 1.5", "1.5f", "4.5f"}},
      {2, {"eset.s", "push.s \"ab\"", "push.s \"xy\"", "'xy'", "'xy'"}},
      {2, {"eaddset.s", "push.s \"ab\"", "push.s \"cd\"", "'abcd'", "'abcd'"}},
  };
  for (const auto& t : rows) {
    const ElemRow& r = t.row;
    const char* var = t.type == 0 ? "@i#" : t.type == 1 ? "@f%#" : "@s$#";
    std::string seed = elem_program(t.type, r.seed) + r.rhs + "\npush.i 1\n";
    std::string tail = std::string("\npush.i 1\npush.e ") + var +
                       " 1\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1";
    EXPECT_EQ(eval_clean(seed + r.op + " " + var + " 1\nbcall.d probe 1" + tail),
              std::string(r.result) + " " + r.after + " 1")
        << r.op;
    EXPECT_EQ(eval_clean(seed + r.op + ".p " + var + " 1" + tail), std::string(r.after) + " 1")
        << r.op << ".p";
  }
}

TEST_F(Forms, ElementReadsWithModifiersAndUnaryBits) {
  std::string a = elem_program(0, "push.i 5");
  auto read = [&](const char* operand) {
    return eval_clean(a + "push.i 1\npush.e " + operand +
                      " 1\nbcall.d probe 1\npush.i 1\npush.e @i# 1\nbcall.d probe 1");
  };
  EXPECT_EQ(read("--@i#"), "4 4");
  EXPECT_EQ(read("@i#--"), "5 4");
  EXPECT_EQ(read("++@i#"), "6 6");
  EXPECT_EQ(read("!@i#"), "0 5");
  EXPECT_EQ(read("~@i#"), "-6 5");
  std::string f = elem_program(1, "push.f 1.5");
  EXPECT_EQ(
      eval_clean(f + "push.i 1\npush.e --@f%# 1\nbcall.d probe 1\npush.i 1\npush.e -@f%#-- 1\n"
                     "bcall.d probe 1\npush.i 1\npush.e @f%# 1\nbcall.d probe 1"),
      "0.5f -0.5f -0.5f");
}

TEST_F(Forms, ThreeSubscriptsAddressTheRightAlignedLayout) {
  // test_array(0, 2, 3, 4): dims 2, 3, 4; [1][2][3] is the last element, 23.
  std::string a =
      "push.i 4\npush.i 3\npush.i 2\npush.i 0\nbcall test_array 4\nset.ai.p @c#\n"
      "push.i 9\npush.i 1\npush.i 2\npush.i 3\neset.i.p @c# 3\n";
  EXPECT_EQ(eval_clean(a + "push.i -1\npush.i -1\npush.i -1\npush.e @c# 3\nbcall.d probe 1"), "9");
  EXPECT_EQ(eval_clean(a + "push.i 0\npush.i 2\npush.i 3\npush.e @c# 3\nbcall.d probe 1"), "0");
  EXPECT_EQ(eval_clean(a + "push.i 3\npush.i 5\npush.i 7\npush.e @c# 3\nbcall.d probe 1"), "9");
  // Two subscripts on the same array address its last two dimensions.
  EXPECT_EQ(eval_clean(a + "push.i 2\npush.i 3\npush.e @c# 2\nbcall.d probe 1"), "0");
}

TEST_F(Forms, LocalAndThreadArrays) {
  // alloca gives a local default array of one element: every subscript addresses it.
  EXPECT_EQ(
      eval_clean(
          "alloca ai\npush.i 7\npush.i 3\neset.i.p _l#:0 1\npush.i -8\npush.e _l#:0 1\nbcall.d probe 1"),
      "7");
  EXPECT_EQ(eval_clean("alloca as\npush.i 0\npush.e _l$#:0 1\nbcall.d probe 1"), "''");
  EXPECT_EQ(eval("push.i 7\npush.i 0\neset.i.p %t# 1\npush.i 0\npush.e %t# 1\nbcall.d probe 1"),
            "7");
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "Array : イニシャライズされていない配列を参照しました");
}

TEST_F(Forms, LiteralPushes) {
  EXPECT_EQ(eval_clean("push.i 4294967295\nbcall.d probe 1"), "-1");
  EXPECT_EQ(eval_clean("push.i -2147483648\nbcall.d probe 1"), "-2147483648");
  EXPECT_EQ(eval_clean("push.f -1e3\nbcall.d probe 1"), "-1000f");
  // A literal is a fresh string of its own: changing a variable made from it leaves it alone.
  EXPECT_EQ(
      eval_clean(
          "alloca i\nl:\npush.s \"ab\"\nbcall.d probe 1\npush.s \"ab\"\nset.s.p @s$\n"
          "push.s \"!\"\naddset.s.p @s$\npush _n:0++\npush.i 1\nlt.i\njt l\npush @s$\nbcall.d probe 1"),
      "'ab' 'ab' 'ab!'");
}

}  // namespace
}  // namespace vmtest

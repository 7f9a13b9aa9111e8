// Operators, pushes with read modifiers and unary bits, assignments and element forms, each on
// code made by the assembler.
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// One script and the record expected from it. The body is assembler text that must leave at least
// one value on the stack; expect lists the probed values parted by spaces, ints bare, floats with
// an f and strings in single quotes. Both pointers are borrowed, so the text must outlive the call
// that checks the row.
struct Row {
  const char* body;
  const char* expect;
};

class Operators : public VmTest {
 protected:
  // Adds a last probe to each body, so the value left on top becomes the last item of the result:
  // pushing 6 and 7 and running mul.i yields "42". A body that needs earlier values recorded calls
  // probe itself, which is how results such as "5 6" arise.
  void check(const std::vector<Row>& rows) {
    for (const auto& r : rows) {
      std::string got = eval(std::string(r.body) + "\nbcall.d probe 1");
      // The reports only enrich the failure message: a row whose script reports an error still
      // passes when its values match.
      std::string reports;
      for (const auto& e : errors()) reports += e + "\n";
      EXPECT_EQ(got, r.expect) << r.body << "\nreports:\n" << reports;
      // Rows reuse names such as @x and @a#, and some count on a variable being missing, so no row
      // may see what the one before it stored.
      reset_between();
    }
  }
};

// Results wrap to 32 bits: 65536 * 65536 is 2^32 and gives 0. Dividing by zero gives the dividend
// times 10000 (7 becomes 70000), the remainder by zero is 0, and the lowest int divided by -1
// stays itself. Quotients truncate toward zero, so -7 / 2 is -3 and the remainder of -7 by 3 is
// -1. Shift counts count modulo 32, so 33 shifts by 1. The logical operators give exactly 0 or 1,
// even for an operand of -5.
TEST_F(Operators, IntegerArithmeticWrapsAndNeverTraps) {
  check({
      {"push.i 6\npush.i 7\nmul.i", "42"},
      {"push.i 65536\npush.i 65536\nmul.i", "0"},
      {"push.i 7\npush.i 0\ndiv.i", "70000"},
      {"push.i -7\npush.i 2\ndiv.i", "-3"},
      {"push.i -2147483648\npush.i -1\ndiv.i", "-2147483648"},
      {"push.i 7\npush.i 0\nmod.i", "0"},
      {"push.i -7\npush.i 3\nmod.i", "-1"},
      {"push.i -2147483648\npush.i -1\nmod.i", "0"},
      {"push.i 2147483647\npush.i 1\nadd.i", "-2147483648"},
      {"push.i -2147483648\npush.i 1\nsub.i", "2147483647"},
      {"push.i -16\npush.i 2\nsar.i", "-4"},
      {"push.i -16\npush.i 33\nsar.i", "-8"},
      {"push.i 1\npush.i 33\nshl.i", "2"},
      {"push.i 1\npush.i 31\nshl.i", "-2147483648"},
      {"push.i 12\npush.i 10\nxor.i", "6"},
      {"push.i 12\npush.i 10\nand.i", "8"},
      {"push.i 12\npush.i 10\nor.i", "14"},
      {"push.i 3\npush.i 4\nland.i", "1"},
      {"push.i 3\npush.i 0\nland.i", "0"},
      {"push.i 0\npush.i 0\nlor.i", "0"},
      {"push.i 0\npush.i -5\nlor.i", "1"},
  });
}

// An int may stand on either side and is converted first: 3 * 1.5 is 4.5. Division by zero gives
// the dividend times 100000 here, ten times the factor of div.i, so the two cases can't share one
// constant.
TEST_F(Operators, FloatArithmeticConvertsIntOperands) {
  check({
      {"push.f 1.5\npush.f 2\nmul.f", "3f"},
      {"push.i 3\npush.f 1.5\nmul.f", "4.5f"},
      {"push.f 7\npush.f 0\ndiv.f", "700000f"},
      {"push.i 7\npush.f 2\ndiv.f", "3.5f"},
      {"push.f 1.25\npush.i 2\nadd.f", "3.25f"},
      {"push.f 1\npush.f 2.5\nsub.f", "-1.5f"},
  });
}

TEST_F(Operators, ComparisonsKeepTheirMinusOneResults) {
  check({
      {"push.i 3\npush.i 3\nle.i", "1"},
      {"push.f 3\npush.f 2\nle.f", "0"},
      {"push.i 3\npush.i 5\nlt.i", "1"},
      {"push.f 3\npush.f 5\nlt.f", "-1"},
      {"push.f 5\npush.f 3\nlt.f", "0"},
      {"push.i 5\npush.i 3\nge.i", "-1"},
      {"push.i 2\npush.i 3\nge.i", "0"},
      {"push.f 5\npush.f 3\nge.f", "-1"},
      {"push.i 5\npush.i 3\ngt.i", "1"},
      {"push.f 5\npush.i 3\ngt.f", "1"},
      {"push.i -1\npush.i 1\ngt.i", "0"},
      {"push.i 4\npush.i 4\neq.i", "1"},
      {"push.f 0.5\npush.f 0.5\neq.f", "1"},
      {"push.i 4\npush.i 5\nne.i", "1"},
      {"push.f 1\npush.i 1\nne.f", "0"},
  });
}

// Case is folded for ordering as well as equality: "a" sorts before "B", though its byte value is
// higher. A prefix sorts before the longer text. Every true result is 1, also for ge.s, unlike
// ge.i. Concatenation leaves the case of both parts alone.
TEST_F(Operators, StringsCompareIgnoringCaseAndConcatenate) {
  check({
      {"push.s \"abc\"\npush.s \"ABC\"\neq.s", "1"},
      {"push.s \"abc\"\npush.s \"ABD\"\nle.s", "1"},
      {"push.s \"a\"\npush.s \"B\"\nlt.s", "1"},
      {"push.s \"b\"\npush.s \"A\"\nge.s", "1"},
      {"push.s \"b\"\npush.s \"A\"\ngt.s", "1"},
      {"push.s \"ab\"\npush.s \"abc\"\nlt.s", "1"},
      {"push.s \"abc\"\npush.s \"ABC\"\nne.s", "0"},
      {"push.s \"あい\"\npush.s \"あい\"\neq.s", "1"},
      // Double-byte characters are units: full-width letters keep their case.
      {"push.s \"Ａ\"\npush.s \"ａ\"\neq.s", "0"},
      // The trail byte 0x5C of "ソ" is no backslash and no letter.
      {"push.s \"ソ\"\npush.s \"ソ\"\neq.s", "1"},
      {"push.s \"ab\"\npush.s \"CD\"\nadd.s", "'abCD'"},
      {"push.s \"\"\npush.s \"\"\nadd.s", "''"},
  });
}

// Equality means the same array object. Neither name is assigned beforehand, and still two reads
// of @a# agree while @a# and @b# differ.
TEST_F(Operators, ArraysCompareByObject) {
  check({
      {"push @a#\npush @a#\neq.ai", "1"},
      {"push @a#\npush @b#\neq.ai", "0"},
      {"push @a%#\npush @a%#\nne.af", "0"},
      {"push @a$#\npush @b$#\nne.as", "1"},
  });
}

// Negating the lowest int wraps back to itself. The nop opcodes must leave the operand and its
// type as they are. ftoi truncates toward zero, so -2.9 becomes -2, and a value beyond the int
// range, such as 3e10, becomes the lowest int.
TEST_F(Operators, UnaryAndConversions) {
  check({
      {"push.i 0\nnot.i", "1"},
      {"push.i 5\nnot.i", "0"},
      {"push.i 0\nbnot.i", "-1"},
      {"push.i 5\nneg.i", "-5"},
      {"push.i -2147483648\nneg.i", "-2147483648"},
      {"push.f 2.5\nneg.f", "-2.5f"},
      {"push.i 5\nnop.191", "5"},
      {"push.i 5\nnop.1a8", "5"},
      {"push.f 5\nnop.1a9", "5f"},
      {"push.f 2.9\nftoi", "2"},
      {"push.f -2.9\nftoi", "-2"},
      {"push.f 3e10\nftoi", "-2147483648"},
      {"push.i 7\nitof", "7f"},
  });
}

// The first item is the value pushed, the second the variable read again afterwards. A postfix
// step pushes the old value, a prefix step the new one. Unary bits change only the pushed copy:
// with @x at 5, -@x++ pushes -5 and leaves 6 in the variable.
TEST_F(Operators, PushesWithReadModifiersAndUnaryBits) {
  check({
      {"push.i 5\nset.i.p @x\npush @x++\nbcall.d probe 1\npush @x", "5 6"},
      {"push.i 5\nset.i.p @x\npush ++@x\nbcall.d probe 1\npush @x", "6 6"},
      {"push.i 5\nset.i.p @x\npush @x--\nbcall.d probe 1\npush @x", "5 4"},
      {"push.i 5\nset.i.p @x\npush --@x\nbcall.d probe 1\npush @x", "4 4"},
      {"push.i 5\nset.i.p @x\npush -@x", "-5"},
      {"push.i 5\nset.i.p @x\npush !@x", "0"},
      {"push.i 5\nset.i.p @x\npush ~@x", "-6"},
      {"push.i 5\nset.i.p @x\npush -@x++\nbcall.d probe 1\npush @x", "-5 6"},
      {"push.f 1.5\nset.f.p @y%\npush @y%++\nbcall.d probe 1\npush @y%", "1.5f 2.5f"},
      {"push.f 1.5\nset.f.p @y%\npush --@y%", "0.5f"},
      {"push.f 1.5\nset.f.p @y%\npush -@y%", "-1.5f"},
      // Of the unary bits only negation applies to floats.
      {"push.f 1.5\nset.f.p @y%\npush !@y%", "1.5f"},
      // Strings ignore modifiers.
      {"push.s \"t\"\nset.s.p @s$\npush @s$++\nbcall.d probe 1\npush @s$", "'t' 't'"},
      // Missing variables are created with their defaults, in every scope.
      {"push #never", "0"},
      {"push %never$", "''"},
      {"push @never%", "0f"},
  });
}

// The value is converted to the variable's type, and the plain forms keep it on the stack while
// the .p forms pop it: height gives 2 after set.i and 1 after set.i.p. Compound forms leave the
// new value of the variable, except modset.i by zero, which leaves 0 and keeps the variable at 7.
// Assigning an array shares the object, so @a# and @b# then compare equal.
TEST_F(Operators, AssignmentsKeepAndPop) {
  check({
      {"push.f 2.9\nset.i.p @x\npush @x", "2"},
      {"push.f -2.9\nset.i.p @x\npush @x", "-2"},
      {"push.i 3\nset.f.p @x%\npush @x%", "3f"},
      {"push.i 5\nset.i @x\nbcall.d probe 1\npush @x", "5 5"},
      {"push.i 5\nset.i.p @x\nbcall height 0", "1"},
      {"push.i 5\nset.i @x\nbcall height 0", "2"},
      {"push.s \"ab\"\nset.s @s$\nbcall.d probe 1\npush @s$", "'ab' 'ab'"},
      {"push @a#\nset.ai.p @b#\npush @a#\npush @b#\neq.ai", "1"},
      {"push.i 6\nset.i.p @x\npush.i 7\nmulset.i @x\nbcall.d probe 1\npush @x", "42 42"},
      {"push.f 1.5\nset.f.p @x%\npush.i 2\nmulset.f @x%\nbcall.d probe 1\npush @x%", "3f 3f"},
      {"push.i 7\nset.i.p @x\npush.i 0\ndivset.i @x\nbcall.d probe 1\npush @x", "70000 70000"},
      {"push.i 7\nset.i.p @x\npush.i 2\ndivset.i @x\nbcall.d probe 1\npush @x", "3 3"},
      {"push.f 7\nset.f.p @x%\npush.f 0\ndivset.f @x%\nbcall.d probe 1\npush @x%",
       "700000f 700000f"},
      {"push.i 7\nset.i.p @x\npush.i 0\nmodset.i @x\nbcall.d probe 1\npush @x", "0 7"},
      {"push.i 7\nset.i.p @x\npush.i 4\nmodset.i @x\nbcall.d probe 1\npush @x", "3 3"},
      {"push.i 7\nset.i.p @x\npush.i 4\naddset.i @x\nbcall.d probe 1\npush @x", "11 11"},
      {"push.f 1\nset.f.p @x%\npush.f 0.5\naddset.f @x%\nbcall.d probe 1\npush @x%", "1.5f 1.5f"},
      {"push.s \"ab\"\nset.s.p @s$\npush.s \"cd\"\naddset.s @s$\nbcall.d probe 1\npush @s$",
       "'abcd' 'abcd'"},
      {"push.i 7\nset.i.p @x\npush.i 4\nsubset.i @x\nbcall.d probe 1\npush @x", "3 3"},
      {"push.f 1\nset.f.p @x%\npush.i 3\nsubset.f @x%\nbcall.d probe 1\npush @x%", "-2f -2f"},
      {"push.i 1\nset.i.p @x\npush.i 33\nshlset.i @x\nbcall.d probe 1\npush @x", "2 2"},
      {"push.i -16\nset.i.p @x\npush.i 2\nsarset.i @x\nbcall.d probe 1\npush @x", "-4 -4"},
      {"push.i 12\nset.i.p @x\npush.i 10\nandset.i @x\nbcall.d probe 1\npush @x", "8 8"},
      {"push.i 12\nset.i.p @x\npush.i 10\nxorset.i @x\nbcall.d probe 1\npush @x", "6 6"},
      {"push.i 12\nset.i.p @x\npush.i 10\norset.i @x\nbcall.d probe 1\npush @x", "14 14"},
      // A compound assignment to a missing variable starts from its default.
      {"push.i 5\naddset.i @fresh\nbcall.d probe 1\npush @fresh", "5 5"},
      {"push.i -2147483648\nset.i.p @x\npush.i -1\ndivset.i @x\nbcall.d probe 1\npush @x",
       "-2147483648 -2147483648"},
      // The pop forms leave nothing behind.
      {"push.i 3\naddset.i.p @x\npush.s \"cd\"\naddset.s.p @s$\npush.i 1\nmulset.i.p @x\nbcall height 0",
       "1"},
      {"alloca i\npush.i 9\nset.i.p _a:0\npush _a:0", "9"},
  });
}

// All three variables are written before the first read, so scopes sharing storage would overwrite
// each other and the record could not be "1 2 3".
TEST_F(Operators, ThreadAndEternalScopesAreSeparateTables) {
  EXPECT_EQ(eval("push.i 1\nset.i.p #v\npush.i 2\nset.i.p @v\npush.i 3\nset.i.p %v\n"
                 "push #v\nbcall.d probe 1\npush @v\nbcall.d probe 1\npush %v\nbcall.d probe 1"),
            "1 2 3");
  // One entry in each of these two tables shows that %v went into neither.
  EXPECT_EQ(vm_eternal_table()->entries.size(), 1u);
  EXPECT_EQ(vm_global_table()->entries.size(), 1u);
}

// Creates an int array of five elements in @a#. The popping assignment leaves nothing on the
// stack, so the height checks below count only what their own rows push.
const char* const kArray5 =
    "push.i 5\npush.i 1\npush.i 1\npush.i 0\nbcall test_array 4\nset.ai.p @a#\n";

// The value is pushed first, then the subscripts; the number after the name says how many there
// are. Each subscript wraps within its own dimension: with 5 elements, 7 means 2 and -1 means 4.
// In the two-subscript row, -1 wraps to 2 of 3 and 5 to 1 of 4, so the read meets the element
// written at [2][1].
TEST_F(Operators, ElementsWrapTheirSubscripts) {
  // Arguments are pushed last first: test_array(type 0, 1, 1, 5).
  check({
      {"push.i 5\npush.i 1\npush.i 1\npush.i 0\nbcall test_array 4\nset.ai.p @a#\n"
       "push.i 42\npush.i 7\neset.i.p @a# 1\npush.i 2\npush.e @a# 1",
       "42"},
      {"push.i 5\npush.i 1\npush.i 1\npush.i 0\nbcall test_array 4\nset.ai.p @a#\n"
       "push.i 42\npush.i -1\neset.i.p @a# 1\npush.i 4\npush.e @a# 1",
       "42"},
      // Two subscripts on a 1 x 3 x 4 array: [2][1] is element 9.
      {"push.i 4\npush.i 3\npush.i 1\npush.i 0\nbcall test_array 4\nset.ai.p @a#\n"
       "push.i 7\npush.i 2\npush.i 1\neset.i.p @a# 2\npush.i -1\npush.i 5\npush.e @a# 2",
       "7"},
  });
}

// Unlike the compound forms on variables, these leave the right-hand value: 6 += 7 records "7 13".
// The exception is emulset.i, which leaves the product. A remainder by zero also differs, storing
// 0 in the element where modset.i keeps the old value.
TEST_F(Operators, ElementAssignmentsKeepTheRightHandValue) {
  std::string a = kArray5;
  // Sets element 1 to the given number and pops everything, so the compound assignment that
  // follows starts from a known value.
  auto seed = [&](const char* v) { return a + "push.i " + v + "\npush.i 1\neset.i.p @a# 1\n"; };
  // Records what the assignment left on the stack, then pushes element 1 again for the final probe
  // of check.
  auto get = "\nbcall.d probe 1\npush.i 1\npush.e @a# 1";
  // The c_str() pointers refer to temporary strings that live until this whole call expression
  // ends. Moving the rows into a named vector first would leave them dangling.
  check({
      {(seed("6") + "push.i 7\npush.i 1\nemulset.i @a# 1" + get).c_str(), "42 42"},
      {(seed("6") + "push.i 7\npush.i 1\neaddset.i @a# 1" + get).c_str(), "7 13"},
      {(seed("6") + "push.i 0\npush.i 1\nedivset.i @a# 1" + get).c_str(), "0 60000"},
      {(seed("6") + "push.i 0\npush.i 1\nemodset.i @a# 1" + get).c_str(), "0 0"},
      {(seed("7") + "push.i 4\npush.i 1\nemodset.i @a# 1" + get).c_str(), "4 3"},
      {(seed("7") + "push.i 4\npush.i 1\nesubset.i @a# 1" + get).c_str(), "4 3"},
      {(seed("1") + "push.i 33\npush.i 1\neshlset.i @a# 1" + get).c_str(), "33 2"},
      {(seed("-16") + "push.i 2\npush.i 1\nesarset.i @a# 1" + get).c_str(), "2 -4"},
      {(seed("12") + "push.i 10\npush.i 1\neandset.i @a# 1" + get).c_str(), "10 8"},
      {(seed("12") + "push.i 10\npush.i 1\nexorset.i @a# 1" + get).c_str(), "10 6"},
      {(seed("12") + "push.i 10\npush.i 1\neorset.i @a# 1" + get).c_str(), "10 14"},
      {(seed("5") + "push.i 1\npush.e @a#++ 1\nbcall.d probe 1\npush.i 1\npush.e -@a# 1").c_str(),
       "5 -6"},
      {(a + "push.i 3\npush.i 0\neset.i @a# 1\nbcall height 0").c_str(), "2"},
      {(a + "push.i 3\npush.i 0\neset.i.p @a# 1\nbcall height 0").c_str(), "1"},
  });
}

// The last value pushed selects the element type, 1 for float and 2 for string. Float forms leave
// the right-hand value, emulset.f included, while eaddset.s leaves the joined text. Dividing 6 by
// zero gives 60000, so elements use the factor 10000 where div.f and divset.f use 100000. A string
// element never written reads as an empty text.
TEST_F(Operators, FloatAndStringElements) {
  std::string f = "push.i 3\npush.i 1\npush.i 1\npush.i 1\nbcall test_array 4\nset.af.p @f%#\n";
  std::string s = "push.i 3\npush.i 1\npush.i 1\npush.i 2\nbcall test_array 4\nset.as.p @s$#\n";
  auto fget = "\nbcall.d probe 1\npush.i 1\npush.e @f%# 1";
  auto sget = "\nbcall.d probe 1\npush.i 1\npush.e @s$# 1";
  std::string fseed = f + "push.f 6\npush.i 1\neset.f.p @f%# 1\n";
  std::string sseed = s + "push.s \"ab\"\npush.i 1\neset.s.p @s$# 1\n";
  check({
      {(fseed + "push.f 0.5\npush.i 1\nemulset.f @f%# 1" + fget).c_str(), "0.5f 3f"},
      {(fseed + "push.f 0\npush.i 1\nedivset.f @f%# 1" + fget).c_str(), "0f 60000f"},
      {(fseed + "push.f 4\npush.i 1\nedivset.f @f%# 1" + fget).c_str(), "4f 1.5f"},
      {(fseed + "push.f 1.5\npush.i 1\neaddset.f @f%# 1" + fget).c_str(), "1.5f 7.5f"},
      {(fseed + "push.f 1.5\npush.i 1\nesubset.f @f%# 1" + fget).c_str(), "1.5f 4.5f"},
      {(fseed + "push.i 1\npush.e @f%#++ 1\nbcall.d probe 1\npush.i 1\npush.e @f%# 1").c_str(),
       "6f 7f"},
      {(sseed + "push.i 1\npush.e @s$# 1").c_str(), "'ab'"},
      {(sseed + "push.s \"cd\"\npush.i 1\neaddset.s @s$# 1" + sget).c_str(), "'abcd' 'abcd'"},
      {(sseed + "push.s \"xy\"\npush.i 1\neset.s @s$# 1" + sget).c_str(), "'xy' 'xy'"},
      {(s + "push.i 0\npush.e @s$# 1").c_str(), "''"},
  });
}

// Reading an element of an unassigned array doesn't stop the script: it yields 0, reports once and
// leaves an int array behind under that name.
TEST_F(VmTest, MissingArrayIsReportedAndCreated) {
  EXPECT_EQ(eval("push.i 3\npush.e @nothing# 1\nbcall.d probe 1"), "0");
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "Array : イニシャライズされていない配列を参照しました");
  EXPECT_EQ(vm_global_table()->entries.size(), 1u);
  EXPECT_EQ(vm_global_table()->entries[0].type, VM_INT_ARRAY);
}

// The descriptors are written out as numbers because a name's suffix would otherwise settle the
// type. Reading a string as an int must give 0 and not a part of its reference. Reading the int 1
// as a float keeps the bits, and bit pattern 1 is the smallest float above zero, about 1.4013e-45.
TEST_F(VmTest, TypeMismatchOnReadIsReportedAndNeverReadsAReferenceAsANumber) {
  char src[256];
  // An int read (flags: scope 1, type 0) of a string variable, then a float read of an int.
  std::snprintf(src, sizeof src,
                "push.s \"a\"\nset.s.p @z$\npush [0x20, %u, 0]\nbcall.d probe 1\n"
                "push.i 1\nset.i.p @n\npush [0x120, %u, 0]\nbcall.d probe 1",
                tso_name_key("@z$@GLOBAL"), tso_name_key("@n@GLOBAL"));
  // The float read of an int takes the 32 bits as they are.
  EXPECT_EQ(eval(src), "0 1.4013e-45f");
  // Two mismatched reads, one report: only the read of the string counts as an error.
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0],
            "発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？");
}

TEST_F(VmTest, SlotCacheIsWrittenAndAStaleOneIsCorrected) {
  // Two globals; the second read's slot word starts wrong (5) and is corrected to 1.
  vm_object* obj = load_image("TEST",
                              ".entry main\nmain:\npush.i 1\nset.i.p @a\npush.i 2\nset.i.p @b\n"
                              "push [0x20, " +
                                  std::to_string(tso_name_key("@b@GLOBAL")) +
                                  ", 5]\n"
                                  "bcall.d probe 1\nret\n");
  start_main(obj);
  vm_run_until_idle(10);
  // The wrong slot word must cost only a search, never a wrong value: @b still reads as 2.
  EXPECT_EQ(probes(), std::vector<std::string>{"2"});
  // The descriptor of the push lies 4 instructions in: 6 + 10 + 6 + 10 bytes, then the opcode.
  const uint8_t* slot = obj->code->bytes.get() + 32 + 2 + 6;
  // @a was created first and holds entry 0, so @b is entry 1. The correction is written into the
  // loaded code itself, which is why the test reads it from the object's bytes.
  EXPECT_EQ(vm_slot_get(slot), 1);
}

}  // namespace
}  // namespace vmtest

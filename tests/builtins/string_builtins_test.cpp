// String and date builtins called from assembled scripts through the dispatcher.
#include "builtins/script_fixture.h"

#include "host/headless/system_testing.h"
#include "host/system.h"
#include "platform/hash.h"

namespace bt {
namespace {

// One expected call. The wanted text is in the probe's notation, so a text result carries single
// quotes and an int result does not.
struct Row {
  const char* builtin;
  std::vector<Arg> args;
  std::string want;
};

class StringBuiltins : public ScriptTest {
 protected:
  // Each row runs as its own script, and a failed row does not stop the rest. The failure message
  // names the builtin and the text of the first argument, which is blank when that argument is a
  // number.
  void check(const std::vector<Row>& rows) {
    for (const auto& r : rows) {
      EXPECT_EQ(result(r.builtin, r.args), r.want)
          << r.builtin << " " << (r.args.empty() ? "" : r.args[0].s);
    }
  }
};

// Positions and lengths are in characters: "ソ表ア" is six bytes but three characters, so start 1
// skips 83 5C and a count of 5 is clipped to the two that remain. A negative start lies past the
// end and gives '', while a negative count means everything that is left.
TEST_F(StringBuiltins, CharactersCountOnceWhateverTheirTrailBytes) {
  check({
      {"strmid$", {"あいうえお", 1, 2}, "'いう'"},
      {"strmid$", {"あいう", 5, 1}, "''"},
      {"strmid$", {"abc", -1, 2}, "''"},
      {"strmid$", {"abc", 1, -1}, "'bc'"},
      {"strmid$", {"ソ表ア", 1, 5}, "'表ア'"},
      {"strleft$", {"アヂb", 2}, "'アヂ'"},
      {"strleft$", {"abc", -1}, "'abc'"},
      {"strright$", {"abcあ", 2}, "'cあ'"},
      {"strright$", {"ソ\\", 1}, "'\\'"},
      {"strright$", {"x", 9}, "'x'"},
      {"strlen", {"ソ表"}, "2"},
      {"strlen", {"aｱあ"}, "3"},
      {"strlen", {"a\x83"}, "2"},  // a lone lead byte at the end is one character
      {"strlen", {""}, "0"},
  });
}

// The sign tells how the second text stands against the first, so "a", "b" gives 1. The smallest
// int is spelled as a subtraction because 2147483648 does not fit an int.
TEST_F(StringBuiltins, ComparisonsCaseAndNumbers) {
  check({
      {"strcmp", {"a", "b"}, "1"},
      {"strcmp", {"b", "a"}, "-1"},
      {"strcmp", {"あ", "あ"}, "0"},
      {"strcmp", {"a", "A"}, "-1"},
      {"stricmp", {"a", "A"}, "0"},
      {"stricmp", {"ア", "ヂ"}, "1"},  // trails 0x41 and 0x61 are not letters
      {"strupr$", {"aヂb"}, "'AヂB'"},
      {"strlwr$", {"XアY"}, "'xアy'"},
      {"itoa$", {-2147483647 - 1}, "'-2147483648'"},
      {"itoa$", {42}, "'42'"},
      {"atoi", {"  -12x"}, "-12"},
      {"atoi", {"abc"}, "0"},
      {"atoi", {"99999999999"}, "2147483647"},
  });
}

// strstr gives a character index, or -1 for not found, but strmatch gives -1 for a match and 0 for
// none. Three commas make four fields, and an empty text still counts as one.
TEST_F(StringBuiltins, SearchMatchAndSplit) {
  check({
      {"strstr", {"ABCabc", "CA"}, "2"},
      {"strstr", {"xyz", "q"}, "-1"},
      {"strstr", {"アA", "a"}, "1"},
      {"strstr", {"ソ表", "\\"}, "-1"},
      {"strmatch", {"File01.txt", "file??.*"}, "-1"},
      {"strmatch", {"abc", "abcd"}, "0"},
      {"strmatch", {"ア", "ヂ"}, "0"},
      {"strsplit$", {"a , \"b c\" ,c", 1}, "'b c'"},
      {"strsplit$", {"a,b", 2}, "''"},
      {"strsplit$", {"ソ,表", 1}, "'表'"},
      {"bi_strsplit_count", {""}, "1"},
      {"bi_strsplit_count", {"a,b,,"}, "4"},
  });
  // Script ints are signed, so the CRC is cast before printing; one with its top bit set comes
  // back negative.
  EXPECT_EQ(result("bi_strhash", {"@Flag"}), std::to_string(int32_t(crc32_string("@flag"))));
  EXPECT_EQ(result("bi_strhash", {"アB"}), std::to_string(int32_t(crc32_string("アb"))));
  EXPECT_TRUE(errors().empty());
}

TEST_F(StringBuiltins, LongTextsAreCutForTheWorkingCopies) {
  // The search ignores case, so the "Z" at offset 3000 would match "z" if the copy reached that
  // far.
  std::string text(3000, 'a');
  EXPECT_EQ(result("strupr$", {text}), "'" + std::string(2047, 'A') + "'");
  // A needle that lies wholly beyond the working copy is not found.
  EXPECT_EQ(result("strstr", {text + "Z", "z"}), "-1");
  // strmid$ and strlen have no limit.
  EXPECT_EQ(result("strlen", {text}), "3000");
}

TEST_F(StringBuiltins, DateAndTimeFromTheLocalClock) {
  host::set_local_time([] { return host::LocalTime{2026, 12, 17, 9, 5, 3, 0, 4}; });
  EXPECT_EQ(result("strdate$", {}), "'26/12/17'");
  EXPECT_EQ(result("strtime$", {}), "'09:05:03'");
  // The year keeps its last two digits, and 999 in the seventh field does not round the seconds
  // up.
  host::set_local_time([] { return host::LocalTime{2030, 1, 2, 23, 59, 58, 999, 3}; });
  EXPECT_EQ(result("strdate$", {}), "'30/01/02'");
  EXPECT_EQ(result("strtime$", {}), "'23:59:58'");
  // Takes the fixed clock out again, so that it does not carry over into later tests.
  host::set_local_time(nullptr);
}

// The first chain pushes 1 and then the text, since the last push is the first argument. strright$
// leaves "ア" on the stack, and strlen turns that into the 1 that is probed.
TEST_F(StringBuiltins, ResultsAreNewStringsAndArgumentsAreReleased) {
  // Results feed further calls; the fixture checks at the end that nothing leaked.
  std::string body = push(Arg(1)) + "\n" + push(Arg("ソ表ア")) +
                     "\nbcall strright$ 2\nbcall strlen 1\nbcall.d probe 1\n" +
                     call("strmid$", {"abc", 0, 3}) + call("strlwr$", {"ABC"});
  std::vector<std::string> want = {"1", "'abc'", "'abc'"};
  EXPECT_EQ(run(body), want);
}

}  // namespace
}  // namespace bt

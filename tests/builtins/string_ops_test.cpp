// Shift-JIS text operations. The double-byte samples are chosen for their trail bytes:
// ソ 83 5C and 表 95 5C end in "\", ア 83 41 ends in "A", ヂ 83 61 in "a", ミ 83 7E in "~".
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/hash.h"
#include "vm/string_ops.h"

namespace {

TEST(StringOps, TrailBytesAreTheCharactersWeThink) {
  EXPECT_EQ(std::string("ソ表アヂミ"), "\x83\x5C\x95\x5C\x83\x41\x83\x61\x83\x7E");
}

TEST(StringOps, CountsCharactersAndNeverReadsPastALoneLeadByte) {
  struct Case {
    std::string text;
    size_t chars;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"あいうえお", 5}, {"ソ表", 2}, {"ｱｲｳ", 3}, {"a\x83", 2}, {"\x83", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(strops::char_count(c.text), c.chars) << c.text;
  // A lead byte followed by NUL is a character of its own; the NUL is not swallowed.
  EXPECT_EQ(strops::char_count(std::string_view("\x83\0a", 3)), 3u);
}

TEST(StringOps, MidLeftRightCountCharactersWithUnsignedBounds) {
  struct Case {
    const char* what;
    std::string got, want;
  } cases[] = {
      {"mid kana", strops::mid("あいうえお", 1, 2), "いう"},
      {"mid start past end", strops::mid("あいう", 5, 1), ""},
      {"mid start at end", strops::mid("あいう", 3, 1), ""},
      {"mid count reaches end", strops::mid("あいう", 1, 2), "いう"},
      {"mid count past end", strops::mid("あいう", 1, 9), "いう"},
      {"mid negative start", strops::mid("abc", uint32_t(-1), 2), ""},
      {"mid negative count", strops::mid("abc", 1, uint32_t(-1)), "bc"},
      {"mid backslash trails", strops::mid("ソ表ア", 1, 1), "表"},
      {"mid lone lead at end", strops::mid("a\x83", 1, 1), "\x83"},
      {"left", strops::left("アヂb", 1), "ア"},
      {"left longer", strops::left("アヂ", 5), "アヂ"},
      {"left negative", strops::left("abc", uint32_t(-3)), "abc"},
      {"left zero", strops::left("abc", 0), ""},
      {"right", strops::right("abcあ", 2), "cあ"},
      // A backward scan would take the "\" trail of ソ for a character of its own.
      {"right after backslash trail", strops::right("ソ\\", 1), "\\"},
      {"right of trail-ending pair", strops::right("aソ", 1), "ソ"},
      {"right negative", strops::right("abc", uint32_t(-1)), "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(StringOps, CompareSignsGiveBAgainstA) {
  EXPECT_GT(strops::compare("a", "b"), 0);
  EXPECT_LT(strops::compare("b", "a"), 0);
  EXPECT_EQ(strops::compare("あい", "あい"), 0);
  EXPECT_GT(strops::compare("ab", "abc"), 0);
  EXPECT_LT(strops::compare("a", "A"), 0);
  // Byte order of the code page: double-byte 0x82.. sorts before half-width kana 0xB1.
  EXPECT_LT(strops::compare("ｱ", "あ"), 0);
  EXPECT_EQ(strops::icompare("HeLLo", "hello"), 0);
  EXPECT_GT(strops::icompare("a", "B"), 0);
  // Trail bytes are not letters: ア and ヂ differ only by a trail that looks like A/a.
  EXPECT_NE(strops::icompare("ア", "ヂ"), 0);
}

TEST(StringOps, CaseChangesSingleByteLettersOnly) {
  EXPECT_EQ(strops::upper("aヂbｱ"),
            "Aヂ"
            "Bｱ");
  EXPECT_EQ(strops::lower("XアYＡ"), "xアyＡ");
  EXPECT_EQ(strops::upper("ミ表z"), "ミ表Z");
  // A long text is cut on a character boundary.
  std::string longtext(2046, 'a');
  longtext += "ア";
  EXPECT_TRUE(strops::upper(longtext) == std::string(2046, 'A'));
  EXPECT_TRUE(strops::lower(std::string(3000, 'B')) == std::string(2047, 'b'));
}

TEST(StringOps, AtoiAndItoa) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -12x", -12},
      {"\t+7", 7},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"-2147483648", INT_MIN},
      {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(strops::to_int(c.text), c.value) << c.text;
  EXPECT_EQ(strops::from_int(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(strops::from_int(0), "0");
}

TEST(StringOps, FindIsCaseBlindAndCharacterAligned) {
  struct Case {
    std::string text, part;
    int32_t index;
  } cases[] = {
      {"ABCabc", "CA", 2},
      {"xyz", "q", -1},
      {"abc", "", 0},
      {"", "a", -1},
      {"あいう", "う", 2},
      // The "A" trail of ア is not the letter A: the real A is character 1.
      {"アA", "a", 1},
      {"ソ表", "\\", -1},
      {"ミ", "~", -1},
      // A lone lead byte in the part must not match the first half of a character.
      {"ア", "\x83", -1},
      {"ｱアｲ", "アｲ", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strops::find(c.text, c.part), c.index) << c.text << " / " << c.part;
}

TEST(StringOps, WildcardMatch) {
  struct Case {
    std::string text, pattern;
    bool match;
  } cases[] = {
      {"File01.txt", "file??.*", true},
      {"abc", "abcd", false},
      {"abcd", "abc", false},
      {"abc", "abc", true},
      {"", "", true},
      {"abc", "*", true},
      {"*", "xyz", true},  // "*" ends the comparison in either text
      {"a?c", "abc", true},
      {"ア", "ヂ", false},  // lower-casing never touches the trail byte
      {"ア", "??", true},   // "?" is one byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(strops::match(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
}

TEST(StringOps, SplitFieldsAndCount) {
  struct Case {
    std::string text;
    int32_t n;
    std::string field;
  } cases[] = {
      {"a , \"b c\" ,c", 1, "b c"},
      {"a,b", 2, ""},
      {"a,b", 1, "b"},
      {"a,b", -1, "a"},
      {" x ", 0, "x"},
      {"\"\"", 0, ""},
      {"\"", 0, "\""},
      {"\"ソ\",表", 0, "ソ"},
      {"a,,c", 1, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strops::split_field(c.text, c.n), c.field) << c.text << " #" << c.n;
  EXPECT_EQ(strops::split_count(""), 1);
  EXPECT_EQ(strops::split_count("a,b,,"), 4);
  EXPECT_EQ(strops::split_count("ソ,表"), 2);
}

TEST(StringOps, HashLowersAsciiOnly) {
  EXPECT_EQ(strops::hash("ABC"), crc32_string("abc"));
  EXPECT_EQ(strops::hash("@Flag@GLOBAL"), crc32_string("@flag@global"));
  EXPECT_EQ(strops::hash("アB"), crc32_string("アb"));
  EXPECT_NE(strops::hash("ア"), crc32_string("ヂ"));
}

TEST(StringOps, DateAndTimeTexts) {
  host::LocalTime t{2026, 12, 17, 9, 5, 3, 0, 4};
  EXPECT_EQ(strops::date_text(t), "26/12/17");
  EXPECT_EQ(strops::time_text(t), "09:05:03");
  host::LocalTime u{2001, 1, 2, 23, 59, 58, 999, 2};
  EXPECT_EQ(strops::date_text(u), "01/01/02");
  EXPECT_EQ(strops::time_text(u), "23:59:58");
}

}  // namespace

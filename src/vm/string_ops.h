// Text operations behind the string builtins. Texts are Shift-JIS: a character is one byte or a
// lead byte (0x81-0x9F, 0xE0-0xFC) with its trail byte. Every operation steps by characters,
// so a trail byte that looks like an ASCII letter, "\" or "|" is never taken for one, and a lead
// byte at the very end counts as a character of its own (nothing is read past the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/system.h"

namespace strops {

// The working copies of the case, search, match and split operations hold at most this many
// bytes; longer texts are cut (at a character boundary).
inline constexpr size_t kWorkLimit = 2047;

// Size in bytes (1 or 2) of the character starting at byte pos (pos < text.size()).
size_t char_size(std::string_view text, size_t pos);
// Number of characters.
size_t char_count(std::string_view text);
// Byte offset of character index `chars`, or text.size() when the text is not that long.
size_t char_offset(std::string_view text, size_t chars);
// The text cut to at most `limit` bytes without splitting a character.
std::string_view cut(std::string_view text, size_t limit = kWorkLimit);

// Counts and positions are unsigned: a negative start is far beyond the end, a negative count
// reaches past it.
std::string mid(std::string_view text, uint32_t start, uint32_t count);
std::string left(std::string_view text, uint32_t n);
std::string right(std::string_view text, uint32_t n);

// Byte-order comparison of b with a: -1 when b sorts before a, 0 when equal, 1 after.
int compare(std::string_view a, std::string_view b);
// The same with single-byte ASCII letters folded.
int icompare(std::string_view a, std::string_view b);

std::string lower(std::string_view text);  // single-byte A-Z only
std::string upper(std::string_view text);  // single-byte a-z only

// Decimal: leading blanks, optional sign, digits up to the first other byte; 0 without digits.
// Values beyond the 32-bit range saturate.
int32_t to_int(std::string_view text);
std::string from_int(int32_t value);

// Character index of the first occurrence of part (ASCII case ignored), -1 when absent.
// Matches start and end on character boundaries of the text.
int32_t find(std::string_view text, std::string_view part);
// Wildcard match, byte by byte after lower-casing: "?" is one byte, "*" in either text ends
// the comparison as a match.
bool match(std::string_view text, std::string_view pattern);
// Field n (0-based) of a comma-separated text, trimmed, one pair of enclosing quotes removed;
// "" when there is no such field.
std::string split_field(std::string_view text, int32_t n);
// 1 + the number of commas.
int32_t split_count(std::string_view text);
// crc32_string of the text with single-byte ASCII letters lower-cased.
uint32_t hash(std::string_view text);

// Trimming shared with the text-file readers: bytes up to 0x20 at both ends.
std::string_view trim(std::string_view text);
// One pair of enclosing double quotes removed when the text is longer than one byte.
std::string_view unquote(std::string_view text);

// "YY/MM/DD" and "HH:MM:SS".
std::string date_text(const host::LocalTime& t);
std::string time_text(const host::LocalTime& t);

}  // namespace strops

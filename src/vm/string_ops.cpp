/*
 * Works on byte strings in which a character is one byte or a Shift-JIS pair. Functions that count
 * or cut by character step with char_size, so they do not split a pair, and case mapping changes
 * ASCII letters only. Several operations first shorten their input with cut, while comparison and
 * hashing take the whole text.
 */
#include "vm/string_ops.h"

#include <climits>
#include <cstdio>

#include "host/encoding.h"
#include "platform/hash.h"

namespace strops {

namespace {

unsigned char byte_at(std::string_view text, size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

// Control bytes and NUL count as blank along with the space.
bool is_blank(unsigned char c) { return c <= 0x20; }

// Case mapping of single-byte characters only; trail bytes are copied untouched.
template <typename Map>
std::string map_ascii(std::string_view text, Map map) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    // A trail byte can look like a letter: in the pair 0x83 0x41 the second byte equals 'A', and
    // lowering it would turn the pair into another character.
    size_t n = char_size(text, i);
    if (n == 1) out[i] = static_cast<char>(map(static_cast<unsigned char>(out[i])));
    i += n;
  }
  return out;
}

unsigned char to_lower_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
unsigned char to_upper_ascii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

int sign_of_bytes(std::string_view a, std::string_view b) {
  // Unsigned byte order; a shorter text that is a prefix sorts first.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = byte_at(a, i), y = byte_at(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

size_t char_size(std::string_view text, size_t pos) {
  // A lead byte at the very end or before a NUL counts as a single byte, so a step never runs past
  // the text.
  if (pos + 1 < text.size() && host::sjis_lead(byte_at(text, pos)) && byte_at(text, pos + 1) != 0)
    return 2;
  return 1;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += char_size(text, i)) ++count;
  return count;
}

size_t char_offset(std::string_view text, size_t chars) {
  size_t i = 0;
  // Asking for more characters than there are stops at the end, which lets left pass any n.
  for (; i < text.size() && chars > 0; --chars) i += char_size(text, i);
  return i;
}

std::string_view cut(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = char_size(text, i);
    // With a limit of 3 and two double-byte characters, the second would end at 4, so only the
    // first 2 bytes are kept.
    if (i + n > limit) break;
    i += n;
  }
  return text.substr(0, i);
}

std::string mid(std::string_view text, uint32_t start, uint32_t count) {
  size_t total = char_count(text);
  if (start >= total) return {};
  size_t from = char_offset(text, start);
  // Comparing with what remains avoids adding start and count, which could overflow; a huge count
  // simply means to the end.
  if (count >= total - start) return std::string(text.substr(from));
  size_t to = from + char_offset(text.substr(from), count);
  return std::string(text.substr(from, to - from));
}

std::string left(std::string_view text, uint32_t n) {
  return std::string(text.substr(0, char_offset(text, n)));
}

std::string right(std::string_view text, uint32_t n) {
  size_t total = char_count(text);
  if (n >= total) return std::string(text);
  return std::string(text.substr(char_offset(text, total - n)));
}

// The arguments are swapped on purpose of the sign: the result is 1 when a sorts before b, so "a"
// against "b" gives 1.
int compare(std::string_view a, std::string_view b) { return sign_of_bytes(b, a); }

int icompare(std::string_view a, std::string_view b) {
  // Folded whole (not through the cut working copies): the comparison has no size limit.
  return sign_of_bytes(map_ascii(b, to_lower_ascii), map_ascii(a, to_lower_ascii));
}

std::string lower(std::string_view text) { return map_ascii(cut(text), to_lower_ascii); }
std::string upper(std::string_view text) { return map_ascii(cut(text), to_upper_ascii); }

// Reading stops at the first byte that is not a digit, so "-12ab" gives -12 and a text without
// digits gives 0.
int32_t to_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap sits one above INT_MAX so that -2147483648 still comes out exactly; a positive value
    // there is lowered below.
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;  // saturate, keep reading
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int32_t>(value);
}

std::string from_int(int32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return buffer;
}

// Ignores ASCII case and returns a position in characters, not bytes. An empty part matches at 0.
int32_t find(std::string_view text, std::string_view part) {
  std::string t = upper(cut(text));
  std::string p = upper(cut(part));
  int32_t index = 0;
  for (size_t i = 0;; i += char_size(t, i), ++index) {
    if (t.size() - i >= p.size() && t.compare(i, p.size(), p) == 0) {
      // If the part is the lone byte 0x83 and the text holds 0x83 0x41, end is 1 but the step
      // lands on 2, so the match is refused.
      size_t end = i + p.size();
      // The match must not end inside a double-byte character of the text.
      size_t j = i;
      while (j < end) j += char_size(t, j);
      if (j == end) return index;
    }
    if (i >= t.size()) break;
  }
  return -1;
}

bool match(std::string_view text, std::string_view pattern) {
  std::string t = lower(cut(text));
  std::string p = lower(cut(pattern));
  for (size_t i = 0;; ++i) {
    char a = i < t.size() ? t[i] : '\0';
    char b = i < p.size() ? p[i] : '\0';
    // A star on either side accepts at once, whatever follows it: "abc" against "ab*" is decided
    // at index 2.
    if (a == '*' || b == '*') return true;
    if (a == '\0' && b == '\0') return true;
    // Tested before the question mark, which therefore needs a byte opposite it: "ab" against
    // "ab?" is false.
    if (a == '\0' || b == '\0') return false;
    if (a != b && a != '?' && b != '?') return false;
  }
}

std::string_view trim(std::string_view text) {
  size_t from = 0;
  while (from < text.size() && is_blank(byte_at(text, from))) ++from;
  size_t to = text.size();
  while (to > from && is_blank(byte_at(text, to - 1))) --to;
  return text.substr(from, to - from);
}

std::string_view unquote(std::string_view text) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

std::string split_field(std::string_view text, int32_t n) {
  // "," is never a trail byte, so a byte search finds only real commas.
  std::string_view rest = cut(text);
  // An n of zero or less gives the first field, and one past the last gives an empty text. For n =
  // 1, the text a, "b" ,c yields b after the trim and then the unquote.
  for (int32_t k = 0; k < n; ++k) {
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return {};
    rest.remove_prefix(comma + 1);
  }
  size_t comma = rest.find(',');
  if (comma != std::string_view::npos) rest = rest.substr(0, comma);
  return std::string(unquote(trim(rest)));
}

int32_t split_count(std::string_view text) {
  // Fields outnumber commas by one, so an empty text counts as one field.
  int32_t count = 1;
  for (char c : cut(text))
    if (c == ',') ++count;
  return count;
}

uint32_t hash(std::string_view text) {
  // Folding case first gives names that differ only in ASCII case the same key.
  return crc32_string(map_ascii(text, to_lower_ascii).c_str());
}

std::string date_text(const host::LocalTime& t) {
  char buffer[32];
  // The year keeps its last two digits, so 2005 is written 05.
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", t.year % 100, t.month, t.day);
  return buffer;
}

std::string time_text(const host::LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buffer;
}

}  // namespace strops

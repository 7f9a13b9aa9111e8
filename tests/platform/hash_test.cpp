#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform/hash.h"
#include "support/test_support.h"

TEST(Crc, CheckValues) {
  EXPECT_EQ(crc32_string("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32_string(""), 0u);
  EXPECT_EQ(crc64_string("123456789"), 0xB86883E6FA710A9Full);
  EXPECT_EQ(crc64_string("abc"), 0xE11E20057089DB01ull);
  EXPECT_EQ(crc64_string(""), 0u);
  // No text hashes as the empty one rather than crashing.
  EXPECT_EQ(crc32_string(nullptr), 0u);
  EXPECT_EQ(crc64_string(nullptr), 0u);
}

TEST(Crc, HighBytesHashAsUnsigned) {
  // The same Shift-JIS name must give the same key whatever the signedness of char.
  const char name[] = "\x83\x5C\x95\x5C";  // two double-byte characters with 0x5C trail bytes
  uint32_t expect = 0xFFFFFFFFu;
  for (unsigned char b : std::string(name)) {
    uint32_t v = (expect ^ b) & 0xFF;
    for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    expect = v ^ (expect >> 8);
  }
  EXPECT_EQ(crc32_string(name), expect ^ 0xFFFFFFFFu);
}

TEST(Descramble, TwiceRestoresAndTailRestartsTheTable) {
  std::vector<uint8_t> buf(1030);
  std::iota(buf.begin(), buf.end(), 0);
  auto orig = buf;
  xor_buffer_fixed_key(buf.data(), static_cast<uint32_t>(buf.size()));
  const uint8_t* key = xor_fixed_key_table();
  for (size_t k = 0; k < buf.size(); ++k) ASSERT_EQ(buf[k], uint8_t(orig[k] ^ key[k % 1024])) << k;
  xor_buffer_fixed_key(buf.data(), static_cast<uint32_t>(buf.size()));
  EXPECT_EQ(buf, orig);
}

TEST(Descramble, EmptyLengthAndUnsetPictureKeyChangeNothing) {
  std::vector<uint8_t> buf(100, 0xAB);
  xor_buffer_fixed_key(buf.data(), 0);
  EXPECT_EQ(buf, std::vector<uint8_t>(100, 0xAB));
  engine_test_reset();
  xor_buffer_string_key(buf.data(), static_cast<uint32_t>(buf.size()));
  EXPECT_EQ(buf, std::vector<uint8_t>(100, 0xAB));
}

TEST(Descramble, PictureKeyDerivesFromTheFixedTable) {
  xor_key_from_string("secret");
  uint32_t h = crc32_string("secret");
  std::vector<uint8_t> buf(1024, 0);
  xor_buffer_string_key(buf.data(), 1024);
  const uint8_t* fixed = xor_fixed_key_table();
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t word;
    std::memcpy(&word, fixed + (((h & 0xFF) + i) % 256) * 4, 4);
    uint32_t got;
    std::memcpy(&got, &buf[i * 4], 4);
    ASSERT_EQ(got, word ^ h) << i;
  }
  engine_test_reset();
}

TEST(KeyText, DropsFoldersAndLowerCases) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"bg/Title.PNG", "title.png"},
      {"Title.png", "title.png"},
      {"c:\\data\\BG\\A.KVT", "a.kvt"},
      {"D:Name.OGG", "name.ogg"},
      // A trail byte 0x5C is not a folder separator, and 0x41 after a lead byte is not a letter.
      {"\x95\x5C"
       "A.txt",
       "\x95\x5C"
       "a.txt"},
      {"\x83\x41"
       "B",
       "\x83\x41"
       "b"},
      // Full-width capitals become full-width small letters.
      {"\x82\x60\x82\x79", "\x82\x81\x82\x9A"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_key_text(c.name), c.key) << c.name;
}

TEST(Descramble, PictureKeyWorksOnBlocksAndTail) {
  // Two whole blocks and a tail of 6: the tail restarts at the first byte of the table.
  xor_key_from_string("bg01");
  std::vector<uint8_t> zero(1024, 0);
  xor_buffer_string_key(zero.data(), 1024);  // the table itself
  std::vector<uint8_t> buf(2 * 1024 + 6);
  std::iota(buf.begin(), buf.end(), 7);
  auto orig = buf;
  xor_buffer_string_key(buf.data(), static_cast<uint32_t>(buf.size()));
  for (size_t k = 0; k < buf.size(); ++k) ASSERT_EQ(buf[k], uint8_t(orig[k] ^ zero[k % 1024])) << k;
  xor_buffer_string_key(buf.data(), static_cast<uint32_t>(buf.size()));
  EXPECT_EQ(buf, orig);
  // A new key text replaces the table rather than adding to it.
  xor_key_from_string("bg02");
  std::vector<uint8_t> other(1024, 0);
  xor_buffer_string_key(other.data(), 1024);
  EXPECT_NE(other, zero);
  xor_key_from_string("bg01");
  std::vector<uint8_t> again(1024, 0);
  xor_buffer_string_key(again.data(), 1024);
  EXPECT_EQ(again, zero);
  engine_test_reset();
}

TEST(KeyText, CodePageFoldsGreekAndCyrillicCapitals) {
  struct Case {
    const char* upper;
    const char* lower;
  } cases[] = {
      {"\x83\x9F", "\x83\xBF"},  // Alpha
      {"\x83\xB6", "\x83\xD6"},  // Omega
      {"\x84\x40", "\x84\x70"},  // A
      {"\x84\x4E", "\x84\x7E"},  // the last small letter before the 0x847F gap
      {"\x84\x4F", "\x84\x80"},  // the first one after it
      {"\x84\x60", "\x84\x91"},  // Ya
      // Small letters and neighbours outside the ranges stay as they are.
      {"\x82\x81\x82\x5F\x82\x7A", "\x82\x81\x82\x5F\x82\x7A"},
      {"\x83\x9E\x83\xB7\x84\x61", "\x83\x9E\x83\xB7\x84\x61"},
      // A lead byte at the very end is kept, not read past.
      {"AB\x82", "ab\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(sjis_lower(c.upper), c.lower) << c.upper;
}

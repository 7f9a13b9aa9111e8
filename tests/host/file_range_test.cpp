/*
 * Cuts windows out of small temporary files with open_file_range and drives the returned FILE*
 * with plain stdio calls, so that position zero, seeks and end of file all belong to the window. A
 * second test expects null for refused ranges and modes.
 */
#include "host/file_range.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;

TEST(FileRange, ReadsSeeksAndEndsInsideTheRange) {
  TempDir dir;
  std::string path = dir.write("f.bin", "0123456789abcdef");
  FILE* f = host::open_file_range(path, 4, 6, "rt");
  ASSERT_NE(f, nullptr);
  char buf[32] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 6u);
  EXPECT_STREQ(buf, "456789");
  EXPECT_TRUE(std::feof(f));
  EXPECT_EQ(std::fseek(f, 2, SEEK_SET), 0);
  EXPECT_EQ(std::ftell(f), 2);
  // Offset 2 in a window that starts at byte 4 is file byte 6, the digit '6'.
  EXPECT_EQ(std::fgetc(f), '6');
  EXPECT_EQ(std::fseek(f, -1, SEEK_END), 0);
  EXPECT_EQ(std::fgetc(f), '9');
  EXPECT_EQ(std::fgetc(f), EOF);
  EXPECT_NE(std::fseek(f, -20, SEEK_CUR), 0);
  std::fclose(f);
  char line[8];
  f = host::open_file_range(path, 14, 2, "r");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(std::fgets(line, sizeof line, f), "ef");
  std::fclose(f);
  // An offset equal to the file size is accepted with length 0 and gives an empty stream.
  f = host::open_file_range(path, 16, 0, "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
}

TEST(FileRange, RefusesRangesOutsideTheFileAndWritingModes) {
  TempDir dir;
  std::string path = dir.write("f.bin", "0123456789");
  EXPECT_EQ(host::open_file_range(path, 5, 6, "r"), nullptr);
  EXPECT_EQ(host::open_file_range(path, 11, 0, "r"), nullptr);
  // Offset plus length wraps to 0x10 in 64 bits, while the offset alone is already past the ten
  // bytes.
  EXPECT_EQ(host::open_file_range(path, 0xFFFFFFFFFFFFFFF0ull, 0x20, "r"), nullptr);
  EXPECT_EQ(host::open_file_range(path, 0, 1, "r+"), nullptr);
  EXPECT_EQ(host::open_file_range(path, 0, 1, "w"), nullptr);
  EXPECT_EQ(host::open_file_range(dir.path() + "/missing", 0, 0, "r"), nullptr);
}

}  // namespace

/*
 * Feeds script text to parse_input_script and compares the timed messages it yields with the Win32
 * messages and packed parameters a window would get. Bad lines must make the parse fail with an
 * error that gives the line number. Key names are also looked up directly through
 * virtual_key_from_name.
 */
#include <gtest/gtest.h>

#include "host/headless/input_script.h"
#include "host/present.h"

TEST(InputScript, ParsesEveryEventKind) {
  const char* text =
      "# a comment line\n"
      "100 keydown RETURN\r\n"
      "150 keyup 0x0D\n"
      "160 keydown alt   # system key\n"
      "200 move 320 240\n"
      "250 down left 10 20\n"
      "260 move 11 21\n"
      "300 up left 10 20\n"
      "350 wheel -120 5 6\n"
      "\n"
      "400 close\n"
      "450 message 0xA00B 3\n"
      "500   capture  shots/first frame.bmp  \n"
      "510 capture /tmp/x.bmp # a comment ends it\n";
  std::vector<host::TimedMessage> m;
  std::string error;
  ASSERT_TRUE(host::parse_input_script(text, &m, &error)) << error;
  // The comment line and the blank line give no message, so the indexes below count event lines
  // alone.
  ASSERT_EQ(m.size(), 12u);
  EXPECT_EQ(m[10].message, host::WM_TESSEL_CAPTURE);
  EXPECT_EQ(m[10].at_ms, 500u);
  EXPECT_EQ(m[10].file, "shots/first frame.bmp");  // the rest of the line, blanks inside kept
  EXPECT_EQ(m[11].file, "/tmp/x.bmp");
  EXPECT_EQ(m[9].message, 0xA00Bu);
  EXPECT_EQ(m[9].wparam, 3u);
  EXPECT_EQ(m[0].at_ms, 100u);
  EXPECT_EQ(m[0].message, WM_KEYDOWN);
  EXPECT_EQ(m[0].wparam, VK_RETURN);
  EXPECT_EQ(m[1].message, WM_KEYUP);
  // The low bits hold repeat count 1, and bits 30 and 31 are set: the key was down before and is
  // now released.
  EXPECT_EQ(static_cast<uint32_t>(m[1].lparam), 0xC0000001u);
  EXPECT_EQ(m[2].message, WM_SYSKEYDOWN);
  EXPECT_EQ(GET_X_LPARAM(m[3].lparam), 320);
  EXPECT_EQ(GET_Y_LPARAM(m[3].lparam), 240);
  EXPECT_EQ(m[4].message, WM_LBUTTONDOWN);
  EXPECT_EQ(m[5].wparam, MK_LBUTTON);  // the move while the button is held says so
  // The button state is carried from line to line: set by the down at 250, seen by the move at
  // 260, gone with the up at 300.
  EXPECT_EQ(m[6].wparam, 0u);
  EXPECT_EQ(m[7].message, WM_MOUSEWHEEL);
  // The wheel delta is the signed high word of wparam, so it is read through int16_t to come back
  // negative.
  EXPECT_EQ(static_cast<int16_t>(m[7].wparam >> 16), -120);
  EXPECT_EQ(m[8].message, WM_CLOSE);
}

TEST(InputScript, BadLinesAreReportedWithTheirNumber) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"keydown A", "line 1: a time in milliseconds comes first"},
      {"\n10 keydown NOSUCHKEY", "line 2: unknown key 'NOSUCHKEY'"},
      {"10 move 1", "line 1: move takes x and y"},
      {"10 down thumb 1 2", "line 1: the button is left, right or middle"},
      {"10 jump", "line 1: unknown event 'jump'"},
      {"10", "line 1: an event follows the time"},
      {"10 capture", "line 1: capture takes a file name"},
      {"10 capture   # none", "line 1: capture takes a file name"},
  };
  for (const auto& c : cases) {
    std::vector<host::TimedMessage> m;
    std::string error;
    EXPECT_FALSE(host::parse_input_script(c.text, &m, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(InputScript, KeyNames) {
  EXPECT_EQ(host::virtual_key_from_name("a"), uint32_t('A'));
  EXPECT_EQ(host::virtual_key_from_name("7"), uint32_t('7'));
  EXPECT_EQ(host::virtual_key_from_name("F24"), uint32_t(VK_F24));
  EXPECT_EQ(host::virtual_key_from_name("numpad3"), uint32_t(VK_NUMPAD3));
  // Function keys end at F24; 0 is the result for an unknown name.
  EXPECT_EQ(host::virtual_key_from_name("F25"), 0u);
}

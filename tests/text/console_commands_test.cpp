// Console commands: the fields read from the command text, what each letter changes and
// raises, what is recorded, and the rules for replays, no-history and the newline guard.
#include <cstring>
#include <functional>
#include <vector>

#include "text/console_fixture.h"

namespace texttest {
namespace {

using ConsoleCommands = ConsoleTest;

struct CommandCase {
  const char* command;
  std::function<void(console_state&)> before;  // may be null
  std::function<void(const console_state&)> check;
  const char* events;
  bool recorded;
};

TEST_F(ConsoleCommands, EachCommandChangesTheConsoleRaisesAndRecords) {
  const CommandCase cases[] = {
      {"n",
       [](console_state& c) {
         c.rec.indent = 6;
         std::strcpy(c.buffer_a, "abc");
       },
       [](const console_state& c) {
         EXPECT_EQ(c.rec.x, 106);
         EXPECT_EQ(c.rec.y, 75);
         EXPECT_STREQ(c.buffer_a, "");
         EXPECT_EQ(c.page_start, 0);
       },
       "newline", true},
      {"N",
       [](console_state& c) {
         std::strcpy(c.buffer_a, "abc");
         c.page_start = 1;
       },
       [](const console_state& c) {
         EXPECT_EQ(c.rec.y, 75);
         EXPECT_STREQ(c.buffer_a, "abc");
         EXPECT_EQ(c.page_start, 0);
       },
       "newline", true},
      {"P",
       [](console_state& c) {
         c.rec.page_skip = 1;
         c.rec.text_speed = 5;
       },
       [](const console_state& c) {
         EXPECT_EQ(c.rec.page_skip, 0);
         EXPECT_EQ(c.rec.text_speed, -1);
       },
       "P", true},
      {"p",
       [](console_state& c) {
         c.rec.page_skip = 1;
         c.rec.text_speed = 5;
       },
       [](const console_state& c) {
         EXPECT_EQ(c.rec.page_skip, 0);
         EXPECT_EQ(c.rec.text_speed, -1);
       },
       "p", true},
      {"c0x00ff00100x04000080", nullptr,
       [](const console_state& c) {
         EXPECT_EQ(c.rec.colour, 0x00ff0010);
         EXPECT_EQ(c.rec.edge, 0x04000080);
       },
       "", true},
      // Upper and lower case digits read alike; all f is -1.
      {"l0x0000000A0xffffffff", nullptr,
       [](const console_state& c) {
         EXPECT_EQ(c.rec.x, 10);
         EXPECT_EQ(c.rec.y, -1);
       },
       "", true},
      {"s0x00000003", nullptr, [](const console_state& c) { EXPECT_EQ(c.rec.text_speed, 3); }, "",
       true},
      {"z", nullptr, [](const console_state& c) { EXPECT_EQ(c.rec.page_skip, 1); }, "", true},
      {"g0x000000050xffffff9d0x000000070xffffff9d0xffffff9d0xffffff9d", nullptr,
       [](const console_state&) {}, "hook(5,7)", true},
      {"g0xffffff9d0xffffff9d0xffffff9d0xffffff9d0xffffff9d0xffffff9d", nullptr,
       [](const console_state&) {}, "hook", true},
      {"xルビ", nullptr, [](const console_state&) {}, "texthook(ルビ)", true},
      {"w",
       [](console_state& c) {
         c.rec.x = 300;
         c.rec.y = 150;
         c.rec.indent = 20;
         c.rec.page_skip = 1;
         c.voice_count = 3;
         c.voice_lines[0].y = 9;
         c.offset_active = 1;
         std::strcpy(c.buffer_a, "a");
         std::strcpy(c.buffer_b, "b");
       },
       [](const console_state& c) {
         EXPECT_EQ(c.rec.x, 100);
         EXPECT_EQ(c.rec.y, 50);
         EXPECT_EQ(c.rec.indent, 0);
         EXPECT_EQ(c.rec.page_skip, 0);
         EXPECT_EQ(c.rec.text_speed, -1);
         EXPECT_EQ(c.voice_count, 0);
         EXPECT_EQ(c.voice_lines[0].y, 0);
         EXPECT_EQ(c.page_start, 1);
         EXPECT_EQ(c.offset_active, 0);
         EXPECT_STREQ(c.buffer_a, "");
         EXPECT_STREQ(c.buffer_b, "");
       },
       "page", true},
      // A letter without a meaning is recorded all the same.
      {"q", nullptr, [](const console_state& c) { EXPECT_EQ(c.rec.x, 100); }, "", true},
      // Fields cut off by the end of the command, or holding other characters, read as -1.
      {"l0x000010", nullptr,
       [](const console_state& c) {
         EXPECT_EQ(c.rec.x, -1);
         EXPECT_EQ(c.rec.y, -1);
       },
       "", true},
      {"c0x0000zz000x00000001", nullptr,
       [](const console_state& c) {
         EXPECT_EQ(c.rec.colour, -1);
         EXPECT_EQ(c.rec.edge, 1);
       },
       "", true},
      {"g0x00000001", nullptr, [](const console_state&) {}, "hook(1,-1,-1,-1,-1,-1)", true},
  };
  for (const CommandCase& k : cases) {
    SCOPED_TRACE(k.command);
    SetUp();
    if (k.before) k.before(console());
    console_exec_command(k.command, 1);
    k.check(console());
    EXPECT_EQ(joined_events(), k.events);
    EXPECT_EQ(newest_record(), k.recorded ? std::string("\\") + k.command : "");
    TearDown();
  }
}

TEST_F(ConsoleCommands, FontKeepsWhatIsMinusOneAndWidthBecomesHalfTheSize) {
  font_record& r = console().rec;
  r.size = 24;
  r.line_height = 30;
  r.proportional = 1;
  console_exec_commandf(1, "f0x%08x0x%08x0x%08x0x%08x%s", -1, -1, -1, 0, "ＭＳ 明朝");
  EXPECT_EQ(font_record_face(r), "ＭＳ 明朝");
  EXPECT_EQ(r.thicken, 1);
  EXPECT_EQ(r.size, 24);
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.line_height, 30);
  EXPECT_EQ(r.proportional, 0);

  // No face: face and thicken stay; the given values are taken.
  console_exec_commandf(1, "f0x%08x0x%08x0x%08x0x%08x%s", 16, 7, 20, -1, "");
  EXPECT_EQ(font_record_face(r), "ＭＳ 明朝");
  EXPECT_EQ(r.thicken, 1);
  EXPECT_EQ(r.size, 16);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.line_height, 20);
  EXPECT_EQ(r.proportional, 0);

  // A face longer than the record's field is cut at a character boundary.
  std::string long_face(40, 'A');
  console_exec_commandf(1, "f0x%08x0x%08x0x%08x0x%08x%s", -1, -1, -1, -1, long_face.c_str());
  EXPECT_EQ(font_record_face(r), std::string(31, 'A'));
}

TEST_F(ConsoleCommands, OffsetRunSavesAndRestoresStyleAndCursor) {
  font_record& r = console().rec;
  console_exec_command("o0x000000050xfffffff6", 1);
  EXPECT_EQ(r.x, 105);
  EXPECT_EQ(r.y, 40);
  EXPECT_EQ(console().offset_active, 1);
  console_exec_command("c0x000000010x00000002", 1);
  console_exec_command("r", 1);
  EXPECT_EQ(r.x, 100);
  EXPECT_EQ(r.y, 50);
  EXPECT_EQ(r.colour, font_record_template.colour);
  EXPECT_EQ(console().offset_active, 0);

  // "r" without an "o" before leaves the record alone.
  SetUp();
  console_exec_command("r", 1);
  EXPECT_EQ(console().rec.x, 100);
  EXPECT_EQ(console().rec.size, 20);
}

TEST_F(ConsoleCommands, VoicePassesTheOneShotFlagsThenForgetsThem) {
  env("VOICESKIPDEF 2\n");
  console().male_once = 1;
  console().mute = 1;
  console_exec_command("v3voice\\a01", 0);
  console_exec_command("v0b02", 1);
  console_exec_command("v", 1);  // no digit and no name
  EXPECT_EQ(voices(), (std::vector<std::string>{"voice\\a01 3 0 1 1", "b02 0 1 0 2", " 0 1 0 2"}));
  EXPECT_EQ(console().male_once, 0);
}

TEST_F(ConsoleCommands, ReplayIgnoresScriptCommandsAndRecordsNothing) {
  console().replay = 1;
  console_exec_command("c0x000000010x00000002", 1);
  EXPECT_NE(console().rec.colour, 1);
  console_exec_command("c0x000000010x00000002", 0);
  EXPECT_EQ(console().rec.colour, 1);
  EXPECT_EQ(newest_record(), "");

  console().replay = 0;
  console().no_history = 1;
  console_exec_command("z", 1);
  EXPECT_EQ(console().rec.page_skip, 1);
  EXPECT_EQ(newest_record(), "");
}

TEST_F(ConsoleCommands, NewlineGuardDropsOneNewlineAtTheTopLeft) {
  console().newline_guard = 1;
  console_exec_command("n", 1);
  EXPECT_EQ(console().rec.y, 50);
  EXPECT_EQ(newest_record(), "");
  EXPECT_EQ(console().newline_guard, 0);

  // Any other command in between clears the guard.
  console().newline_guard = 1;
  console_exec_command("s0x00000001", 1);
  console_exec_command("n", 1);
  EXPECT_EQ(console().rec.y, 75);

  // Away from the corner the guarded newline runs.
  console().newline_guard = 1;
  console_exec_command("n", 1);
  EXPECT_EQ(console().rec.y, 100);
}

TEST_F(ConsoleCommands, LongCommandsAreBoundedInTheirBuildAndRecord) {
  std::string text(5000, 'a');
  console_exec_commandf(1, "x%s", text.c_str());
  ASSERT_EQ(events().size(), 1u);
  EXPECT_LT(events()[0].size(), 1200u);
  std::string rec = newest_record();
  EXPECT_EQ(rec.substr(0, 2), "\\x");
  EXPECT_LT(rec.size(), 1200u);
  // A record handed in directly is cut to the longest record.
  console_exec_command(std::string(50000, 'x'), 0);
  EXPECT_EQ(newest_record().size(), size_t(BACKLOG_RECORD_TEXT_MAX) + 1);
}

// Moves by any amount wrap the cursor round at 32 bits (no overflow), and new lines follow.
TEST_F(ConsoleCommands, CursorMovesWrapAt32Bits) {
  struct Case {
    std::vector<const char*> commands;
    int32_t x, y;
  };
  const Case cases[] = {
      {{"o0x7fffffff0x00000001"}, INT32_MIN + 99, 51},
      {{"o0x800000000xffffffff"}, INT32_MIN + 100, 49},
      {{"l0x7fffffff0x7fffffff", "n"}, 100, INT32_MIN + 24},
      {{"l0x000000000x7ffffff0", "N", "N"}, 100, INT32_MIN + 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands[0]);
    console().rec.x = 100;
    console().rec.y = 50;
    for (const char* cmd : c.commands) console_exec_command(cmd, 1);
    EXPECT_EQ(console().rec.x, c.x);
    EXPECT_EQ(console().rec.y, c.y);
  }
}

// The cut copy into the console's fixed buffers: whole characters only, and an empty text
// (also one without any data, as an absent voice name is) gives an empty buffer.
TEST_F(ConsoleCommands, CopiesAreCutBeforeACharacterThatDoesNotFit) {
  struct Case {
    std::string_view text;
    size_t size;
    const char* want;
  };
  const Case cases[] = {
      {std::string_view(), 8, ""},
      {"", 8, ""},
      {"あいう", 6, "あい"},
      {"aあ", 3, "a"},
      {"a\x82", 5, "a\x82"},  // a lead byte that ends the text is a character of its own
  };
  for (const Case& c : cases) {
    char buf[16];
    std::memset(buf, 'z', sizeof buf);
    console_copy_cut(buf, c.size, c.text);
    EXPECT_STREQ(buf, c.want) << c.want;
  }
}

}  // namespace
}  // namespace texttest

// Text-file builtins through the dispatcher: a file written for the player, read back through
// the data sources, from a loose file and from an archive member; bad handles.
#include "builtins/script_fixture.h"

#include <filesystem>

#include "fixtures/arc_build.h"
#include "host/headless/chooser_testing.h"
#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/text_file.h"
#include "vm/vm_hooks.h"

namespace bt {
namespace {

// The scripts keep handles in the variables @h (reader) and @w (writer). The temporary folder is
// the base folder of the data sources, so a script opens a file there by its bare name.
class TextFileBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    src_base_folder_set(dir.path().c_str());
  }
  void TearDown() override { ScriptTest::TearDown(); }
  // Lines that probe one reader builtin on the handle in @h.
  static std::string read(const char* builtin) {
    return std::string("push @h\nbcall ") + builtin + " 1\nbcall.d probe 1\n";
  }
  // Stores the new handle over the old one in @h, so the reads that follow go to this file from
  // its start.
  static std::string open(const char* name) {
    return push(Arg(name)) + "\nbcall file_open 1\nset.i.p @h\n";
  }
  testing_support::TempDir dir;
};

TEST_F(TextFileBuiltins, WrittenForThePlayerThenReadBack) {
  host::set_chooser_answers({{host::ChooserResult::chosen, dir.path() + "\\saved.txt"}});
  // file_puts takes the handle first and the text second, so the text is pushed before @w. Only
  // the first file_puts is probed; the others drop their result with pop to keep the stack level.
  std::string body =
      push(Arg("saved.txt")) + "\nbcall file_write_open 1\nset.i.p @w\n" +
      push(Arg("10, 20 ; comment")) + "\npush @w\nbcall file_puts 2\nbcall.d probe 1\n" +
      push(Arg("\"a\", b,")) + "\npush @w\nbcall file_puts 2\npop\n" + push(Arg("ソ表")) +
      "\npush @w\nbcall file_puts 2\npop\n" + "push @w\nbcall file_close 1\nbcall.d probe 1\n" +
      open("saved.txt") + read("file_read") + read("file_read") + read("file_read$") +
      read("file_read$") + read("file_read$") + read("file_read_line$") + read("file_read$") +
      read("file_read") + read("file_read_line$") +
      "push @h\nbcall file_close 1\nbcall.d probe 1\n";
  std::vector<std::string> got = run(body);
  // The 1 is from file_puts and the first 0 from file_close. The '' after 'b' is the empty item
  // behind the trailing comma of line two. After 'ソ表' the file is at its end, where texts read as
  // '' and numbers as 0.
  std::vector<std::string> want = {"1",  "0",      "10", "20", "'a'", "'b'",
                                   "''", "'ソ表'", "''", "0",  "''",  "0"};
  EXPECT_EQ(got, want);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::read_file(dir.path() + "/saved.txt", &bytes));
  // Comment, quotes and commas reach the file as given, each text closed by CR LF; they are
  // interpreted only on reading.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "10, 20 ; comment\r\n\"a\", b,\r\nソ表\r\n");
}

TEST_F(TextFileBuiltins, AWriteThatFailsAtCloseIsReported) {
  // The folder must exist while the file is opened, or file_write_open would already fail.
  dir.write("gone/keep.txt", "");
  host::set_chooser_answers({{host::ChooserResult::chosen, dir.path() + "/gone/out.txt"}});
  host::take_box_log();
  std::string body = push(Arg("out.txt")) + "\nbcall file_write_open 1\nset.i.p @w\n" +
                     push(Arg("x")) + "\npush @w\nbcall file_puts 2\npop\n";
  // The writer stays open after this run; @w keeps its handle for the second run below.
  run(body);
  // The folder disappears before the file is closed.
  ASSERT_TRUE(host::remove_file(dir.path() + "/gone/keep.txt"));
  // This removes a folder only when it is empty, hence the deletion of keep.txt first. It works
  // because the writer has put nothing on disk yet.
  std::filesystem::remove(dir.path() + "/gone");
  // A successful file_close also gives 0, so the result alone does not show the failure; the one
  // message box does.
  EXPECT_EQ(run("push @w\nbcall file_close 1\nbcall.d probe 1\n"), std::vector<std::string>{"0"});
  std::vector<std::string> boxes = host::take_box_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("エラーです"), std::string::npos);
}

TEST_F(TextFileBuiltins, LineReadersOnCommentsAndBlankLines) {
  dir.write("c.txt", "; one\r\n\r\n   \r\n// two\r\nlast ; x\r\n");
  // The "any" reader skips lines that hold only a comment but returns blank ones: '' for the empty
  // line, '' for the line of blanks, 'last', then '' at the end. file_read_line$ skips both kinds
  // and finds 'last' at once.
  std::string body = open("c.txt") + read("bi_file_read_line_any") + read("bi_file_read_line_any") +
                     read("bi_file_read_line_any") + read("bi_file_read_line_any") + open("c.txt") +
                     read("file_read_line$") + read("file_read_line$");
  std::vector<std::string> want = {"''", "''", "'last'", "''", "'last'", "''"};
  EXPECT_EQ(run(body), want);
}

TEST_F(TextFileBuiltins, AnArchiveMemberEndsWhereTheMemberEnds) {
  std::vector<arc_member> members = {{"t1.txt", {}}, {"t2.txt", {}}};
  // There is no line break after the 3, so only the member's length can end that item. Reading on
  // into the neighbour's bytes would spoil the third value or give a fourth one.
  std::string one = "1,2\r\n3";
  std::string two = "777,888\r\n";
  members[0].data.assign(one.begin(), one.end());
  members[1].data.assign(two.begin(), two.end());
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(arc_build_bytes(members, 3, arc_damage::none, &bytes, &error)) << error;
  dir.write("data.arc", std::string(bytes.begin(), bytes.end()));
  // The archive is registered by its path without the extension.
  ASSERT_EQ(src_register((dir.path() + "/data").c_str(), 0), 2);
  std::string body = open("t1.txt") + read("file_read") + read("file_read") + read("file_read") +
                     read("file_read") + read("file_read_line$");
  std::vector<std::string> want = {"1", "2", "3", "0", "''"};
  EXPECT_EQ(run(body), want);
}

TEST_F(TextFileBuiltins, ZeroUnknownAndClosedHandlesDoNothing) {
  dir.write("x.txt", "5\r\n6\r\n");
  // Closing does not clear @h, so the calls after it use a stale number.
  std::string body = open("x.txt") + "push @h\nbcall file_close 1\npop\n" +
                     // The closed handle, 0 and a made-up number all read nothing.
                     read("file_read") + read("file_read$") + read("file_read_line$") +
                     read("bi_file_read_line_any") + push(Arg("text")) +
                     "\npush @h\nbcall file_puts 2\nbcall.d probe 1\n" +
                     "push @h\nbcall file_close 1\nbcall.d probe 1\n" +
                     "push.i 0\nbcall file_read 1\nbcall.d probe 1\n" + push(Arg("t")) +
                     "\npush.i 0\nbcall file_puts 2\nbcall.d probe 1\n" +
                     "push.i 123456\nbcall file_read$ 1\nbcall.d probe 1\n" +
                     // A reader takes no text.
                     open("x.txt") + push(Arg("t")) +
                     "\npush @h\nbcall file_puts 2\nbcall.d probe 1\n" + read("file_read");
  // The first six results belong to the closed handle, the next two to handle 0, then one to
  // 123456. The last two show that file_puts on a reader gives 0 and leaves its position alone:
  // the next read is still 5.
  std::vector<std::string> want = {"0", "''", "''", "''", "0", "0", "0", "0", "''", "0", "5"};
  EXPECT_EQ(run(body), want);
  // A bad handle is answered with 0 or '' and raises no script error.
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace bt

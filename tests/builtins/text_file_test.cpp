// The text-file readers and writers below the builtins, on real files in a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/arc_build.h"
#include "host/headless/chooser_testing.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/ime.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/text_file.h"
#include "vm/vm_hooks.h"

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
  int32_t open(const std::string& bytes) {
    std::string path = dir.write("t.txt", bytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    return textfile::open_reader(f);
  }
  std::vector<std::string> items(int32_t h) {
    std::vector<std::string> out;
    std::string item;
    while (textfile::next_item(h, &item)) out.push_back(item);
    return out;
  }
  testing_support::TempDir dir;
};

TEST(TextFileComments, SemicolonThenSlashes) {
  EXPECT_EQ(textfile::strip_comment("10, 20 ; comment"), "10, 20 ");
  EXPECT_EQ(textfile::strip_comment("a // b ; c"), "a ");
  EXPECT_EQ(textfile::strip_comment("url http://x"), "url http:");
  EXPECT_EQ(textfile::strip_comment("ソ;x"), "ソ");
  EXPECT_EQ(textfile::strip_comment("plain"), "plain");
}

TEST_F(TextFileTest, ItemsFollowCommasCommentsAndTrailingCommas) {
  int32_t h = open("10, 20 ; comment\r\n\r\n\"a\", b,\n; only a comment\n  30\n");
  std::vector<std::string> want = {"10", "20", "\"a\"", "b", "", "30"};
  EXPECT_EQ(items(h), want);
  std::string item = "x";
  EXPECT_FALSE(textfile::next_item(h, &item));
  EXPECT_EQ(item, "");
}

TEST_F(TextFileTest, LineReaders) {
  // A file of comments and blank lines only: the strict reader finds nothing at once.
  int32_t a = open("; one\n\n   \n// two\n");
  EXPECT_EQ(textfile::read_line(a), "");
  int32_t b = open("; one\n\n   \n// two\nlast ; c\n");
  EXPECT_EQ(textfile::read_line_any(b), "");  // the blank line
  EXPECT_EQ(textfile::read_line_any(b), "");  // the line of blanks
  EXPECT_EQ(textfile::read_line_any(b), "last");
  EXPECT_EQ(textfile::read_line_any(b), "");  // end of file
  int32_t c = open("x, y\nnext\n");
  std::string item;
  ASSERT_TRUE(textfile::next_item(c, &item));
  EXPECT_EQ(item, "x");
  EXPECT_EQ(textfile::read_line(c), "y");  // the rest of the line comes first
  EXPECT_EQ(textfile::read_line(c), "next");
}

TEST_F(TextFileTest, CtrlZEndsTheFileAsInTextMode) {
  int32_t h = open(
      "1\n2\x1A"
      "3\n");
  std::vector<std::string> want = {"1", "2"};
  EXPECT_EQ(items(h), want);
}

TEST_F(TextFileTest, LongLinesArriveInPiecesWithoutSplittingCharacters) {
  // 2,046 bytes and then ア: the piece ends before the double-byte character.
  std::string line(2046, 'x');
  line +=
      "ア"
      "end\n";
  int32_t h = open(line);
  EXPECT_EQ(textfile::read_line(h), std::string(2046, 'x'));
  EXPECT_EQ(textfile::read_line(h), "アend");
  EXPECT_EQ(textfile::read_line(h), "");
  std::string plain(3000, 'y');
  int32_t p = open(plain + "\n");
  EXPECT_EQ(textfile::read_line(p).size(), 2047u);
  EXPECT_EQ(textfile::read_line(p).size(), 953u);
}

TEST_F(TextFileTest, BadAndClosedHandlesAreRefused) {
  int32_t h = open("1\n");
  std::string item;
  for (int32_t bad : {0, -1, 99, h + 1}) {
    EXPECT_FALSE(textfile::is_open(bad));
    EXPECT_FALSE(textfile::next_item(bad, &item));
    EXPECT_EQ(textfile::read_line(bad), "");
    EXPECT_FALSE(textfile::puts(bad, "x"));
    EXPECT_FALSE(textfile::close(bad));
  }
  EXPECT_TRUE(textfile::close(h));
  EXPECT_FALSE(textfile::close(h));
  EXPECT_FALSE(textfile::next_item(h, &item));
  // A new file never takes the number of a closed one.
  int32_t again = open("2\n");
  EXPECT_NE(again, h);
  EXPECT_FALSE(textfile::puts(again, "readers take no text"));
}

TEST_F(TextFileTest, AnUnclosedWriterIsWrittenAtExit) {
  testing_support::catch_process_exit();
  host::reset_exit_handlers();
  std::string path = dir.path() + "/late.txt";
  int32_t w = textfile::open_writer(path);
  EXPECT_TRUE(textfile::puts(w, "kept"));
  EXPECT_THROW(host::exit_process(3), testing_support::ProcessExit);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::read_file(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "kept\r\n");
  EXPECT_FALSE(textfile::is_open(w));
}

TEST_F(TextFileTest, WritersReplaceTheFileWhenClosed) {
  std::string path = dir.write("out.txt", "old contents\n");
  int32_t w = textfile::open_writer(path);
  EXPECT_TRUE(textfile::puts(w, "first"));
  EXPECT_TRUE(textfile::puts(w, "ソ表"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::read_file(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old contents\n");  // untouched until closed
  EXPECT_TRUE(textfile::close(w));
  ASSERT_TRUE(host::read_file(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first\r\nソ表\r\n");
  // A writer whose folder does not exist reports the failure at close.
  int32_t lost = textfile::open_writer(dir.path() + "/missing/x.txt");
  EXPECT_TRUE(textfile::puts(lost, "x"));
  EXPECT_FALSE(textfile::close(lost));
}

}  // namespace

namespace {

// The headless chooser answers each test's dialog and logs what it was asked.
void answer(host::ChooserResult result, const std::string& path = "") {
  host::set_chooser_answers({{result, path}});
}

class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
  testing_support::TempDir dir;
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(SaveDialogTest, ChosenFileIsWrittenOnClose) {
  answer(host::ChooserResult::chosen, dir.path() + "\\score.txt");
  int32_t h = textfile::write_open("score.txt");
  ASSERT_GT(h, 0);
  auto shown = host::take_chooser_log();
  ASSERT_EQ(shown.size(), 1u);
  const host::SaveFileRequest& seen = shown[0].request;
  EXPECT_EQ(seen.title, "テキストの保存");
  EXPECT_EQ(seen.filter_name, "TXT Files (*.TXT)");
  EXPECT_EQ(seen.pattern, "*.txt");
  EXPECT_EQ(seen.default_ext, "txt");
  EXPECT_TRUE(seen.confirm_overwrite);
  // The input method is on only while the dialog is open.
  EXPECT_TRUE(shown[0].text_input);
  EXPECT_FALSE(host::text_input_on());
  EXPECT_EQ(seen.name, "score.txt");
  EXPECT_FALSE(seen.folder.empty());
  EXPECT_TRUE(textfile::puts(h, "1,2"));
  EXPECT_TRUE(textfile::close(h));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(host::read_file(dir.path() + "/score.txt", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "1,2\r\n");
  EXPECT_TRUE(host::take_box_log().empty());
}

TEST_F(SaveDialogTest, SuggestionStaysOnTheDesktop) {
  answer(host::ChooserResult::cancelled);
  EXPECT_EQ(textfile::write_open("..\\..\\etc/evil.txt"), 0);
  auto shown = host::take_chooser_log();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.name, "evil.txt");
  EXPECT_EQ(shown[0].request.folder.find(".."), std::string::npos);
  // ソ ends in a "\" trail byte: it is part of the name, not a separator.
  EXPECT_EQ(textfile::write_open("ソフト.txt"), 0);
  shown = host::take_chooser_log();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.name, "ソフト.txt");
}

TEST_F(SaveDialogTest, FailuresAndRefusedNames) {
  answer(host::ChooserResult::failed);
  EXPECT_EQ(textfile::write_open("a.txt"), 0);
  auto log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(ends_with(log[0], "|エラーです"));

  answer(host::ChooserResult::chosen, dir.path() + "/" + std::string(200, 'n') + ".txt");
  EXPECT_EQ(textfile::write_open("a.txt"), 0);
  log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(ends_with(log[0], "|ファイル名が長すぎます"));

  // A folder that does not exist, or a folder chosen as the file, cannot be created.
  answer(host::ChooserResult::chosen, dir.path() + "/nowhere/a.txt");
  EXPECT_EQ(textfile::write_open("a.txt"), 0);
  // (The folder's name has the extension, or the chooser would add ".txt" to it.)
  std::filesystem::create_directory(dir.path() + "/folder.txt");
  answer(host::ChooserResult::chosen, dir.path() + "/folder.txt");
  EXPECT_EQ(textfile::write_open("a.txt"), 0);
  EXPECT_TRUE(host::take_box_log().empty());

  host::set_chooser_answers({});  // nobody answers: the chooser is cancelled, nothing is chosen
  EXPECT_EQ(textfile::write_open("a.txt"), 0);
  EXPECT_EQ(host::take_chooser_log().size(), 5u);
}

}  // namespace

namespace {

TEST(TextFileArchive, AMemberReadsAsItselfAlone) {
  testing_support::TempDir dir;
  for (int version : {1, 3}) {
    SCOPED_TRACE(version);
    std::vector<arc_member> members = {
        {"a.txt", {}},
        {"b.txt", {}},
    };
    std::string a = "1, 2\r\nlast";  // no line break at the end of the member
    std::string b = "99, 98\r\n";
    members[0].data.assign(a.begin(), a.end());
    members[1].data.assign(b.begin(), b.end());
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(arc_build_bytes(members, version, arc_damage::none, &bytes, &error)) << error;
    std::string path = dir.write("data" + std::to_string(version) + ".arc",
                                 std::string(bytes.begin(), bytes.end()));
    platform_reset_all();
    ASSERT_GE(src_register(path.substr(0, path.size() - 4).c_str(), 0), 1);
    for (const char* name : {"a.txt", "b.txt"}) {
      int32_t h = textfile::open_reader(Ffopen(name, "rt"));
      std::vector<std::string> got;
      std::string item;
      while (textfile::next_item(h, &item)) got.push_back(item);
      // Whatever the order of the members in the archive, nothing of the other one shows.
      std::vector<std::string> want = name[0] == 'a' ? std::vector<std::string>{"1", "2", "last"}
                                                     : std::vector<std::string>{"99", "98"};
      EXPECT_EQ(got, want) << name;
      textfile::close(h);
    }
  }
  engine_test_reset();
}

}  // namespace

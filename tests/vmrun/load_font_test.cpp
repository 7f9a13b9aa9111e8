// load_font: the file as given, else under "font\"; a face only that file has becomes usable by
// name; a missing file is reported and registers nothing.
#include <filesystem>

#include "host/fonts.h"
#include "host/headless/fonts_testing.h"
#include "text/font_files.h"
#include "vmrun/run_fixture.h"

namespace runtest {
namespace {

const char kIpaGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class LoadFont : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    host::fonts_use_files({});  // nothing installed: only the files the game adds
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd);
    RunTest::TearDown();
  }
  static std::string family(const char* face) {
    HFONT f = host::font_create({face, 20, 10});
    std::string name = host::font_family_of(f);
    host::font_delete(f);
    return name;
  }
  std::filesystem::path old_cwd;
};

TEST_F(LoadFont, FileAsGivenThenUnderTheFontFolder) {
  if (!std::filesystem::exists(kIpaGothic)) GTEST_SKIP() << "no IPA Gothic";
  struct Case {
    const char* placed;      // where the file lies in the game folder, null nowhere
    const char* registered;  // the path registered, null none
  } cases[] = {
      {"ipag.ttf", "ipag.ttf"},
      {"font/ipag.ttf", "font\\ipag.ttf"},
      {nullptr, nullptr},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.placed ? k.placed : "missing");
    TearDown();
    SetUp();
    // A game folder of its own for each case.
    std::filesystem::path game = dir.path() + "/game" + std::to_string(n++);
    std::filesystem::create_directories(game);
    std::filesystem::current_path(game);
    if (k.placed) {
      std::filesystem::create_directories(std::filesystem::path(k.placed).parent_path().empty()
                                              ? "."
                                              : std::filesystem::path(k.placed).parent_path());
      std::filesystem::copy_file(kIpaGothic, k.placed);
    }
    EXPECT_EQ(family("IPAGothic"), "") << "not installed before";
    start(
        ".entry main\nmain:\npush.s \"ipag.ttf\"\nbcall load_font 1\nbcall.d probe 1\n"
        "loop:\npush.i -1\nbcall.d wait 1\njmp loop\n");
    cycles(2);
    EXPECT_EQ(joined(), "0");
    const font_file_node* head = font_file_list();
    std::vector<std::string> errs = errors();
    if (k.registered) {
      ASSERT_NE(head, nullptr);
      EXPECT_STREQ(head->path, k.registered);
      EXPECT_EQ(head->next, nullptr);
      EXPECT_TRUE(errs.empty());
      EXPECT_EQ(family("IPAGothic"), "IPAGothic");
    } else {
      EXPECT_EQ(head, nullptr);
      ASSERT_EQ(errs.size(), 1u);
      EXPECT_EQ(errs[0], "load_font: ファイル[ipag.ttf]が存在しません");
      EXPECT_EQ(family("IPAGothic"), "");
    }
  }
}

}  // namespace
}  // namespace runtest

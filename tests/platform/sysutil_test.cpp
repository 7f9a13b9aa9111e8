/*
 * Checks the platform layer's system helpers, from memory and folders to window placement, the IME
 * and the wallpaper, by their results and side effects. Fatal paths become testable because
 * process exit throws ProcessExit: a test catches the exit code, then reads the box log to see
 * what was shown. The exit function, the new handler, PATH and the current folder belong to the
 * whole process, so tests that change them set them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/ime.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "support/test_support.h"

using testing_support::TempDir;

// Only the low eight bits count: 0x181 is judged as 0x81 and is a lead byte, 0x7A0 as 0xA0 and is
// not. -127 is what byte 0x81 becomes in a signed char.
TEST(SysUtil, LeadBytes) {
  struct {
    int byte, lead;
  } cases[] = {{0x80, 0}, {0xA0, 0}, {0x81, 1},  {0x9F, 1},  {0xE0, 1}, {0xFC, 1},
               {0xFD, 0}, {0x41, 0}, {0x181, 1}, {0x7A0, 0}, {-127, 1}};
  for (auto c : cases) EXPECT_EQ(sjis_is_lead_byte(c.byte), c.lead) << std::hex << c.byte;
}

TEST(SysUtil, AllocGivesSlackBehindTheBlock) {
  auto* p = static_cast<unsigned char*>(mem_alloc(0));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 32);  // all 32 bytes usable (ASan checks it)
  p = static_cast<unsigned char*>(mem_realloc(p, 100));
  ASSERT_NE(p, nullptr);
  // Index 31 is the last slack byte of the old block, so the resize has to carry over the slack
  // too, not just the requested size, which was 0.
  EXPECT_EQ(p[31], 0x5A);
  // The resize adds the slack again: 100 + 32 = 132 bytes may be written.
  std::memset(p, 0, 132);
  mem_free(p);
}

TEST(SysUtil, OutOfMemoryShowsTheBoxAndEnds) {
  testing_support::catch_process_exit();
  host::take_box_log();
  try {
    mem_alloc(-1);
    FAIL() << "no exit";
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  auto log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], std::string("malloc|") + "メモリ容量が不足しています。処理を中断します。");
  // The resize names itself, and the block it could not grow is still the caller's.
  void* block = mem_alloc(8);
  try {
    mem_realloc(block, -5);
    FAIL() << "no exit";
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], std::string("realloc|") + "メモリ容量が不足しています。処理を中断します。");
  EXPECT_EQ(host::last_box_style(), static_cast<unsigned>(MB_OK | MB_ICONERROR));
  mem_free(block);
  host::set_exit_function(nullptr);
}

// A failed operator new gives the same box, named "new", and ends the process.
TEST(SysUtil, FailedNewShowsTheOutOfMemoryBoxAndEnds) {
  testing_support::catch_process_exit();
  host::take_box_log();
  mem_install_new_handler();
  // Takes the allocation as a callable so each way of failing meets the same checks. Reading the
  // log also empties it, so the next call can expect exactly one box again.
  auto expect_box_and_exit = [](auto&& allocate) {
    try {
      allocate();
      FAIL() << "no exit";
    } catch (const testing_support::ProcessExit& e) {
      EXPECT_EQ(e.code, -1);
    }
    auto log = host::take_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], std::string("new|") + "メモリ容量が不足しています。処理を中断します。");
  };
  expect_box_and_exit([] { std::get_new_handler()(); });
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators report a huge request themselves instead of failing it.
  expect_box_and_exit([] {
    std::vector<char> v;
    // 2^62 is within what a vector of char may hold, so this fails in operator new and not as a
    // length_error. The handler must leave by throwing, since operator new retries whenever it
    // returns.
    v.resize(size_t{1} << 62);
  });
#endif
  std::set_new_handler(nullptr);
  host::set_exit_function(nullptr);
}

TEST(SysUtil, CreatePathMakesEveryFolderAndKeepsTheCurrentFolder) {
  TempDir dir;
  std::string before = host::current_directory();
  std::string path = dir.path() + "\\a\\b\\c\\";
  EXPECT_EQ(dir_create_path(path.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b/c"));
  EXPECT_EQ(host::current_directory(), before);
  EXPECT_EQ(dir_create_path(path.c_str()), 0);  // existing folders are fine
  EXPECT_EQ(dir_create_path(""), 1);
  dir.write("file", "x");
  EXPECT_EQ(dir_create_path((dir.path() + "/file/sub").c_str()), 1);
}

TEST(SysUtil, CentringClampsToTheScreen) {
  int sw = 0, sh = 0;
  host::desktop_size(&sw, &sh);
  win_rect other{100, 100, 300, 200};
  win_rect w{0, 0, 100, 50};
  win_center_on(&w, &other);
  EXPECT_EQ(w.left, 150);
  EXPECT_EQ(w.top, 125);
  win_rect big{0, 0, 400, 400};
  win_rect corner{-50, -50, 10, 10};
  // Centred on (-20, -20), a 400 wide rectangle would start at -220, so left and top are clamped
  // to 0.
  win_center_on(&big, &corner);
  EXPECT_EQ(big.left, 0);
  EXPECT_EQ(big.top, 0);
  win_rect edge{sw - 10, sh - 10, sw + 10, sh + 10};
  win_rect w2{0, 0, 100, 100};
  win_center_on(&w2, &edge);
  EXPECT_EQ(w2.right, sw);
  EXPECT_EQ(w2.bottom, sh);
  // Over the desktop, and on the screen without clamping: a window larger than the screen
  // starts above and left of it.
  win_rect d{5, 5, 105, 55};
  win_center_on(&d, nullptr);
  EXPECT_EQ(d.left, (sw - 100) / 2);
  EXPECT_EQ(d.top, (sh - 50) / 2);
  win_rect huge{0, 0, sw + 40, sh + 21};
  win_center_on_screen(&huge);
  EXPECT_EQ(huge.left, -20);
  // Integer division rounds toward zero, so the top is -10 and not -11.
  EXPECT_EQ(huge.top, -21 / 2);
  EXPECT_EQ(huge.right - huge.left, sw + 40);
}

TEST(SysUtil, SpecialFoldersAndCounts) {
  char buf[260];
  EXPECT_EQ(shell_get_special_folder(nullptr, CSIDL_PERSONAL, buf), 1);
  EXPECT_GT(std::strlen(buf), 0u);
  // Here 1 means success and 0 failure, the reverse of dir_create_path. A failed lookup also
  // empties the buffer, so the path from the call before does not linger.
  EXPECT_EQ(shell_get_special_folder(nullptr, 0x7777, buf), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_GE(cpu_count(), 1);
  EXPECT_EQ(os_is_nt(), 1);
}

TEST(SysUtil, ImeFilterClaimsStatusWindowNotices) {
  EXPECT_EQ(win_ime_filter_hook(nullptr, WM_IME_NOTIFY, 1, 0), 1);
  EXPECT_EQ(win_ime_filter_hook(nullptr, WM_IME_NOTIFY, 2, 0), 1);
  EXPECT_EQ(win_ime_filter_hook(nullptr, WM_IME_NOTIFY, 3, 0), 0);
  EXPECT_EQ(win_ime_filter_hook(nullptr, WM_KEYDOWN, 1, 0), 0);
}

TEST(SysUtil, ImeSwitchAddsAndRemovesTheFilter) {
  win_ime_disable();
  EXPECT_FALSE(host::text_input_on());
  // The add serves as a probe: a refused duplicate shows the filter is in. The remove below
  // likewise returns 1 because nothing is left to take out.
  EXPECT_EQ(win_hook_add(win_ime_filter_hook), 1);  // already in the table
  win_ime_enable();
  EXPECT_TRUE(host::text_input_on());
  EXPECT_EQ(win_hook_remove(win_ime_filter_hook), 1);  // gone
}

TEST(SysUtil, CreatePathRelativeToTheCurrentFolderLeavesItThere) {
  TempDir dir;
  std::filesystem::path before = std::filesystem::current_path();
  // The current folder is process-wide, so results are collected first and checked only after it
  // has been set back.
  std::filesystem::current_path(dir.path());
  // Relative, "\" separated, mixed with an existing folder in another case.
  std::filesystem::create_directory(dir.path() + "/Save");
  // Has to find the existing Save folder despite the different case and build below it, not create
  // a second folder beside it.
  int r1 = dir_create_path("save\\slot\\01");
  int r2 = dir_create_path("new/deep/er\\");
  std::string during = host::current_directory();
  std::filesystem::current_path(before);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(during, std::filesystem::canonical(dir.path()).string());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/Save/slot/01"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/new/deep/er"));
}

// A stand-in for the desktop's settings tool: records its arguments, answers as told.
class Wallpaper : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    // The script logs one line per call with a bar after each argument, so an argument split at a
    // space would show up as two. Exit codes come from URI_RC and OPT_RC, 0 when unset; the dark
    // variant always fails.
    std::string tool =
        bin_.write("gsettings",
                   "#!/bin/sh\n"
                   "printf '%s|' \"$@\" >> \"$WALLPAPER_LOG\"; echo >> \"$WALLPAPER_LOG\"\n"
                   "case \"$3\" in\n"
                   "  picture-uri) exit ${URI_RC:-0} ;;\n"
                   "  picture-uri-dark) exit 1 ;;\n"
                   "  picture-options) exit ${OPT_RC:-0} ;;\n"
                   "esac\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    log_ = pics_.path() + "/log";
    setenv("WALLPAPER_LOG", log_.c_str(), 1);
    setenv("PATH", (bin_.path() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("WALLPAPER_LOG");
    unsetenv("URI_RC");
    unsetenv("OPT_RC");
    engine_test_reset();
  }
  std::string log() {
    std::vector<uint8_t> data;
    host::read_file(log_, &data);
    std::filesystem::remove(log_);
    return std::string(data.begin(), data.end());
  }
  TempDir bin_, pics_;
  std::string old_path_, log_;
};

TEST_F(Wallpaper, PictureAndStyleGoToTheDesktopAsOneArgumentEach) {
  pics_.write("My Pics/Wall#1.png", "png");
  // Backslashes and wrong case must be resolved to the file's real name first. In the URI the
  // space becomes %20 and # becomes %23, since a bare # would start a fragment.
  std::string base = pics_.path() + "\\my pics\\WALL#1.PNG";
  std::string uri = "file://" + pics_.path() + "/My%20Pics/Wall%231.png";
  struct Case {
    int style;
    const char* option;
  } cases[] = {{0, "centered"}, {1, "wallpaper"}, {2, "stretched"}};
  for (const Case& c : cases) {
    // The result is 0 although the script refuses picture-uri-dark, so a failure of that key is
    // tolerated.
    EXPECT_EQ(win_set_wallpaper(base.c_str(), c.style), 0);
    std::string prefix = "set|org.gnome.desktop.background|";
    EXPECT_EQ(log(), prefix + "picture-uri|" + uri + "|\n" + prefix + "picture-uri-dark|" + uri +
                         "|\n" + prefix + "picture-options|" + c.option + "|\n");
  }
}

TEST_F(Wallpaper, RefusalsAndAMissingToolHaveTheirOwnResults) {
  pics_.write("w.png", "png");
  std::string pic = pics_.path() + "/w.png";
  setenv("URI_RC", "1", 1);
  // The result tells the stages apart: 4 when the picture is refused, 2 when the style is, 3 when
  // the tool cannot be found.
  EXPECT_EQ(win_set_wallpaper(pic.c_str(), 0), 4);
  EXPECT_EQ(log().find("picture-options"), std::string::npos);  // nothing more after a refusal
  setenv("URI_RC", "0", 1);
  setenv("OPT_RC", "1", 1);
  EXPECT_EQ(win_set_wallpaper(pic.c_str(), 0), 2);
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(win_set_wallpaper(pic.c_str(), 0), 3);
}

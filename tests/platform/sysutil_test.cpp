#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/msgbox.h"
#include "host/system.h"
#include "host/ime.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "support/test_support.h"

using testing_support::TempDir;

TEST(SysUtil, LeadBytes) {
  struct {
    int byte, lead;
  } cases[] = {{0x80, 0}, {0xA0, 0}, {0x81, 1}, {0x9F, 1}, {0xE0, 1}, {0xFC, 1},
               {0xFD, 0}, {0x41, 0}, {0x181, 1}, {0x7A0, 0}, {-127, 1}};
  for (auto c : cases) EXPECT_EQ(sjis_is_lead_byte(c.byte), c.lead) << std::hex << c.byte;
}

TEST(SysUtil, AllocGivesSlackBehindTheBlock) {
  auto* p = static_cast<unsigned char*>(mem_alloc(0));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 32);  // all 32 bytes usable (ASan checks it)
  p = static_cast<unsigned char*>(mem_realloc(p, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[31], 0x5A);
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
  win_center_on(&big, &corner);
  EXPECT_EQ(big.left, 0);
  EXPECT_EQ(big.top, 0);
  win_rect edge{sw - 10, sh - 10, sw + 10, sh + 10};
  win_rect w2{0, 0, 100, 100};
  win_center_on(&w2, &edge);
  EXPECT_EQ(w2.right, sw);
  EXPECT_EQ(w2.bottom, sh);
}

TEST(SysUtil, SpecialFoldersAndCounts) {
  char buf[260];
  EXPECT_EQ(shell_get_special_folder(nullptr, CSIDL_PERSONAL, buf), 1);
  EXPECT_GT(std::strlen(buf), 0u);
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
  EXPECT_EQ(win_hook_add(win_ime_filter_hook), 1);  // already in the table
  win_ime_enable();
  EXPECT_TRUE(host::text_input_on());
  EXPECT_EQ(win_hook_remove(win_ime_filter_hook), 1);  // gone
}

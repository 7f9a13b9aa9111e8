// The window stays alive during a folder scan: handlers run from the scan's message pump and may
// look files up themselves, the lock admitting its owner again.
#include "fixtures/arc_build.h"
#include "platform/sources.h"
#include "platform/window_fixture.h"

namespace {

std::vector<int64_t> g_sizes;

int lookup_hook(HWND, uint32_t msg, WPARAM, LPARAM) {
  if (msg != WM_USER + 7) return 0;
  g_sizes.push_back(src_file_size("bgm.ogg"));
  g_sizes.push_back(src_exists("dev1.png"));
  return 1;
}

class SourcesPump : public WindowLayer {
 protected:
  void SetUp() override {
    WindowLayer::SetUp();
    g_sizes.clear();
  }
  testing_support::TempDir dir;
};

TEST_F(SourcesPump, HandlersLookFilesUpDuringAScan) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(arc_build_bytes({{"bgm.ogg", {'m', 'u', 's'}}}, 3, arc_damage::none, &bytes, &error));
  dir.write("snd.arc", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(src_register((dir.path() + "/snd").c_str(), 1), 2);
  dir.write("dev/dev1.png", "1");
  dir.write("dev/dev2.png", "2");
  ASSERT_EQ(win_hook_add(lookup_hook), 0);
  host::post_message(w, WM_USER + 7, 0, 0);
  ASSERT_EQ(src_register((dir.path() + "/dev").c_str(), 0), 0);
  // The handler ran inside the scan: the archive answered; the folder being scanned is not listed yet.
  EXPECT_EQ(g_sizes, (std::vector<int64_t>{3, 0}));
  EXPECT_EQ(src_exists("dev1.png"), 1);
}

}  // namespace

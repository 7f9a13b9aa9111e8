// The window stays alive during a folder scan: handlers run from the scan's message pump and may
// look files up themselves. The scan runs without the sources' lock, so what the pump serves
// (other threads' work, a quit) never runs under it, and the index appears whole at the end.
#include <atomic>
#include <thread>

#include "fixtures/arc_build.h"
#include "platform/lock_probe.h"
#include "platform/msgbox.h"
#include "platform/sources.h"
#include "platform/sources_testing.h"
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
  void TearDown() override {
    host::reset_exit_handlers();
    WindowLayer::TearDown();
  }
  std::string p(const std::string& rel) const { return dir.path() + "/" + rel; }
  testing_support::TempDir dir;
};

TEST_F(SourcesPump, HandlersLookFilesUpDuringAScan) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(arc_build_bytes({{"bgm.ogg", {'m', 'u', 's'}}}, 3, arc_damage::none, &bytes, &error));
  dir.write("snd.arc", std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(src_register(p("snd").c_str(), 1), 2);
  dir.write("dev/dev1.png", "1");
  dir.write("dev/dev2.png", "2");
  ASSERT_EQ(win_hook_add(lookup_hook), 0);
  host::post_message(w, WM_USER + 7, 0, 0);
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  // The handler ran inside the scan: the archive answered; the folder being scanned is not listed
  // yet.
  EXPECT_EQ(g_sizes, (std::vector<int64_t>{3, 0}));
  EXPECT_EQ(src_exists("dev1.png"), 1);
}

// A handler that keeps the scan's first pump going (it posts itself again) until the exit comes,
// or posts a quit once; bounded, so a test that never sees its exit ends.
std::atomic<int> g_spins{0};
bool g_post_quit = false;
int keep_pumping_hook(HWND w, uint32_t msg, WPARAM, LPARAM) {
  if (msg != WM_USER + 8) return 0;
  if (g_post_quit) {
    host::post_quit_message(3);
  } else if (++g_spins < 5000) {
    host::post_message(w, WM_USER + 8, 0, 0);
    host::sleep_ms(1);
  }
  return 1;
}

TEST_F(SourcesPump, ExitsTakenInsideAScanFindTheLockFree) {
  for (int i = 0; i < 50; ++i) dir.write("dev/f" + std::to_string(i) + ".png", "x");
  ASSERT_EQ(win_hook_add(keep_pumping_hook), 0);
  struct Case {
    const char* what;
    bool quit;
    int code;
  } cases[] = {{"a worker's Cancel", false, -1}, {"a quit", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_lock_free_at_exit = -1;
    g_spins = 0;
    g_post_quit = c.quit;
    host::reset_exit_handlers();
    host::add_exit_handler(probe_lock_from_another_thread);
    host::set_box_answers({IDCANCEL});
    std::thread worker;
    if (!c.quit) worker = std::thread([] { win_error_box_retry("stream: %s", "bgm01.ogg"); });
    host::post_message(w, WM_USER + 8, 0, 0);
    int code = 0;
    try {
      src_register(p("dev").c_str(), 0);
      ADD_FAILURE() << "the scan ended without the exit";
    } catch (const testing_support::ProcessExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(g_lock_free_at_exit.load(), 1);
    // The scan that the exit ended published nothing.
    EXPECT_EQ(src_count(), 0);
    if (worker.joinable()) {
      win_box_release_waiting_threads();
      worker.join();
    }
    host::clear_message_queue();
  }
}

std::vector<std::string> g_seen_during_rescan;
std::atomic<int> g_stream_lookups{0};
int g_scans_the_stream_got_through = 0;
int rescan_hook(HWND, uint32_t msg, WPARAM, LPARAM) {
  if (msg != WM_USER + 9) return 0;
  for (const char* name : {"f0.png", "f9.png", "f19.png", "new.png"})
    if (src_exists(name)) g_seen_during_rescan.push_back(name);
  // The other thread's lookups go on while this scan runs (for at most five seconds here).
  int before = g_stream_lookups.load();
  for (int i = 0; i < 5000 && g_stream_lookups.load() < before + 2; ++i) host::sleep_ms(1);
  if (g_stream_lookups.load() >= before + 2) ++g_scans_the_stream_got_through;
  return 1;
}

TEST_F(SourcesPump, ARescanKeepsTheOldIndexUntilTheNewOneIsWhole) {
  for (int i = 0; i < 20; ++i) dir.write("dev/f" + std::to_string(i) + ".png", "x");
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  dir.write("dev/new.png", "n");
  g_seen_during_rescan.clear();
  g_stream_lookups = 0;
  g_scans_the_stream_got_through = 0;
  ASSERT_EQ(win_hook_add(rescan_hook), 0);
  // A second thread looks an old file up the whole time.
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::thread stream([&] {
    while (!done.load()) {
      if (src_exists("f19.png") != 1) ++misses;
      ++g_stream_lookups;
    }
  });
  for (int round = 0; round < 5; ++round) {
    host::post_message(w, WM_USER + 9, 0, 0);
    ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  }
  done = true;
  stream.join();
  EXPECT_EQ(g_scans_the_stream_got_through, 5);
  EXPECT_EQ(misses.load(), 0);
  // The handler inside the first rescan saw the whole old index, without the new file.
  ASSERT_GE(g_seen_during_rescan.size(), 3u);
  EXPECT_EQ(
      std::vector<std::string>(g_seen_during_rescan.begin(), g_seen_during_rescan.begin() + 3),
      (std::vector<std::string>{"f0.png", "f9.png", "f19.png"}));
  EXPECT_EQ(src_exists("new.png"), 1);
}

std::atomic<bool> g_job_ran{false};
void note_job(void*) { g_job_ran = true; }

TEST_F(SourcesPump, NoQueuedJobOrQuitIsServedWhileTheLockIsHeld) {
  g_job_ran = false;
  std::thread([] { host::run_on_main_thread(note_job, nullptr); }).join();
  host::post_quit_message(4);
  src_with_lock_held([] { win_pump_messages(); });
  EXPECT_FALSE(g_job_ran.load());
  // Both wait for the first pump after the lock is let go.
  int code = 0;
  try {
    win_pump_messages();
  } catch (const testing_support::ProcessExit& e) {
    code = e.code;
  }
  EXPECT_TRUE(g_job_ran.load());
  EXPECT_EQ(code, 4);
}

}  // namespace

// Boxes asked for on other threads while the main thread runs the engine. Each test runs the
// threads at once, so ThreadSanitizer sees every access of both sides.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/headless/msgbox_testing.h"
#include "host/headless/window_testing.h"
#include "platform/msgbox.h"
#include "platform/window_fixture.h"

namespace {

class BoxThreads : public WindowLayer {
 protected:
  // Pumps on the main thread, calling `between` each round, until every worker has ended (at
  // most a minute, so a box that never ends fails the test instead of hanging it).
  void pump_until(std::atomic<int>& running, const std::function<void()>& between = nullptr) {
    const uint32_t start = host::clock_ms();
    while (running.load() > 0 && host::clock_ms() - start < 60000) {
      win_pump_messages();
      if (between) between();
      std::this_thread::yield();
    }
    EXPECT_EQ(running.load(), 0) << "a worker's box never ended";
  }
};

TEST_F(BoxThreads, TwoWorkersShowingBoxesEachGetAWholeTitle) {
  const std::string first = "一番目のタイトル";
  const std::string second = "second title, longer than the first one";
  std::atomic<int> running{2};
  auto shower = [&] {
    for (int i = 0; i < 40; ++i) win_message_box("box %d", i);
    --running;
  };
  std::thread a(shower), b(shower);
  int round = 0;
  pump_until(running,
             [&] { host::set_window_title(w, (++round % 2) ? first.c_str() : second.c_str()); });
  a.join();
  b.join();
  std::vector<std::string> log = host::take_box_log();
  ASSERT_EQ(log.size(), 80u);
  for (const std::string& entry : log) {
    std::string caption = entry.substr(0, entry.find('|'));
    EXPECT_TRUE(caption == first || caption == second || caption == "Game") << caption;
  }
}

TEST_F(BoxThreads, AWorkerBoxReadsTheMainWindowWhileTheFrontEndSetsIt) {
  std::atomic<int> running{1};
  std::thread worker([&] {
    for (int i = 0; i < 40; ++i) win_warning_box("warning %d", i);
    --running;
  });
  pump_until(running, [&] { win_main_set(w); });
  worker.join();
  EXPECT_EQ(host::take_box_log().size(), 40u);
}

std::atomic<int> g_hook_on_main{0};
std::atomic<int> g_hook_elsewhere{0};
void record_modal_hook() { (host::is_main_thread() ? g_hook_on_main : g_hook_elsewhere)++; }

TEST_F(BoxThreads, AWorkerBoxRunsTheBeforeModalHookAndTheRaiseOnTheMainThread) {
  g_hook_on_main = 0;
  g_hook_elsewhere = 0;
  win_modal_hook_set(record_modal_hook);
  host::set_box_answers({IDOK, IDRETRY});
  std::atomic<int> running{1};
  std::atomic<int> retry{0};
  std::thread worker([&] {
    win_error_box("error on a worker");
    retry = win_error_box_retry("retry on a worker");
    win_message_box("a message runs no hook");
    --running;
  });
  pump_until(running);
  worker.join();
  EXPECT_EQ(retry.load(), IDRETRY);
  EXPECT_EQ(g_hook_on_main.load(), 2);
  EXPECT_EQ(g_hook_elsewhere.load(), 0);
  // Each box brought the window to the front, from the main thread.
  EXPECT_EQ(host::headless_window_state().raises, 3);
  EXPECT_EQ(host::take_box_log().size(), 3u);
}

}  // namespace

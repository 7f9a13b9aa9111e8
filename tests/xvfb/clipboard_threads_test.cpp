// The window layer's clipboard helpers on the real desktop while another thread uses them too:
// a thread that holds the helpers' lock waits for the main thread to reach the clipboard, so the
// main thread must keep serving it while it waits for the lock itself.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "host/desktop.h"
#include "host/window.h"
#include "platform/window.h"

namespace {

// Ends the program if the body has not finished in time: a deadlock must fail, not hang.
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(m_);
      if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "deadlock: the clipboard helpers never finished\n");
        std::_Exit(3);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(SdlClipboard, MainAndStreamThreadShareTheHelpersWithoutDeadlock) {
  host::init_backend();
  ASSERT_STREQ(host::backend_name(), "sdl");
  Watchdog dog(20);
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) win_clipboard_add("stream;");
    worker_done = true;
  });
  int rounds = 0;
  while (!worker_done) {
    win_clipboard_set("main;");
    win_clipboard_add("box");
    MSG m;
    host::peek_message(&m, false);
    ++rounds;
  }
  worker.join();
  EXPECT_GT(rounds, 0);
  // Alone again, the append protocol still holds on the desktop's clipboard.
  win_clipboard_set("first;");
  win_clipboard_add("second");
  std::string text;
  ASSERT_TRUE(host::clipboard_get_text(&text));
  EXPECT_EQ(text, "first;second");
}

}  // namespace

// An exit handler for tests: it asks another thread to take the data sources' lock, as the sound
// streams' handler will, and records whether that thread got it within two seconds.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "host/system.h"
#include "platform/sources.h"

// -1 before the handler ran, then 1 when the lock was free, 0 when another thread held it.
inline std::atomic<int> g_lock_free_at_exit{-1};

inline void probe_lock_from_another_thread() {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t([done] {
    src_count();
    *done = true;
  });
  for (int i = 0; i < 2000 && !*done; ++i) host::sleep_ms(1);
  g_lock_free_at_exit = *done ? 1 : 0;
  // A thread still waiting for the lock gets it once the exit unwinds; it must not be joined here.
  if (*done) {
    t.join();
  } else {
    t.detach();
  }
}

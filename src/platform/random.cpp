#include "platform/random.h"

#include <atomic>

#include "platform/reset_parts.h"

namespace {
// The runtime starts as if seeded with 1. Only the main thread draws, but the state is atomic
// so a draw from elsewhere is never a data race.
std::atomic<uint32_t> g_state{1};
}  // namespace

void platform_detail::random_reset() { g_state.store(1, std::memory_order_relaxed); }

void rand_seed(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

int rand_next() {
  uint32_t next = g_state.load(std::memory_order_relaxed) * 214013u + 2531011u;
  g_state.store(next, std::memory_order_relaxed);
  return static_cast<int>((next >> 16) & 0x7FFF);
}

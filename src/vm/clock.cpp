#include "vm/clock.h"
#include "vm/reset_parts.h"

#include <cmath>

#include "host/system.h"

namespace {

struct script_clock {
  int32_t now = 0;
  int32_t offset = 0;
  uint32_t origin = 0;  // timer value at which a scale was set; 0 unscaled
  double scale = 1.0;
  bool frozen = false;
  uint32_t frozen_since = 0;  // timer value at which the freeze began
};

script_clock g_clock;

constexpr int32_t kStaleAhead = 43200000;  // 12 hours

int32_t formula(uint32_t t) {
  if (g_clock.origin == 0) return static_cast<int32_t>(t + static_cast<uint32_t>(g_clock.offset));
  double scaled = std::trunc(static_cast<double>(t - g_clock.origin) * g_clock.scale);
  // A huge or odd scale wraps like 32-bit arithmetic instead of overflowing.
  if (!std::isfinite(scaled)) scaled = 0.0;
  scaled = std::fmod(scaled, 4294967296.0);
  uint32_t part = static_cast<uint32_t>(static_cast<int64_t>(scaled));
  return static_cast<int32_t>(g_clock.origin + part + static_cast<uint32_t>(g_clock.offset));
}

// The freeze is timed against real time from its start, so an offset or a scale on the script
// clock can neither end it at once nor keep it going.
bool freeze_expired(uint32_t t) { return t - g_clock.frozen_since > 500; }

}  // namespace

int32_t vm_time_now() { return g_clock.now; }

int32_t vm_time_live() { return formula(host::clock_ms()); }

void vm_clock_tick() {
  uint32_t t = host::clock_ms();
  if (g_clock.frozen) {
    if (freeze_expired(t)) g_clock.frozen = false;
    return;
  }
  g_clock.now = formula(t);
}

bool vm_clock_frozen() { return g_clock.frozen; }

void vm_clock_freeze() {
  if (!g_clock.frozen) g_clock.frozen_since = host::clock_ms();
  g_clock.frozen = true;
}

void vm_clock_thaw() { g_clock.frozen = false; }

void vm_clock_scale_set(float scale) {
  uint32_t t = host::clock_ms();
  if (scale != 1.0f) {
    // From one scale to another the clock continues from the current value instead of jumping.
    if (g_clock.origin != 0)
      g_clock.offset = static_cast<int32_t>(static_cast<uint32_t>(g_clock.now) - t);
    g_clock.origin = t == 0 ? 1 : t;
  } else {
    g_clock.offset = static_cast<int32_t>(static_cast<uint32_t>(g_clock.now) - t);
    g_clock.origin = 0;
  }
  g_clock.scale = scale;
}

void vm_clock_lag_drop() {
  uint32_t t = host::clock_ms();
  if (g_clock.frozen && freeze_expired(t)) g_clock.frozen = false;
  int32_t d =
      static_cast<int32_t>(static_cast<uint32_t>(formula(t)) - static_cast<uint32_t>(g_clock.now));
  if (d < 0) d = 0;
  if (d > 1000) d = 1000;
  g_clock.offset =
      static_cast<int32_t>(static_cast<uint32_t>(g_clock.offset) - static_cast<uint32_t>(d));
}

bool vm_time_reached(int32_t deadline) {
  int32_t ahead =
      static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(g_clock.now));
  return ahead <= 0 || ahead > kStaleAhead;
}

int32_t vm_deadline_at(int32_t when) {
  if (when == 0) return 1;
  if (when == -1) return -2;
  return when;
}

void vm_detail::clock_reset() {
  g_clock = script_clock{};
  g_clock.now = static_cast<int32_t>(host::clock_ms());
}

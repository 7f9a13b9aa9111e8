#include "vm/clock.h"

#include <cmath>

#include "host/system.h"

namespace {

int32_t g_now = 0;
int32_t g_offset = 0;
uint32_t g_origin = 0;  // timer value at which a scale was set; 0 unscaled
double g_scale = 1.0;
bool g_frozen = false;
uint32_t g_frozen_since = 0;  // timer value at which the freeze began

constexpr int32_t kStaleAhead = 43200000;  // 12 hours

int32_t formula(uint32_t t) {
  if (g_origin == 0) return static_cast<int32_t>(t + static_cast<uint32_t>(g_offset));
  double scaled = std::trunc(static_cast<double>(t - g_origin) * g_scale);
  // A huge or odd scale wraps like 32-bit arithmetic instead of overflowing.
  if (!std::isfinite(scaled)) scaled = 0.0;
  scaled = std::fmod(scaled, 4294967296.0);
  uint32_t part = static_cast<uint32_t>(static_cast<int64_t>(scaled));
  return static_cast<int32_t>(g_origin + part + static_cast<uint32_t>(g_offset));
}

// The freeze is timed against real time from its start, so an offset or a scale on the script
// clock can neither end it at once nor keep it going.
bool freeze_expired(uint32_t t) { return t - g_frozen_since > 500; }

}  // namespace

int32_t vm_time_now() { return g_now; }

int32_t vm_time_live() { return formula(host::clock_ms()); }

void vm_clock_tick() {
  uint32_t t = host::clock_ms();
  if (g_frozen) {
    if (freeze_expired(t)) g_frozen = false;
    return;
  }
  g_now = formula(t);
}

bool vm_clock_frozen() { return g_frozen; }

void vm_clock_freeze() {
  if (!g_frozen) g_frozen_since = host::clock_ms();
  g_frozen = true;
}

void vm_clock_thaw() { g_frozen = false; }

void vm_clock_scale_set(float scale) {
  uint32_t t = host::clock_ms();
  if (scale != 1.0f) {
    // From one scale to another the clock continues from the current value instead of jumping.
    if (g_origin != 0) g_offset = static_cast<int32_t>(static_cast<uint32_t>(g_now) - t);
    g_origin = t == 0 ? 1 : t;
  } else {
    g_offset = static_cast<int32_t>(static_cast<uint32_t>(g_now) - t);
    g_origin = 0;
  }
  g_scale = scale;
}

void vm_clock_lag_drop() {
  uint32_t t = host::clock_ms();
  if (g_frozen && freeze_expired(t)) g_frozen = false;
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(formula(t)) - static_cast<uint32_t>(g_now));
  if (d < 0) d = 0;
  if (d > 1000) d = 1000;
  g_offset = static_cast<int32_t>(static_cast<uint32_t>(g_offset) - static_cast<uint32_t>(d));
}

bool vm_time_reached(int32_t deadline) {
  int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(deadline) - static_cast<uint32_t>(g_now));
  return ahead <= 0 || ahead > kStaleAhead;
}

int32_t vm_deadline_at(int32_t when) {
  if (when == 0) return 1;
  if (when == -1) return -2;
  return when;
}

void vm_clock_reset() {
  g_offset = 0;
  g_origin = 0;
  g_scale = 1.0;
  g_frozen = false;
  g_frozen_since = 0;
  g_now = static_cast<int32_t>(host::clock_ms());
}

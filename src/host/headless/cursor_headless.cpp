// Headless pointer and pads: plain records the tests set and inspect.
#include <array>

#include "host/cursor_backend.h"

struct host_cursor {
  int id;
};

namespace host {
namespace {

FakeCursor g_cursor;
host_cursor g_blank{1};
host_cursor g_arrow{2};

struct FakePad {
  bool present = false;
  JoyReading reading;
  int reads = 0;
};
std::array<FakePad, 2> g_pads;

}  // namespace

FakeCursor& cursor_fake() { return g_cursor; }
void cursor_fake_reset() { g_cursor = FakeCursor{}; }

void joystick_fake_set(int pad, bool present, uint32_t x, uint32_t y, uint32_t buttons) {
  if (pad < 0 || pad >= static_cast<int>(g_pads.size())) return;
  g_pads[pad].present = present;
  g_pads[pad].reading = JoyReading{x, y, buttons};
}
int joystick_fake_reads(int pad) {
  if (pad < 0 || pad >= static_cast<int>(g_pads.size())) return 0;
  return g_pads[pad].reads;
}
void joystick_fake_reset() { g_pads = {}; }

namespace fake_impl {

void cursor_capture(HWND) { g_cursor.captured = true; }
void cursor_release_capture() { g_cursor.captured = false; }
bool cursor_is_captured() { return g_cursor.captured; }
void cursor_clip_client(HWND, int left, int top, int right, int bottom) {
  g_cursor.clipped = true;
  g_cursor.clip_left = left;
  g_cursor.clip_top = top;
  g_cursor.clip_right = right;
  g_cursor.clip_bottom = bottom;
}
void cursor_clip_release() { g_cursor.clipped = false; }
bool cursor_is_clipped() { return g_cursor.clipped; }
void cursor_pos_client(HWND, int* x, int* y) {
  *x = g_cursor.x;
  *y = g_cursor.y;
}
void cursor_warp_client(HWND, int x, int y) {
  g_cursor.x = x;
  g_cursor.y = y;
  ++g_cursor.warps;
}
void cursor_track_leave(HWND) { ++g_cursor.leave_requests; }
HCURSOR cursor_blank() { return &g_blank; }
HCURSOR cursor_arrow() { return &g_arrow; }
HCURSOR cursor_current() { return g_cursor.shape != nullptr ? g_cursor.shape : &g_arrow; }
HCURSOR cursor_set(HCURSOR c) {
  HCURSOR before = cursor_current();
  g_cursor.shape = c;
  return before;
}

bool joystick_read(int pad, JoyReading* out) {
  if (pad < 0 || pad >= static_cast<int>(g_pads.size())) return false;
  ++g_pads[pad].reads;
  if (!g_pads[pad].present) return false;
  *out = g_pads[pad].reading;
  return true;
}
void joystick_shutdown() {}

}  // namespace fake_impl
}  // namespace host

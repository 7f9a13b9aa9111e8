// Headless pointer and pads: plain records the tests set and inspect.
#include <array>

#include "host/headless/backend_headless.h"
#include "host/headless/cursor_testing.h"
#include "host/headless/joystick_testing.h"

struct host_cursor {
  int id;
};

namespace host {
namespace {

// The addresses of these two objects are the handles; both have static storage, so a handle stays
// valid for the whole run.
host_cursor g_blank{1};
host_cursor g_arrow{2};

class HeadlessCursor : public CursorBackend {
 public:
  void capture(HWND) override { c_.captured = true; }
  void release_capture() override { c_.captured = false; }
  bool is_captured() override { return c_.captured; }
  void clip_client(HWND, int left, int top, int right, int bottom) override {
    c_.clipped = true;
    c_.clip_left = left;
    c_.clip_top = top;
    c_.clip_right = right;
    c_.clip_bottom = bottom;
  }
  // Leaves the clip rectangle as it was, so a test can still read the last one; clipped alone
  // tells whether it applies.
  void clip_release() override { c_.clipped = false; }
  bool is_clipped() override { return c_.clipped; }
  void pos_client(HWND, int* x, int* y) override {
    *x = c_.x;
    *y = c_.y;
  }
  // Moves the pointer and counts the move, so a test can tell a warp from a position it wrote
  // itself through fake().
  void warp_client(HWND, int x, int y) override {
    c_.x = x;
    c_.y = y;
    ++c_.warps;
  }
  void track_leave(HWND) override { ++c_.leave_requests; }
  HCURSOR blank() override { return &g_blank; }
  HCURSOR arrow() override { return &g_arrow; }
  // A null shape reads as the arrow, so callers get a usable handle even before the first set().
  HCURSOR current() override { return c_.shape != nullptr ? c_.shape : &g_arrow; }
  HCURSOR set(HCURSOR c) override {
    // Read through current() before the overwrite: the first set() after a reset returns the
    // arrow, not null, and passing that back restores the look.
    HCURSOR before = current();
    c_.shape = c;
    return before;
  }
  // Assigns in place, so a reference obtained from cursor_fake() stays valid across resets.
  void reset() override { c_ = FakeCursor{}; }

  FakeCursor& fake() { return c_; }

 private:
  FakeCursor c_;
};

class HeadlessPads : public PadBackend {
 public:
  bool read(int pad, JoyReading* out) override {
    if (pad < 0 || pad >= static_cast<int>(pads_.size())) return false;
    // Counted before the presence test, so polling an absent pad shows up in reads(); on false,
    // out is left untouched.
    ++pads_[pad].reads;
    if (!pads_[pad].present) return false;
    *out = pads_[pad].reading;
    return true;
  }
  void shutdown() override {}
  void reset() override { pads_ = {}; }

  // Leaves the read count alone, so changing a pad's state in mid-test doesn't lose the polls so
  // far.
  void set(int pad, bool present, uint32_t x, uint32_t y, uint32_t buttons) {
    if (pad < 0 || pad >= static_cast<int>(pads_.size())) return;
    pads_[pad].present = present;
    pads_[pad].reading = JoyReading{x, y, buttons};
  }
  int reads(int pad) const {
    if (pad < 0 || pad >= static_cast<int>(pads_.size())) return 0;
    return pads_[pad].reads;
  }

 private:
  struct Pad {
    bool present = false;
    JoyReading reading;
    int reads = 0;
  };
  // Valid pad numbers are 0 and 1; read, set and reads each check the range before indexing.
  std::array<Pad, 2> pads_;
};

HeadlessCursor& cursor() {
  static HeadlessCursor c;
  return c;
}

HeadlessPads& pads() {
  static HeadlessPads p;
  return p;
}

}  // namespace

CursorBackend* headless::cursor_area() { return &cursor(); }
PadBackend* headless::pad_area() { return &pads(); }

FakeCursor& cursor_fake() { return cursor().fake(); }

void joystick_fake_set(int pad, bool present, uint32_t x, uint32_t y, uint32_t buttons) {
  pads().set(pad, present, x, y, buttons);
}
int joystick_fake_reads(int pad) { return pads().reads(pad); }

}  // namespace host

// Tests: the headless pointer, a plain record the tests steer and inspect.
#pragma once

#include "host/cursor.h"

namespace host {

struct FakeCursor {
  int x = 0, y = 0;  // client pixels
  bool captured = false;
  bool clipped = false;
  int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
  int leave_requests = 0;  // cursor_track_leave calls
  int warps = 0;
  HCURSOR shape = nullptr;  // nullptr until something is set: the arrow
};
FakeCursor& cursor_fake();

}  // namespace host

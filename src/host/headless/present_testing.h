// Tests: what the headless backend presented, as a player would have seen the client area.
#pragma once

#include <cstdint>
#include <vector>

#include "host/window.h"

namespace host {

struct PresentedFrame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row; black before the first present
  int presents = 0;              // frames shown since the reset
  RECT last_upload{0, 0, 0, 0};  // what the last present uploaded
};
PresentedFrame headless_presented_frame();
// One pixel of the presented client area (0x00RRGGBB); 0 outside it.
uint32_t headless_presented_pixel(int x, int y);

}  // namespace host

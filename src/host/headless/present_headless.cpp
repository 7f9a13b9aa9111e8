// The headless presentation: the client area's picture kept in memory, uploaded rectangle by
// rectangle exactly as the real backend uploads its texture.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "host/headless/backend_headless.h"
#include "host/headless/present_testing.h"

namespace host {
namespace {

class HeadlessPresent : public PresentBackend {
 public:
  void present(const uint32_t* pixels, int pitch, int w, int h, const RECT& dirty) override {
    std::lock_guard lock(mutex_);
    RECT r = dirty;
    // A new size discards the old picture, so the whole area is copied whatever the dirty
    // rectangle says; otherwise the rest would stay black.
    if (w != frame_.width || h != frame_.height) {
      frame_.width = w;
      frame_.height = h;
      frame_.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
      r = RECT{0, 0, w, h};
    }
    // Clipping to the frame keeps both the reads and the writes below within their rows.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    for (int y = r.top; y < r.bottom; ++y) {
      // The pitch is in bytes, hence the step through a byte pointer. The stored frame has no
      // padding: for width 640, row 2 from column 10 starts at element 1290.
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * pitch);
      // The clamp to 0 matters for a rectangle with right below left, whose negative width would
      // turn into a huge size_t.
      std::memcpy(frame_.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) + r.left,
                  row + r.left, static_cast<size_t>(std::max(0, r.right - r.left)) * 4);
    }
    // Records the rectangle after widening and clipping. A present counts even when that rectangle
    // is empty.
    frame_.last_upload = r;
    ++frame_.presents;
  }
  void reset() override {
    std::lock_guard lock(mutex_);
    frame_ = PresentedFrame{};
  }
  // Returns a copy made under the lock, so later presents don't alter what the test holds.
  PresentedFrame frame() {
    std::lock_guard lock(mutex_);
    return frame_;
  }
  uint32_t pixel(int x, int y) {
    std::lock_guard lock(mutex_);
    // Before the first present the size is 0 by 0, so every position counts as outside.
    if (x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return 0;
    return frame_.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame_.width) +
                         static_cast<size_t>(x)];
  }

 private:
  std::mutex mutex_;
  PresentedFrame frame_;
};

HeadlessPresent& presenter() {
  static HeadlessPresent p;
  return p;
}

}  // namespace

PresentBackend* headless::present_area() { return &presenter(); }

PresentedFrame headless_presented_frame() { return presenter().frame(); }

uint32_t headless_presented_pixel(int x, int y) { return presenter().pixel(x, y); }

}  // namespace host

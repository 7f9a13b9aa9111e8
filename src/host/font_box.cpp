// The box font: every character one box in its cell, the same on every machine.
#include <algorithm>

#include "host/font_engine.h"

namespace host::fonts {
namespace {

class BoxFont : public host_font {
 public:
  // With width 0 a half cell is half the height but at least 1, since height 1 would otherwise
  // give 0.
  explicit BoxFont(const FontRequest& request)
      : height_(request.height),
        half_(request.width > 0 ? request.width : std::max(1, request.height / 2)) {}

  int extent(std::string_view ch) override { return ch.size() > 1 ? 2 * half_ : half_; }

  void draw(const FontCanvas& c, int x, int y, std::string_view ch) override {
    if (draws_nothing(decode_char(ch))) return;
    int cx = extent(ch);
    // The right and bottom edges are exclusive. A 16-pixel cell centred on x = 50 spans 42 to 58,
    // so ink covers 43 to 56. A cell one or two pixels wide leaves right no greater than left and
    // draws nothing.
    int64_t left = int64_t{x} - cx / 2 + 1, right = left + cx - 2;
    int64_t top = int64_t{y} + 1, bottom = top + height_ - 2;
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, c.width);
    bottom = std::min<int64_t>(bottom, c.height);
    for (int64_t py = top; py < bottom; ++py)
      for (int64_t px = left; px < right; ++px) c.bits[py * c.pitch + px] = 0;
  }

  std::string family() const override { return {}; }

 private:
  int height_;
  int half_;
};

}  // namespace

std::unique_ptr<host_font> make_box_font(const FontRequest& request) {
  return std::make_unique<BoxFont>(request);
}

}  // namespace host::fonts

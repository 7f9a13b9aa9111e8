// Tests: the headless backend's fonts. By default every face is the box font (host/fonts.h),
// the same on every machine; a test can instead name font files for FreeType to use, or put in
// a fake font whose extents and ink it defines itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/fonts.h"

namespace host {

// A font the test defines. Both calls get the request the font was made from (clamped).
class FakeFont {
 public:
  virtual ~FakeFont() = default;
  virtual int extent(const FontRequest& request, std::string_view sjis_char) = 0;
  // Inks the character with its advance centred on x and its cell's top at y (font_ink clips).
  virtual void draw(const FontRequest& request, std::string_view sjis_char,
                    const FontCanvas& canvas, int x, int y) = 0;
};

// Sets one canvas pixel to ink (0) when it lies inside the canvas.
inline void font_ink(const FontCanvas& c, int x, int y) {
  if (x >= 0 && y >= 0 && x < c.width && y < c.height)
    c.bits[static_cast<long>(y) * c.pitch + x] = 0;
}

// The fake makes every font from now on (nullptr: back to the files or the box font). The fake
// is the test's and must outlive the fonts made with it.
void fonts_use_fake(FakeFont* fake);
// FreeType on these font files only (native paths), plus the files added for the process.
void fonts_use_files(const std::vector<std::string>& natives);

// Every font made since the last call, as asked for (clamped).
std::vector<FontRequest> take_font_creates();

// One character drawn by a fake font.
struct FontDrawCall {
  FontRequest request;
  std::string ch;  // its Shift-JIS bytes
  int x, y;
  int canvas_width, canvas_height;
};
// Every character drawn by a fake font since the last call.
std::vector<FontDrawCall> take_font_draws();

// The family a font was made from (UTF-8), empty for the box font and fakes.
std::string font_family_of(HFONT f);

}  // namespace host

// What both backends' fonts share (internal to host/): the font object behind HFONT, the
// code page's characters, the FreeType rasteriser over a fontconfig configuration, and the box
// font of last resort.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/fonts.h"

// One font made for a FontRequest. Each backend hands out its own kinds.
struct host_font {
  virtual ~host_font() = default;
  virtual int extent(std::string_view ch) = 0;
  virtual void draw(const host::FontCanvas& canvas, int x, int y, std::string_view ch) = 0;
  // The family that was chosen (UTF-8), empty for the box font.
  virtual std::string family() const = 0;
};

namespace host::fonts {

// The request as fonts are made from it: height 1..FONT_CELL_MAX, width 0..FONT_CELL_MAX.
FontRequest clamp_request(const FontRequest& request);

// The Unicode code point of one character (one or two Shift-JIS bytes), 0 when the code page
// does not map it.
uint32_t decode_char(std::string_view ch);
// Characters that draw no ink whatever the face: unmapped bytes, control characters, blanks.
bool draws_nothing(uint32_t code_point);

// Plain boxes, one cell per character: the font when no font file can be had at all, and the
// headless backend's own when a test names none. A half-width cell is the request's width (half
// the height when it is 0), a two-byte character takes two; the ink is the cell less a one-pixel
// border.
std::unique_ptr<host_font> make_box_font(const FontRequest& request);

// FreeType on the fonts of a fontconfig configuration, matched the way the face names of the
// text calls are: the face against every family name, else a Japanese fallback.
class FreeTypeFonts {
 public:
  enum class Source {
    system,  // the desktop's fonts and the files added for the process
    files,   // only the files named with use_files and the files added for the process
  };
  explicit FreeTypeFonts(Source source);
  ~FreeTypeFonts();
  FreeTypeFonts(const FreeTypeFonts&) = delete;
  FreeTypeFonts& operator=(const FreeTypeFonts&) = delete;

  // A font for a clamped request, or null when the configuration holds no usable font file.
  std::unique_ptr<host_font> open(const FontRequest& request);
  // True when some font file can be had (files source: a named or added file).
  bool has_files() const;

  // Files source: the fonts to use (native paths).
  void use_files(const std::vector<std::string>& natives);
  // Files added for the process (native paths); add is false when the file holds no face.
  bool add_file(const std::string& native);
  void remove_file(const std::string& native);
  // Forgets the named and added files and the configuration; fonts still open keep working.
  void reset();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::fonts

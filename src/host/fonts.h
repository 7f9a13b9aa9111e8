// Fonts: a face opened by its Shift-JIS name, one character measured or drawn at a time onto an
// 8-bit buffer, and font files added for the life of the process. Shaped after the few text
// calls the renderer makes (a font from a LOGFONT, the extent of a character, TextOut with
// TA_CENTER in colour 0 on a transparent background, font resources).
//
// Opening never fails: a face the system lacks is replaced by a Japanese one, and with no font
// file at all by plain boxes. Ink is bilevel (no antialiasing): an ink pixel becomes 0, every
// other pixel is left as it was. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct host_font;
using HFONT = host_font*;

namespace host {

enum : int { FONT_CHARSET_DEFAULT = 1, FONT_CHARSET_SHIFTJIS = 128 };
enum : int { FONT_PITCH_DEFAULT = 0, FONT_PITCH_FIXED = 1, FONT_PITCH_VARIABLE = 2 };

// The largest cell height and width a font is made with; larger requests are made this size.
constexpr int FONT_CELL_MAX = 4096;

struct FontRequest {
  std::string face;  // Shift-JIS family name; empty asks for the default Japanese face
  int height = 0;    // cell height in pixels (ascent + descent), 1..FONT_CELL_MAX
  int width = 0;     // width of a half-width cell in pixels; 0 keeps the face's own proportions
  int charset = FONT_CHARSET_DEFAULT;  // SHIFTJIS: only a face that covers Japanese will do
  int pitch = FONT_PITCH_DEFAULT;      // FIXED or VARIABLE: preferred among candidate faces
};

// An 8-bit buffer to draw into, row 0 at the top.
struct FontCanvas {
  uint8_t* bits;
  int pitch;
  int width;
  int height;
};

// A font for the request (height and width clamped to their range, a negative width taken as its
// size); delete it with font_delete.
HFONT font_create(const FontRequest& request);
void font_delete(HFONT f);

// The advance of one character (its one or two Shift-JIS bytes) in whole pixels, as
// GetTextExtentPoint32 gives it. Bytes the code page does not map measure as the face's
// missing-glyph advance.
int font_text_extent(HFONT f, std::string_view sjis_char);

// Draws one character with its advance centred on x and its cell's top at y, clipped to the
// canvas. Bytes the code page does not map, blanks and control characters draw nothing.
void font_text_out(HFONT f, const FontCanvas& canvas, int x, int y, std::string_view sjis_char);

// AddFontResourceA / RemoveFontResourceA for a game path: the file's faces become usable by
// name for this process. Add is false when the file holds no font.
bool font_file_add(std::string_view sjis_path);
void font_file_remove(std::string_view sjis_path);

}  // namespace host

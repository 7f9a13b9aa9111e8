// The text style and output position of one piece of text (the console's own, a thread's font
// stack entry, the template), and how Shift-JIS text is walked one character at a time.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int FONT_FACE_SIZE = 32;  // bytes of the face field, its NUL included

struct font_record {
  char face[FONT_FACE_SIZE];  // NUL-terminated (readers never look past the field)
  int32_t proportional;       // 1 variable pitch, 0 fixed (only for the engine's own fonts)
  int32_t thicken;            // 1 when the face contains "明朝": extra strikes per character
  int32_t size;               // font height in pixels, also the height of a line's mask
  int32_t width;              // width of a half-width cell in pixels
  int32_t line_height;
  int32_t colour;  // 0x00BBGGRR
  int32_t edge;    // colour in bits 0-23, style in bits 24-30
  int32_t page_skip;
  int32_t text_speed;  // -1 none
  int32_t page;        // output page handle
  int32_t x, y;        // top-left corner of the next character
  int32_t box_left, box_top, box_width, box_height;
  int32_t indent;       // x offset of continuation lines from box_left
  int32_t cache_match;  // 1 when the loaded glyph cache has this face, size and width
  font_record* next;    // the record below in a font stack
};

// The read-only template: "ＭＳ ゴシック" 20 x 10, line height 25, white, no edge, page 0.
extern const font_record font_record_template;

// The face as stored: up to the NUL, never past the field.
std::string_view font_record_face(const font_record& r);
// Stores a face cut to 31 bytes, never in the middle of a two-byte character, and sets thicken
// by whether it contains "明朝".
void font_record_set_face(font_record* r, std::string_view face);

// True when `text` contains `part` starting at a character boundary (a two-byte character's
// trail byte never starts a match).
bool sjis_contains(std::string_view text, std::string_view part);

// One character of Shift-JIS text: a lead byte (0x81-0x9F, 0xE0-0xFC) followed by a byte that
// is not NUL makes two bytes, anything else one.
inline int text_char_length(std::string_view s, size_t at) {
  auto c = static_cast<uint8_t>(s[at]);
  bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
  return lead && at + 1 < s.size() && s[at + 1] != '\0' ? 2 : 1;
}
// The character's code: its byte, or lead | trail << 8; it indexes the glyph-cache tables.
inline uint32_t text_char_code(std::string_view s, size_t at, int length) {
  uint32_t code = static_cast<uint8_t>(s[at]);
  if (length == 2) code |= uint32_t(static_cast<uint8_t>(s[at + 1])) << 8;
  return code;
}

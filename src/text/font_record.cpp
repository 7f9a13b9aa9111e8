/*
 * Supplies the default style and handles face names by whole Shift-JIS characters.
 */
#include "text/font_record.h"

#include <cstring>

const font_record font_record_template = {
    "ＭＳ ゴシック", 0, 0, 20, 10, 25, 0x00FFFFFF, -1, 0, -1, 0, 0, 0, 0, 0, 640, 480, 0, 0,
    nullptr,
};

std::string_view font_record_face(const font_record& r) {
  return {r.face, strnlen(r.face, sizeof r.face)};
}

void font_record_set_face(font_record* r, std::string_view face) {
  face = face.substr(0, std::min(face.size(), face.find('\0')));
  size_t n = 0;
  while (n < face.size()) {
    int len = text_char_length(face, n);
    // With 30 bytes taken, a two-byte character would need 32 and is dropped, leaving room for the
    // NUL.
    if (n + len > sizeof r->face - 1) break;
    n += len;
  }
  std::memset(r->face, 0, sizeof r->face);
  std::memcpy(r->face, face.data(), n);
  r->thicken = sjis_contains(font_record_face(*r), "明朝") ? 1 : 0;
}

bool sjis_contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // Stepping by character keeps a trail byte from starting a match.
  for (size_t i = 0; i < text.size(); i += text_char_length(text, i)) {
    if (text.compare(i, part.size(), part) == 0) return true;
  }
  return false;
}

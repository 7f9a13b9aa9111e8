/*
 * Fronts the backend's font area with argument checks and holds the Shift-JIS decoding that the
 * font code shares. font_create clamps the request before the backend makes the font; measuring
 * and drawing then go straight to the font object's virtual methods until font_delete destroys it.
 * Decoding reads a table built once, on first use.
 */
#include "host/fonts.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "host/backend.h"
#include "host/encoding.h"
#include "host/font_engine.h"
#include "host/system.h"

namespace host {
namespace fonts {
namespace {

// Code points of every one- and two-byte code (byte, or lead | trail << 8), made once through
// iconv's CP932, which holds the NEC and IBM extensions that plain SHIFT_JIS lacks.
const std::array<uint32_t, 65536>& code_page() {
  // Zero means unmapped. The lead byte is the low half of the index: bytes 82 A0 sit at 0xA082 and
  // give U+3042.
  static std::array<uint32_t, 65536> table{};
  static std::once_flag once;
  std::call_once(once, [] {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // Without the converter only ASCII decodes; the other entries stay 0.
      for (uint32_t c = 0; c < 0x80; ++c) table[c] = c;
      return;
    }
    auto convert = [&](const char* in, size_t n) -> uint32_t {
      char buf[8];
      char* src = const_cast<char*>(in);
      size_t left = n;
      char* dst = buf;
      size_t room = sizeof buf;
      // Returns the converter to its initial state, so a rejected code cannot affect the next one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Exactly one code point takes four of the eight bytes, so any other remainder counts as
      // unmapped.
      if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0 || room != 4)
        return 0;
      return uint32_t(uint8_t(buf[0])) | uint32_t(uint8_t(buf[1])) << 8 |
             uint32_t(uint8_t(buf[2])) << 16 | uint32_t(uint8_t(buf[3])) << 24;
    };
    for (int b = 1; b < 256; ++b) {
      char c = static_cast<char>(b);
      if (!sjis_lead(static_cast<unsigned char>(b))) table[b] = convert(&c, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!sjis_lead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 1; trail < 256; ++trail) {
        const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        table[lead | trail << 8] = convert(two, 2);
      }
    }
    iconv_close(cd);
  });
  return table;
}

}  // namespace

// The width is negated in 64 bits because the smallest int has no positive int counterpart; -12
// becomes 12.
FontRequest clamp_request(const FontRequest& request) {
  FontRequest s = request;
  s.height = std::clamp(s.height, 1, FONT_CELL_MAX);
  // A negative width asks for its size, as the system's LOGFONT does.
  int64_t w = s.width < 0 ? -int64_t{s.width} : int64_t{s.width};
  s.width = static_cast<int>(std::min<int64_t>(w, FONT_CELL_MAX));
  return s;
}

uint32_t decode_char(std::string_view ch) {
  if (ch.empty()) return 0;
  auto lead = static_cast<uint8_t>(ch[0]);
  // A lead byte alone is half a character, so it counts as unmapped.
  if (ch.size() == 1) return sjis_lead(lead) ? 0 : code_page()[lead];
  return code_page()[lead | uint32_t(static_cast<uint8_t>(ch[1])) << 8];
}

bool draws_nothing(uint32_t cp) {
  // The first test also catches 0, the unmapped result; U+3000 is the full-width space.
  return cp < 0x21 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x3000;
}

}  // namespace fonts

HFONT font_create(const FontRequest& request) {
  return backend().fonts->create(fonts::clamp_request(request));
}

void font_delete(HFONT f) { delete f; }

int font_text_extent(HFONT f, std::string_view sjis_char) {
  if (!f || sjis_char.empty()) return 0;
  // At most two bytes go on, as fonts build a character's key from one or two.
  return f->extent(sjis_char.substr(0, 2));
}

void font_text_out(HFONT f, const FontCanvas& canvas, int x, int y, std::string_view sjis_char) {
  if (!f || sjis_char.empty() || !canvas.bits || canvas.width <= 0 || canvas.height <= 0) return;
  f->draw(canvas, x, y, sjis_char.substr(0, 2));
}

bool font_file_add(std::string_view sjis_path) {
  std::string native = resolve_path(sjis_path);
  return !native.empty() && is_file(native) && backend().fonts->add_file(native);
}

void font_file_remove(std::string_view sjis_path) {
  std::string native = resolve_path(sjis_path);
  // No is_file check here, so a file already gone from disk can still be removed.
  if (!native.empty()) backend().fonts->remove_file(native);
}

}  // namespace host

// Shift-JIS (CP932) text at the edge of the engine: everything inside is Shift-JIS,
// the desktop (titles, boxes, clipboard, file names, fonts) speaks UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Invalid sequences become "?" rather than failing: these texts are for display and lookup.
std::string sjis_to_utf8(std::string_view sjis);
std::string utf8_to_sjis(std::string_view utf8);

// Equal but for the case of the ASCII letters (extensions, value names, "none").
bool ascii_iequal(std::string_view a, std::string_view b);

inline bool sjis_lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace host

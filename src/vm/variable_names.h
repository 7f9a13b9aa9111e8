// Variable names given as text by scripts: completion with the default group and the scope
// their sigil names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace varnames {

// The name with "@GLOBAL" appended when no "@" character follows its first character
// (searched by characters, so a trail byte 0x40 is not an "@").
std::string complete(std::string_view name);
// crc32_string of the completed name.
uint32_t key_of(std::string_view name);

enum class Sigil { eternal, global, thread, local, invalid };
Sigil sigil_of(std::string_view name);

}  // namespace varnames

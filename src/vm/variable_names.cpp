/*
 * Turns script variable names into scopes and hash keys; keys are taken from the completed name,
 * so "#a" and "#a@GLOBAL" give the same one.
 */
#include "vm/variable_names.h"

#include "platform/hash.h"
#include "vm/string_ops.h"

namespace varnames {

std::string complete(std::string_view name) {
  std::string out(name);
  if (name.empty()) return out + "@GLOBAL";
  // Starting at the second character keeps a leading "@" sigil from passing for a group: "@x"
  // becomes "@x@GLOBAL".
  for (size_t i = strops::char_size(name, 0); i < name.size(); i += strops::char_size(name, i))
    if (name[i] == '@') return out;
  return out + "@GLOBAL";
}

uint32_t key_of(std::string_view name) { return crc32_string(complete(name).c_str()); }

Sigil sigil_of(std::string_view name) {
  if (name.empty()) return Sigil::invalid;
  switch (name[0]) {
    case '#':
      return Sigil::eternal;
    case '@':
      return Sigil::global;
    case '%':
      return Sigil::thread;
    case '_':
      return Sigil::local;
    default:
      return Sigil::invalid;
  }
}

}  // namespace varnames

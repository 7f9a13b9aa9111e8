// The script object assembler: text in the syntax of docs/tsoasm.md to an object file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Assembles source (UTF-8) into the bytes of an object file. On failure returns false with
// "line N: message" in *error.
bool tso_assemble(std::string_view source, std::vector<uint8_t>* out, std::string* error);

// The key of a variable or function name as written in the source: the name is completed with
// "@GLOBAL" when it has no group (functions also get the "$" sigil), converted to Shift-JIS and
// hashed.
uint32_t tso_name_key(std::string_view utf8_full_name);
std::string tso_function_name(std::string_view name);

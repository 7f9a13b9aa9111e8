// Name hashes and the two XOR descramblers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

uint32_t crc32_string(const char* text);
uint64_t crc64_string(const char* text);
// Descramble (or scramble: it is the same XOR) with the fixed 1024-byte key table.
void xor_buffer_fixed_key(void* buffer, uint32_t length);
// Rebuilds the picture key table from a key text.
void xor_key_from_string(const char* key_text);
// Descramble with the picture key table (all zero until a key text is set).
void xor_buffer_string_key(void* buffer, uint32_t length);

// The fixed key table itself (tools scramble with the same bytes).
const uint8_t* xor_fixed_key_table();

// Shift-JIS lower-casing: A-Z and full-width capitals become small; trail bytes are never letters.
std::string sjis_lower(std::string_view text);
// The key text of a requested file name: no drive or folder part, lower-cased.
std::string name_key_text(std::string_view name);

// A read-only stream over one byte range of a file, so that a member of an archive opened in
// text mode reads as the member alone and ends where the member ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace host {

// Opens the game path (Shift-JIS, resolved like open_file) and returns a stream whose byte 0 is
// byte `offset` of the file and whose end of file comes after `size` bytes. Seeks and positions
// are relative to the range. Only reading modes ("r", "rb", "rt") are accepted; nullptr when the
// file does not open or the range does not lie inside it.
FILE* open_file_range(std::string_view sjis_path, uint64_t offset, uint64_t size, const char* mode);

}  // namespace host

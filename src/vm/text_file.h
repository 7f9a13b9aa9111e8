// Text files opened by scripts. Scripts hold small integer handles; every call looks the handle
// up in this table, so 0, an unknown number or a closed handle is simply not found.
// Files opened for writing collect their text and replace the chosen file in one step when
// they are closed, so an interrupted game never leaves a half-written file behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace textfile {

// Line pieces are read into 2,048 bytes: at most 2,047 bytes each.
inline constexpr size_t kLineLimit = 2047;

// Text from the first ";" (as a Shift-JIS character), then from the first "//", removed.
std::string_view strip_comment(std::string_view line);

// Takes ownership of a stream opened for reading; returns its handle (> 0).
int32_t open_reader(FILE* stream);
// A file to be written to `native_path` when it is closed; returns its handle (> 0).
int32_t open_writer(const std::string& native_path);

bool is_open(int32_t handle);
bool is_writer(int32_t handle);
// Appends the text and a line break to a writer; false when the handle is no open writer.
bool puts(int32_t handle, std::string_view text);
// Closes a reader, or writes a writer's file (atomically). False when the handle is unknown
// or the file could not be written.
bool close(int32_t handle);

// The next comma-separated item, comments removed and trimmed; false at the end of the file
// (or for a handle that is no open reader).
bool next_item(int32_t handle, std::string* item);
// The next line not empty after comment removal and trimming; "" at the end.
std::string read_line(int32_t handle);
// The next line not emptied by comment removal itself, then trimmed; "" at the end.
std::string read_line_any(int32_t handle);

// Closes every file (writers are written out); handles start again from 1. Also run at exit.
void close_all();

}  // namespace textfile

namespace textfile {

// The system's save dialog, as file_write_open asks for it. Paths are Shift-JIS game paths.
// Asks the player where to save a text file suggested as `sjis_name` on the desktop; returns the
// writer's handle, or 0 when nothing was chosen or the name cannot be used.
int32_t write_open(std::string_view sjis_name);

}  // namespace textfile

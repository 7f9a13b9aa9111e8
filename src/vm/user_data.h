// Where the files written for the player live (saves, system file, read marks, glyph caches,
// the debug log): under the user-data root chosen at start-up.
#pragma once

#include <string>
#include <string_view>

// The root folder (a game path, Shift-JIS). Empty (the default) means the current folder.
void user_data_root_set(std::string_view root);
const std::string& user_data_root_get();

// root + "\" + relative, or the relative path itself while the root is empty. The result is a
// game path ("\" separated), opened through host::open_file like any other.
std::string user_data_path(std::string_view relative);

// Tests: the settings store under another root, and values of the types the store itself never
// writes. The state lives in host/settings.cpp; host::reset_all restores the default root.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The root of the store; "" restores the default under config_directory().
void settings_set_root(const std::string& native);
std::string settings_root();
// Writes a value of a non-string type.
bool settings_write_other(std::string_view key, std::string_view name, std::string_view value);

}  // namespace host

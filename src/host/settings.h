// The per-user settings store that stands in for the registry: keys hold string values.
// Each key is a folder under the store's root ($XDG_CONFIG_HOME/tessel/ unless a test sets
// another through host/headless/settings_testing.h), and its values sit in one file inside it.
// Every key component is escaped, so no name (from the environment file or from scripts) can reach
// outside the root. Key paths are Shift-JIS components separated by "\"; names compare
// case-insensitively (ASCII). There is no machine-wide scope.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// Creates the key and every key above it.
bool settings_create_key(std::string_view key);
bool settings_key_exists(std::string_view key);

// A value as stored: `is_string` is false for a value of another type (written by tests).
bool settings_read(std::string_view key, std::string_view name, std::string* value,
                   bool* is_string);
// Writes (replacing) a string value; the key must exist. Written atomically.
bool settings_write_string(std::string_view key, std::string_view name, std::string_view value);
// Makes the key's values durable; writes already are, so this only checks the key.
bool settings_flush(std::string_view key);

// Names of the key's subkeys (lower-cased), and the number of its values.
bool settings_subkeys(std::string_view key, std::vector<std::string>* names);
int settings_value_count(std::string_view key);
// Names of the key's values in the order they were first written.
bool settings_value_names(std::string_view key, std::vector<std::string>* names);
// Deletes a key that has no subkeys, with its values.
bool settings_delete_key(std::string_view key);

}  // namespace host

/*
 * Maps registry-style keys to nested folders and keeps each key's values in one small text file,
 * re-read from disk on every call, with nothing cached but the root override. A public call takes
 * the mutex, turns the key path into a folder path, checks or creates that folder, then loads the
 * values file if it needs values. Writes load the list, change one entry and replace the whole
 * file. A key must be created before values can be written to it.
 */
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "host/encoding.h"
#include "host/headless/settings_testing.h"
#include "host/state.h"
#include "host/system.h"

namespace host {
namespace {

// Guards g_root and spans each load-change-store sequence, so two writers in this process cannot
// lose each other's values. It is not recursive: a function that holds it must not call another
// that locks it.
std::mutex g_mutex;
std::string g_root;  // "" means the default

constexpr const char* kValuesFile = ".values";

bool plain_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Key components become folder names: ASCII capitals folded (names are case-insensitive), every
// other byte outside [a-z0-9_-] as %XX. No escaped name is empty, "." or "..", holds a "/",
// or starts with "." (so it never meets the values file).
std::string escape_component(std::string_view part) {
  // Example: "My Game" becomes "my%20game".
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15 below; a negative char
  // would index outside it.
  for (unsigned char c : part) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (plain_byte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Returns -1 for a non-digit. Lower-case digits are accepted too, though the escapers write
// capitals.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the string. A "%" without two hex digits after it is kept as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      int a = hex_value(s[i + 1]);
      int b = hex_value(s[i + 2]);
      if (a >= 0 && b >= 0) {
        out += static_cast<char>(a * 16 + b);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Texts inside the values file: bytes that would break a line or a field as %XX.
std::string escape_text(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Space separates fields and newline ends a line, so neither may appear raw; "%" is escaped so
    // that unescape can reverse the result. Letter case is kept, unlike in key components: "Full
    // Screen" becomes "Full%20Screen".
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The caller holds g_mutex. The default is worked out on each call, so it follows the current
// configuration directory.
std::string root_locked() { return g_root.empty() ? config_directory() + "/tessel" : g_root; }

// The folder of a key; false when a component is empty (the registry has no empty key names).
bool key_folder(std::string_view key, std::string* out) {
  std::string path = root_locked();
  size_t pos = 0;
  // "<=" gives the end of the key a turn as well, so an empty key or a trailing "\" yields an
  // empty part and fails. "Software\Demo" gives root + "/software/demo". On failure *out is
  // untouched.
  while (pos <= key.size()) {
    size_t sep = key.find('\\', pos);
    std::string_view part =
        key.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos);
    if (part.empty()) return false;
    path += '/';
    path += escape_component(part);
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  *out = path;
  return true;
}

struct Value {
  std::string type;  // "sz" for strings
  std::string name;
  std::string data;
};

// Lines of "type name data", each field escaped.
std::vector<Value> load_values(const std::string& folder) {
  std::vector<Value> values;
  std::vector<uint8_t> bytes;
  // A key that has no values file yet simply has no values.
  if (!read_file(folder + "/" + kValuesFile, &bytes)) return values;
  std::string text(bytes.begin(), bytes.end());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t a = line.find(' ');
    // A line without two spaces is skipped. An empty name or empty data still passes, since both
    // separators are written regardless.
    if (a == std::string::npos) continue;
    size_t b = line.find(' ', a + 1);
    if (b == std::string::npos) continue;
    values.push_back(
        {line.substr(0, a), unescape(line.substr(a + 1, b - a - 1)), unescape(line.substr(b + 1))});
  }
  return values;
}

// The type is written unescaped, so it must hold no space or newline; the callers pass only "sz"
// or "other".
bool store_values(const std::string& folder, const std::vector<Value>& values) {
  std::string text;
  for (const auto& v : values)
    text += v.type + " " + escape_text(v.name) + " " + escape_text(v.data) + "\n";
  return atomic_write(
      folder + "/" + kValuesFile,
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool write_value(std::string_view key, std::string_view name, std::string_view data,
                 const char* type) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  // The values file can only be created in an existing folder, and creating keys is left to
  // settings_create_key.
  if (!key_folder(key, &folder) || !is_directory(folder)) return false;
  auto values = load_values(folder);
  bool replaced = false;
  for (auto& v : values) {
    // Names match without regard to ASCII case, but the check below compares exactly, so a change
    // of capitals alone is still stored.
    if (ascii_iequal(v.name, name)) {
      // Start-up and exit write many settings back as they were: the file is only replaced for
      // a real change (each replacement is synced to the disk).
      if (v.type == type && v.name == name && v.data == data) return true;
      // Replaced in place, so the value keeps its position and the order of first writing
      // survives.
      v = {type, std::string(name), std::string(data)};
      replaced = true;
      break;
    }
  }
  if (!replaced) values.push_back({type, std::string(name), std::string(data)});
  return store_values(folder, values);
}

}  // namespace

void settings_set_root(const std::string& native) {
  std::lock_guard lock(g_mutex);
  g_root = native;
}

std::string settings_root() {
  std::lock_guard lock(g_mutex);
  return root_locked();
}

// An empty root selects the default again.
void state::reset_settings() { settings_set_root(""); }

bool settings_create_key(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  return key_folder(key, &folder) && make_directories(folder);
}

bool settings_key_exists(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  return key_folder(key, &folder) && is_directory(folder);
}

// On false, neither output is touched.
bool settings_read(std::string_view key, std::string_view name, std::string* value,
                   bool* is_string) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  if (!key_folder(key, &folder) || !is_directory(folder)) return false;
  for (const auto& v : load_values(folder)) {
    if (ascii_iequal(v.name, name)) {
      *value = v.data;
      *is_string = v.type == "sz";
      return true;
    }
  }
  return false;
}

bool settings_write_string(std::string_view key, std::string_view name, std::string_view value) {
  // No lock here: write_value takes it.
  return write_value(key, name, value, "sz");
}

bool settings_write_other(std::string_view key, std::string_view name, std::string_view value) {
  return write_value(key, name, value, "other");
}

bool settings_flush(std::string_view key) { return settings_key_exists(key); }

bool settings_subkeys(std::string_view key, std::vector<std::string>* names) {
  std::lock_guard lock(g_mutex);
  names->clear();
  std::string folder;
  if (!key_folder(key, &folder)) return false;
  std::vector<DirEntry> entries;
  // Hidden folders are left out below: an escaped component never starts with ".", so they cannot
  // be keys.
  if (!list_directory(folder, &entries)) return false;
  for (const auto& e : entries)
    if (e.is_dir && !e.hidden) names->push_back(unescape(e.name));
  return true;
}

// A missing key and a key without values both give 0.
int settings_value_count(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  if (!key_folder(key, &folder) || !is_directory(folder)) return 0;
  return static_cast<int>(load_values(folder).size());
}

bool settings_value_names(std::string_view key, std::vector<std::string>* names) {
  std::lock_guard lock(g_mutex);
  names->clear();
  std::string folder;
  if (!key_folder(key, &folder) || !is_directory(folder)) return false;
  // Names come back with the capitals last written, whereas subkey names are lower-cased.
  for (const auto& v : load_values(folder)) names->push_back(v.name);
  return true;
}

bool settings_delete_key(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::string folder;
  if (!key_folder(key, &folder) || !is_directory(folder)) return false;
  std::vector<DirEntry> entries;
  if (!list_directory(folder, &entries)) return false;
  // The whole listing is checked before anything is removed, so a refused delete leaves the key
  // intact. A subkey's folder is such an entry and blocks the delete.
  for (const auto& e : entries) {
    // Only the values file is ever removed; a folder with anything else in it stays.
    if (e.name != kValuesFile) return false;
  }
  std::string values = folder + "/" + kValuesFile;
  // A key that was created but never written to has no values file, which is not an error.
  if (is_file(values) && unlink(values.c_str()) != 0) return false;
  // rmdir removes only an empty folder, so an entry added since the listing makes this return
  // false.
  return rmdir(folder.c_str()) == 0;
}

}  // namespace host

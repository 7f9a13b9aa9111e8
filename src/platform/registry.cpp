/*
 * Stores settings as text under per-user keys of the form "Software\global\local", on top of the
 * host settings calls. The string and integer helpers build that key and funnel into one read and
 * one write routine, which answer -1 for a hive other than the per-user one. Integers travel as
 * decimal text, so they share the string path. Deletion works on whole key trees, and the settings
 * delete then removes the global key if it is left empty.
 */
#include "platform/registry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/settings.h"

namespace {

std::string settings_key(const char* global, const char* local) {
  return std::string("Software\\") + global + "\\" + local;
}

// Cuts by bytes and always terminates: length 4 turns "abcdef" into "abc". A length of zero or
// less leaves the buffer untouched.
void copy_cut(char* buffer, int length, const char* text) {
  if (length <= 0) return;
  size_t n = std::min(std::strlen(text), size_t(length - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

// A null or empty parent makes the subkey the whole path, without a leading backslash.
std::string join(const char* parent, const char* subkey) {
  std::string p = parent ? parent : "";
  return p.empty() ? std::string(subkey) : p + "\\" + subkey;
}

}  // namespace

int reg_read_string_at(reg_hive root, const char* subkey, const char* value_name, const char* def,
                       char* buffer, int length) {
  // The default goes in first, so each -1 return below leaves the buffer already filled.
  copy_cut(buffer, length, def ? def : "");
  if (root != HKEY_CURRENT_USER) return -1;
  std::string value;
  bool is_string = false;
  if (!host::settings_read(subkey, value_name, &value, &is_string) || !is_string) return -1;
  // A value longer than the caller's buffer is read up to that buffer: a fixed query buffer
  // would lose a long value to the default. A value holding a NUL ends there, as a registry
  // text would.
  copy_cut(buffer, length, value.c_str());
  return 0;
}

int reg_write_string_at(reg_hive root, const char* subkey, const char* value_name, const char* text,
                        int flush) {
  if (root != HKEY_CURRENT_USER) return -1;
  if (!host::settings_create_key(subkey)) return -1;
  if (!host::settings_write_string(subkey, value_name, text)) return -1;
  // The write has already succeeded here, so the flush has no say in the result.
  if (flush) host::settings_flush(subkey);
  return 0;
}

int reg_read_string(const char* global, const char* local, const char* value_name, const char* def,
                    char* buffer, int length) {
  return reg_read_string_at(HKEY_CURRENT_USER, settings_key(global, local).c_str(), value_name, def,
                            buffer, length);
}

int reg_set_string(const char* global, const char* local, const char* value_name,
                   const char* text) {
  return reg_write_string_at(HKEY_CURRENT_USER, settings_key(global, local).c_str(), value_name,
                             text, 0);
}

int reg_write_string_flush(const char* global, const char* local, const char* value_name,
                           const char* text) {
  return reg_write_string_at(HKEY_CURRENT_USER, settings_key(global, local).c_str(), value_name,
                             text, 1);
}

int reg_write_int(const char* global, const char* local, const char* value_name, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  return reg_set_string(global, local, value_name, text);
}

int reg_read_int(const char* global, const char* local, const char* value_name, int def) {
  char text[512];
  std::snprintf(text, sizeof text, "%d", def);
  reg_read_string(global, local, value_name, text, text, sizeof text);
  // atol's reading, kept to 32 bits as the stored numbers are.
  long v = std::strtol(text, nullptr, 10);
  // Text that does not start with a number gives 0, not the default; "3000000000" gives
  // 2147483647.
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Works depth first: children are listed, each is deleted recursively, then the key itself goes.
// The first failure stops the walk with 0, and siblings deleted before it stay deleted.
int reg_delete_tree(reg_hive root, const char* parent, const char* subkey) {
  if (root != HKEY_CURRENT_USER) return 0;
  std::string key = join(parent, subkey);
  std::vector<std::string> children;
  if (!host::settings_key_exists(key) || !host::settings_subkeys(key, &children)) return 0;
  for (const auto& child : children)
    if (!reg_delete_tree(root, key.c_str(), child.c_str())) return 0;
  return host::settings_delete_key(key) ? 1 : 0;
}

int reg_delete_settings_user(const char* global, const char* local) {
  std::string global_key = std::string("Software\\") + global;
  int result = -1;
  if (host::settings_key_exists(global_key)) {
    reg_delete_tree(HKEY_CURRENT_USER, global_key.c_str(), local);
    // Set whatever the tree delete returned: 0 only says the global key was there.
    result = 0;
  }
  std::vector<std::string> children;
  // Existence is asked again after the delete. One remaining subkey or value, such as another
  // local's settings, keeps the global key.
  if (host::settings_key_exists(global_key) && host::settings_subkeys(global_key, &children) &&
      children.empty() && host::settings_value_count(global_key) == 0)
    host::settings_delete_key(global_key);
  return result;
}

int reg_delete_settings_machine(const char* global, const char* local) { return -1; }

#include "vm/user_data.h"

namespace {
std::string g_root;  // set once at start-up
}

void user_data_root_set(std::string_view root) { g_root.assign(root); }

const std::string& user_data_root_get() { return g_root; }

// Each call returns its own string: two paths composed one after the other stay valid together,
// and a long root is never cut into the name of some other file.
std::string user_data_path(std::string_view relative) {
  if (g_root.empty()) return std::string(relative);
  std::string path = g_root;
  path += '\\';
  path.append(relative);
  return path;
}

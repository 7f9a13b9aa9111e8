/*
 * Keeps an owning linked list of font paths in step with the fonts added to the host.
 */
#include "text/font_files.h"

#include <cstring>

#include "host/fonts.h"
#include "text/state.h"

namespace {
font_file_node* g_head = nullptr;

void free_list() {
  while (font_file_node* n = g_head) {
    g_head = n->next;
    delete n;
  }
}
}  // namespace

int font_file_register(const char* path) {
  if (!path || path[0] == '\0' || std::strlen(path) >= FONT_FILE_PATH_SIZE) return 1;
  auto* n = new font_file_node{};
  std::strcpy(n->path, path);
  n->next = g_head;
  g_head = n;
  host::font_file_add(n->path);
  return 0;
}

void font_unload_all() {
  // Runs before the nodes are freed, because the paths live in them.
  for (font_file_node* n = g_head; n; n = n->next) host::font_file_remove(n->path);
  free_list();
}

const font_file_node* font_file_list() { return g_head; }

// Drops the list without removing fonts from the host.
void text_state::reset_font_files() { free_list(); }

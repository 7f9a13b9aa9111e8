// Font files registered for the life of the process (by the font-loading builtin), newest
// first, and their release at exit.
#pragma once

constexpr int FONT_FILE_PATH_SIZE = 260;

struct font_file_node {
  char path[FONT_FILE_PATH_SIZE];  // as it was opened
  font_file_node* next;
};

// Puts the path (a file that opened) at the head of the list and makes its faces usable by
// name. A path longer than 259 bytes is refused: 1, nothing registered; else 0.
int font_file_register(const char* path);
// Removes every registered file from the process, newest first; the list becomes empty.
void font_unload_all();
// The newest registered file, or null.
const font_file_node* font_file_list();

// The SDL backend's save-file chooser: the desktop's own chooser (zenity, else kdialog) started
// with an argument list, never a shell; else one drawn with ImGui. Internal to host/sdl/ and its
// tests.
#pragma once

#include <string>
#include <vector>

#include "host/file_chooser.h"

struct SDL_Window;

namespace host::sdl {

enum class ChooserTool { zenity, kdialog };

// The first executable regular file called `name` in the folders of `path_list` (a PATH value,
// ":" separated; empty entries are skipped, not taken as the current folder). Empty when none.
std::string find_program(const std::string& name, const std::string& path_list);

// The argument vector (argv[0] = `program`) that asks the tool for a file to save: title,
// initial folder with the proposed name, the filter, the overwrite question. Texts in UTF-8.
std::vector<std::string> chooser_argv(ChooserTool tool, const std::string& program,
                                      const SaveFileRequest& request);

// The chooser drawn with ImGui in a window of its own: a path field with OK and Cancel. On
// `chosen`, *utf8_path holds the path; `failed` when the window or the font cannot be set up.
ChooserResult imgui_save_file(SDL_Window* owner, const SaveFileRequest& request,
                              std::string* utf8_path);

}  // namespace host::sdl

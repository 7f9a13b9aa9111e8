// The save-file chooser: the player picks the file a picture or a save goes to. Texts are
// Shift-JIS; paths are game paths with "/" separators.
#pragma once

#include <cstddef>
#include <string>

#include "host/window.h"

namespace host {

struct SaveFileRequest {
  std::string title;
  std::string filter_name;  // what the filter is called ("BMP Files (*.BMP)")
  std::string pattern;      // the names it shows ("*.bmp")
  std::string default_ext;  // added to a chosen name without an extension ("bmp"; empty: none)
  std::string folder;       // the folder shown first
  std::string name;         // the proposed file name
  bool confirm_overwrite = true;
  size_t buffer = 0;  // characters the answer may take with its terminator; a longer one fails
};

// A cancel is the player's answer; a failure means no chooser could be shown or it broke.
enum class ChooserResult { chosen, cancelled, failed };

// Modal; main thread (another thread gets `failed`). On `chosen`, *path holds the chosen file.
ChooserResult save_file_chooser(HWND owner, const SaveFileRequest& request, std::string* path);

}  // namespace host

// The save dialog in front of a text file a script writes for the player.
#include <string>

#include "host/encoding.h"
#include "host/file_chooser.h"
#include "host/system.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "vm/string_ops.h"
#include "vm/text_file.h"

namespace textfile {

namespace {

// Names of 192 bytes or more never reach the file system; the dialog's name field holds 260.
constexpr size_t kNameLimit = 192;
constexpr size_t kNameBuffer = 260;

// The suggestion is a file on the desktop: any folder part of the script's name is dropped
// (searched by characters: a "\" trail byte is not a separator).
std::string_view base_name(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); i += strops::char_size(name, i))
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') start = i + 1;
  return name.substr(start);
}

}  // namespace

int32_t write_open(std::string_view sjis_name) {
  char folder[260];
  host::SaveFileRequest request;
  request.title = "テキストの保存";
  request.filter_name = "TXT Files (*.TXT)";
  request.pattern = "*.txt";
  request.default_ext = "txt";
  request.folder = shell_get_special_folder(win_main_get(), CSIDL_DESKTOPDIRECTORY, folder)
                       ? std::string(folder)
                       : host::utf8_to_sjis(host::current_directory());
  request.name = std::string(base_name(sjis_name));
  request.confirm_overwrite = true;
  request.buffer = kNameBuffer;
  std::string chosen;
  win_modal_hook_call();
  win_ime_enable();  // typed names need the input method while the dialog is open
  const host::ChooserResult result = host::save_file_chooser(win_main_get(), request, &chosen);
  if (result == host::ChooserResult::failed) win_error_box("エラーです");
  if (result == host::ChooserResult::chosen && chosen.size() >= kNameLimit)
    win_error_box("ファイル名が長すぎます");
  win_ime_disable();
  input_reset();

  if (result != host::ChooserResult::chosen || chosen.empty() || chosen.size() >= kNameLimit)
    return 0;
  std::string native = host::resolve_path(chosen);
  size_t slash = native.rfind('/');
  std::string parent = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : native.substr(0, slash);
  if (native.empty() || native.back() == '/' || host::is_directory(native) ||
      !host::is_directory(parent))
    return 0;
  return open_writer(native);
}

}  // namespace textfile

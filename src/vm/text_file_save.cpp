// The save dialog in front of a text file a script writes for the player.
#include <string>

#include "host/encoding.h"
#include "host/system.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "vm/string_ops.h"
#include "vm/text_file.h"
#include "vm/vm_hooks.h"

namespace textfile {

namespace {

// Names of 192 bytes or more never reach the file system.
constexpr size_t kNameLimit = 192;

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
  std::string suggested;
  if (shell_get_special_folder(win_main_get(), CSIDL_DESKTOPDIRECTORY, folder))
    suggested = folder;
  else
    suggested = host::utf8_to_sjis(host::current_directory());
  suggested += '\\';
  suggested += base_name(sjis_name);

  SaveDialog request{"テキストの保存", "TXT Files (*.TXT)", "*.txt", "txt", suggested, true, true};
  std::string chosen;
  win_modal_hook_call();
  win_ime_enable();  // typed names need the input method while the dialog is open
  DialogResult result = vm_hooks_get().text_save_dialog(request, &chosen);
  if (result == DialogResult::failed) win_error_box("エラーです");
  if (result == DialogResult::chosen && chosen.size() >= kNameLimit)
    win_error_box("ファイル名が長すぎます");
  win_ime_disable();
  input_reset();

  if (result != DialogResult::chosen || chosen.empty() || chosen.size() >= kNameLimit) return 0;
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

#include "host/file_chooser.h"

#include "host/backend.h"
#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/system.h"

namespace host {

std::string with_default_ext(const std::string& path, const std::string& ext) {
  const size_t base = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (ext.empty() || (dot != std::string::npos && (base == std::string::npos || dot > base)))
    return path;
  return path + "." + ext;
}

bool may_replace(const std::string& sjis_path) {
  if (!is_file(resolve_path(sjis_path))) return true;
  const std::string text = sjis_path + " は既に存在します。\n上書きしますか?";
  return message_box(nullptr, text.c_str(), "名前を付けて保存", MB_YESNO | MB_ICONWARNING) == IDYES;
}

ChooserResult save_file_chooser(HWND owner, const SaveFileRequest& request, std::string* path) {
  std::string chosen;
  if (!is_main_thread()) return ChooserResult::failed;
  ChooserResult r = backend().chooser->save_file(owner, request, &chosen);
  if (r != ChooserResult::chosen) return r;
  if (chosen.empty() || chosen.back() == '/') return ChooserResult::failed;
  // A name typed without an extension gets the default one, as the desktop's own dialog does;
  // the chooser asked about the name as typed, so a file of the longer name is asked about here.
  const std::string full = with_default_ext(chosen, request.default_ext);
  // An answer that does not fit the caller's buffer is the dialog's failure, not a cancel.
  if (request.buffer != 0 && full.size() >= request.buffer) return ChooserResult::failed;
  if (full != chosen && request.confirm_overwrite && !may_replace(full)) {
    return ChooserResult::cancelled;
  }
  *path = full;
  return ChooserResult::chosen;
}

}  // namespace host

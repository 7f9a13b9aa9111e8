#include "host/file_chooser.h"

#include "host/backend.h"

namespace host {

ChooserResult save_file_chooser(HWND owner, const SaveFileRequest& request, std::string* path) {
  std::string chosen;
  if (!is_main_thread()) return ChooserResult::failed;
  ChooserResult r = backend().chooser->save_file(owner, request, &chosen);
  if (r != ChooserResult::chosen) return r;
  if (chosen.empty() || chosen.back() == '/') return ChooserResult::failed;
  // A name typed without an extension gets the default one, as the desktop's own dialog does.
  const size_t base = chosen.find_last_of('/');
  const size_t dot = chosen.find_last_of('.');
  if (!request.default_ext.empty() &&
      (dot == std::string::npos || (base != std::string::npos && dot < base))) {
    chosen += "." + request.default_ext;
  }
  *path = chosen;
  return ChooserResult::chosen;
}

}  // namespace host

// Text-file builtins. Handles are the small numbers of the text-file table; 0, an unknown or a
// closed handle does nothing and gives 0 or "".
#include <string>

#include "platform/msgbox.h"
#include "platform/sources.h"
#include "vm/builtins_general.h"
#include "vm/string_ops.h"
#include "vm/text_file.h"
#include "vm/thread.h"
#include "vm/value.h"

int bi_file_write_open(int, int) {
  vm_push_int(textfile::write_open(bi_text_arg(1)));
  return 0;
}

int bi_file_puts(int, int) {
  int32_t handle = bi_int_arg(1);
  vm_push_int(textfile::puts(handle, bi_text_arg(2)) ? handle : 0);
  return 0;
}

int bi_file_open(int, int) {
  // Ffopen asks Retry/Cancel until the file is found; a member of an archive reads as itself.
  FILE* f = Ffopen(std::string(bi_text_arg(1)).c_str(), "rt");
  vm_push_int(f ? textfile::open_reader(f) : 0);
  return 0;
}

int bi_file_close(int, int) {
  int32_t handle = bi_int_arg(1);
  bool writer = textfile::is_writer(handle);
  if (!textfile::close(handle) && writer) win_error_box("エラーです");
  vm_push_int(0);
  return 0;
}

int bi_file_read(int, int) {
  std::string item;
  vm_push_int(textfile::next_item(bi_int_arg(1), &item) ? strops::to_int(item) : 0);
  return 0;
}

int bi_file_read_str(int, int) {
  std::string item;
  if (!textfile::next_item(bi_int_arg(1), &item)) item.clear();
  vm_push_string_view(strops::unquote(item));
  return 0;
}

int bi_file_read_line(int, int) {
  vm_push_string_view(textfile::read_line(bi_int_arg(1)));
  return 0;
}

int bi_file_read_line_any(int, int) {
  vm_push_string_view(textfile::read_line_any(bi_int_arg(1)));
  return 0;
}

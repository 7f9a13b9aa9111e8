// Text-file builtins. Handles are the small numbers of the text-file table; 0, an unknown or a
// closed handle does nothing and gives 0 or "".
#include <string>

#include "platform/msgbox.h"
#include "platform/sources.h"
#include "vm/builtins/libraries.h"
#include "vm/string_ops.h"
#include "vm/text_file.h"

namespace {

// Gives scripts text files for writing and reading through int handles. Opening pushes a handle,
// or 0 if it failed; the other calls take that handle and leave the file work to textfile. Readers
// go item by item, as number or string, or line by line, and all reads on a handle move through
// the same open file. Failures reach the script as 0 or an empty string.
int bi_file_write_open(const vm_call& c) {
  vm_push_int(textfile::write_open(c.text_arg(1)));
  return 0;
}

int bi_file_puts(const vm_call& c) {
  int32_t handle = c.int_arg(1);
  // Success gives the handle back, so the result can be tested like that of an open.
  vm_push_int(textfile::puts(handle, c.text_arg(2)) ? handle : 0);
  return 0;
}

int bi_file_open(const vm_call& c) {
  // Ffopen asks Retry/Cancel until the file is found; a member of an archive reads as itself.
  FILE* f = Ffopen(std::string(c.text_arg(1)).c_str(), "rt");
  vm_push_int(f ? textfile::open_reader(f) : 0);
  return 0;
}

int bi_file_close(const vm_call& c) {
  int32_t handle = c.int_arg(1);
  // Asked before closing, because afterwards the handle no longer stands for an open file. Only a
  // writer's failed close shows the box.
  bool writer = textfile::is_writer(handle);
  if (!textfile::close(handle) && writer) win_error_box("エラーです");
  vm_push_int(0);
  return 0;
}

int bi_file_read(const vm_call& c) {
  std::string item;
  // With no item left the result is 0, the same as for an item that reads "0".
  vm_push_int(textfile::next_item(c.int_arg(1), &item) ? strops::to_int(item) : 0);
  return 0;
}

int bi_file_read_str(const vm_call& c) {
  std::string item;
  // Clearing makes sure that a failed read gives an empty string, whatever next_item left in item.
  if (!textfile::next_item(c.int_arg(1), &item)) item.clear();
  vm_push_string_view(strops::unquote(item));
  return 0;
}

int bi_file_read_line(const vm_call& c) {
  vm_push_string_view(textfile::read_line(c.int_arg(1)));
  return 0;
}

int bi_file_read_line_any(const vm_call& c) {
  vm_push_string_view(textfile::read_line_any(c.int_arg(1)));
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"file_write_open", 0xd1921ed9, VM_BUILTIN_REGULAR, "s", bi_file_write_open},
    {"file_puts", 0x63b8cb23, VM_BUILTIN_REGULAR, "is", bi_file_puts},
    {"file_open", 0xe4e3b40d, VM_BUILTIN_REGULAR, "s", bi_file_open},
    {"file_close", 0xd6333b3c, VM_BUILTIN_REGULAR, "i", bi_file_close},
    {"file_read", 0x2539d212, VM_BUILTIN_REGULAR, "i", bi_file_read},
    {"file_read$", 0x55232561, VM_BUILTIN_REGULAR, "i", bi_file_read_str},
    {"file_read_line$", 0x6008bebb, VM_BUILTIN_REGULAR, "i", bi_file_read_line},
    {"bi_file_read_line_any", 0xe8a6a59f, VM_BUILTIN_REGULAR, "i", bi_file_read_line_any},
};

}  // namespace

std::span<const vm_builtin> vm_lib_text_files() { return kTable; }

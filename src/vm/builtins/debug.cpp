// The logging builtins: a script's own lines in the debug log, and the same text in a box.
#include <cstdio>
#include <string>

#include "platform/msgbox.h"
#include "platform/window.h"
#include "vm/builtins/libraries.h"
#include "vm/error.h"

namespace {

// Each argument's text, followed by a blank.
std::string arguments_text(const vm_call& c) {
  std::string text;
  char buf[64];
  for (int k = 1; k <= c.given(); ++k) {
    const vm_value& v = c.value_arg(k);
    switch (v.type) {
      case VM_INT:
        std::snprintf(buf, sizeof buf, "%d ", v.i);
        text += buf;
        break;
      case VM_FLOAT:
        std::snprintf(buf, sizeof buf, "%f ", static_cast<double>(v.f));
        text += buf;
        break;
      case VM_STRING:
        if (v.s) text += vm_string_view(v.s);
        text += ' ';
        break;
      case VM_INT_ARRAY:
        text += "[INT_ARRAY] ";
        break;
      case VM_FLOAT_ARRAY:
        text += "[FIXED_ARRAY] ";
        break;
      case VM_STRING_ARRAY:
        text += "[STRING_ARRAY] ";
        break;
      default:
        break;
    }
  }
  return text;
}

int bi_debugout(const vm_call& c) {
  if (vm_error_silent_get() != 1) vm_log_write(vm_debugout_finish(arguments_text(c)).c_str());
  vm_push_int(0);
  return 0;
}

// With release data there is nothing to show: no text is built and no box appears. The texts
// are shown as they are: a "%" in them is never taken for a directive.
int bi_debugout_dialog(const vm_call& c) {
  if (vm_error_silent_get() != 1) {
    std::string text = vm_debugout_finish(arguments_text(c));
    vm_log_write(text.c_str());
    win_clipboard_set(text.c_str());
    win_error_box("%s", text.c_str());
  }
  vm_push_int(0);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"debugout", 0xF3679C34, VM_BUILTIN_REGULAR, "|v*", bi_debugout},
    {"debugout_dialog", 0xDCC0D033, VM_BUILTIN_REGULAR, "|v*", bi_debugout_dialog},
};

}  // namespace

std::span<const vm_builtin> vm_lib_debug() { return kTable; }

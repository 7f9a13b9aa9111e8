// Registry builtins: the scripts' own values in the game's settings key.
#include <string>

#include "platform/env.h"
#include "platform/registry.h"
#include "vm/builtins_general.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// The copy supplies the closing NUL that a string_view does not promise. Used as a temporary, it
// lives until the registry call it is passed to has returned.
std::string text_arg(int k) { return std::string(bi_text_arg(k)); }

}  // namespace

int bi_reg_write(int, int) {
  reg_write_int(reg_global_name(), reg_local_name(), text_arg(1).c_str(), vm_arg(2)->i);
  vm_push_int(0);
  return 0;
}

int bi_reg_write_string(int, int) {
  reg_set_string(reg_global_name(), reg_local_name(), text_arg(1).c_str(), text_arg(2).c_str());
  vm_push_int(0);
  return 0;
}

// The second argument is the default handed to the registry read; without it the default is 0.
int bi_reg_read(int argc, int) {
  int def = argc >= 2 ? vm_arg(2)->i : 0;
  vm_push_int(reg_read_int(reg_global_name(), reg_local_name(), text_arg(1).c_str(), def));
  return 0;
}

int bi_reg_read_string(int argc, int) {
  std::string def = argc >= 2 ? text_arg(2) : std::string();
  // Bounds the text read; its size goes along with the call.
  char buffer[2048];
  reg_read_string(reg_global_name(), reg_local_name(), text_arg(1).c_str(), def.c_str(), buffer, sizeof buffer);
  vm_push_string(buffer);
  return 0;
}

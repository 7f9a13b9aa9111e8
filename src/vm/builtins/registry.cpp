// Registry builtins: the scripts' own values in the game's settings key.
#include <string>

#include "platform/env.h"
#include "platform/registry.h"
#include "vm/builtins/libraries.h"

namespace {

// Reads and writes script values in the registry as ints or strings, under the key that the global
// and local names give. This helper copies a name or text argument into a std::string, because the
// registry calls want a terminated C string. The copy is a temporary that lives until the end of
// the full call expression, so its pointer must not be kept beyond that.
std::string text(const vm_call& c, int k) { return std::string(c.text_arg(k)); }

int bi_reg_write(const vm_call& c) {
  reg_write_int(reg_global_name(), reg_local_name(), text(c, 1).c_str(), c.int_arg(2));
  vm_push_int(0);
  return 0;
}

int bi_reg_write_string(const vm_call& c) {
  reg_set_string(reg_global_name(), reg_local_name(), text(c, 1).c_str(), text(c, 2).c_str());
  vm_push_int(0);
  return 0;
}

int bi_reg_read(const vm_call& c) {
  vm_push_int(reg_read_int(reg_global_name(), reg_local_name(), text(c, 1).c_str(), c.int_arg(2)));
  return 0;
}

int bi_reg_read_string(const vm_call& c) {
  // The size of this buffer bounds the text that a script can read back.
  char buffer[2048];
  reg_read_string(reg_global_name(), reg_local_name(), text(c, 1).c_str(), text(c, 2).c_str(),
                  buffer, sizeof buffer);
  vm_push_string(buffer);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"reg_write", 0x9a1aceca, VM_BUILTIN_REGULAR, "si", bi_reg_write},
    {"reg_write_string", 0xedb64309, VM_BUILTIN_REGULAR, "ss", bi_reg_write_string},
    {"reg_read", 0x80177286, VM_BUILTIN_REGULAR, "s|i", bi_reg_read},
    {"reg_read$", 0xa2e45c9c, VM_BUILTIN_REGULAR, "s|s", bi_reg_read_string},
};

}  // namespace

std::span<const vm_builtin> vm_lib_registry() { return kTable; }

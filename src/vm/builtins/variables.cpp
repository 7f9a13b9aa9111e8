// Variables by name: scripts read and set variables whose names they build as text.
#include <string>

#include "platform/hash.h"
#include "vm/builtins/libraries.h"
#include "vm/error.h"
#include "vm/variable_names.h"

namespace {

// Only ints and floats have a 32-bit payload of their own; a string or array variable has no
// number to give.
int32_t payload_of(const vm_value* v) {
  if (v->type == VM_INT || v->type == VM_FLOAT) return v->i;
  return 0;
}

int get_int(const vm_call& c, bool quiet, const char* who) {
  std::string name = varnames::complete(c.text_arg(1));
  const vm_value* v = vm_var_find(crc32_string(name.c_str()));
  if (!v) {
    if (!quiet) vm_script_error("%s : 変数[ %s ]は存在しません", who, name.c_str());
    vm_push_int(0);
    return 0;
  }
  vm_push_int(payload_of(v));
  return 0;
}

int get_string(const vm_call& c, bool quiet, const char* who) {
  std::string name = varnames::complete(c.text_arg(1));
  const vm_value* v = vm_var_find(crc32_string(name.c_str()));
  if (!v) {
    if (!quiet) vm_script_error("%s : 変数[ %s ]は存在しません", who, name.c_str());
    vm_push_string("");
    return 0;
  }
  vm_push_string_view(v->type == VM_STRING ? vm_string_view(v->s) : std::string_view());
  return 0;
}

int bi_get_variable(const vm_call& c) { return get_int(c, false, "get_variable"); }
int bi_get_variable_or_zero(const vm_call& c) { return get_int(c, true, "get_variable"); }
int bi_get_variable_str(const vm_call& c) { return get_string(c, false, "get_variable$"); }
int bi_get_variable_str_or_empty(const vm_call& c) { return get_string(c, true, "get_variable$"); }

int bi_set_variable(const vm_call& c) {
  std::string name = varnames::complete(c.text_arg(1));
  const vm_value& value = c.value_arg(2);
  int32_t scope;
  switch (varnames::sigil_of(name)) {
    case varnames::Sigil::eternal:
      scope = VM_ETERNAL;
      break;
    case varnames::Sigil::global:
      scope = VM_GLOBAL;
      break;
    case varnames::Sigil::thread:
      scope = VM_THREAD;
      break;
    case varnames::Sigil::local:
      vm_script_error("set_variable : [ %s ]ローカル変数は設定できません", name.c_str());
      vm_push_int(0);
      return 0;
    default:
      vm_script_error("set_variable : [ %s ]変数名が間違っています", name.c_str());
      vm_push_int(0);
      return 0;
  }
  uint32_t key = crc32_string(name.c_str());
  vm_value* entry = vm_var_lookup(key, scope, nullptr);
  if (!entry) {
    vm_value fresh{};
    fresh.key = key;
    fresh.type = value.type;
    fresh.scope = scope;
    vm_value_init(&fresh);
    entry = vm_var_define(&fresh, nullptr);
  }
  if (entry && (value.type == VM_INT || value.type == VM_STRING)) {
    // The new reference is taken before the old value goes, so a variable set to its own
    // string keeps it alive; the old value is released by its own type.
    vm_value stored{};
    stored.key = key;
    stored.type = value.type;
    stored.scope = scope;
    if (value.type == VM_INT) {
      stored.i = value.i;
    } else {
      stored.s = value.s;
      if (stored.s) ++stored.s->refs;
    }
    vm_value_release(entry);
    *entry = stored;
  }
  vm_push_int(0);
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"get_variable", 0x6e83677a, VM_BUILTIN_REGULAR, "s", bi_get_variable},
    {"bi_get_variable_or_zero", 0xf9a3b675, VM_BUILTIN_REGULAR, "s", bi_get_variable_or_zero},
    {"get_variable$", 0x160176be, VM_BUILTIN_REGULAR, "s", bi_get_variable_str},
    {"bi_get_variable_str_or_empty", 0x86294bfe, VM_BUILTIN_REGULAR, "s",
     bi_get_variable_str_or_empty},
    {"set_variable", 0xcd290aef, VM_BUILTIN_REGULAR, "sv", bi_set_variable},
};

}  // namespace

std::span<const vm_builtin> vm_lib_variables() { return kTable; }

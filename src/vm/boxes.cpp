#include "vm/boxes.h"

#include <cstdio>

#include "host/encoding.h"
#include "host/system.h"

namespace {

int default_retry(const char* text) {
  std::fprintf(stderr, "error: %s\n", host::sjis_to_utf8(text).c_str());
  return VM_BOX_CANCEL;
}
void default_fatal(const char* text) { std::fprintf(stderr, "fatal: %s\n", host::sjis_to_utf8(text).c_str()); }

vm_box_retry_fn g_retry = default_retry;
vm_box_fatal_fn g_fatal = default_fatal;

}  // namespace

void vm_set_box_hooks(vm_box_retry_fn retry, vm_box_fatal_fn fatal) {
  g_retry = retry ? retry : default_retry;
  g_fatal = fatal ? fatal : default_fatal;
}

void vm_box_retry(const char* text) {
  if (g_retry(text) != VM_BOX_RETRY) host::exit_process(-1);
}

void vm_box_fatal(const char* text) {
  g_fatal(text);
  host::exit_process(-1);
}

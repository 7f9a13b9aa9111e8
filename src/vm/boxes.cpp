/*
 * Sends each box through a replaceable function pointer and keeps the process exit outside the
 * hook, so a test's hook changes what is shown but not what follows.
 */
#include "vm/boxes.h"

#include "host/system.h"
#include "platform/msgbox.h"

namespace {

// The window layer's boxes; the Retry box ends the process itself on Cancel.
int default_retry(const char* text) { return win_error_box_retry("%s", text) == IDRETRY ? VM_BOX_RETRY : VM_BOX_CANCEL; }
void default_fatal(const char* text) { win_error_box("%s", text); }

vm_box_retry_fn g_retry = default_retry;
vm_box_fatal_fn g_fatal = default_fatal;

}  // namespace

void vm_set_box_hooks(vm_box_retry_fn retry, vm_box_fatal_fn fatal) {
  // A null restores the default for that box alone.
  g_retry = retry ? retry : default_retry;
  g_fatal = fatal ? fatal : default_fatal;
}

void vm_box_retry(const char* text) {
  // Any answer but VM_BOX_RETRY ends the process, not just VM_BOX_CANCEL.
  if (g_retry(text) != VM_BOX_RETRY) host::exit_process(-1);
}

void vm_box_fatal(const char* text) {
  g_fatal(text);
  // Hooks may return, so the exit here is what keeps [[noreturn]] true.
  host::exit_process(-1);
}

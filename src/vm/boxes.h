// The two message boxes the script machine shows itself: the Retry/Cancel error box and the
// fatal box. They are the window layer's win_error_box_retry and win_error_box unless a test
// puts hooks in their place. Cancel on the Retry box and every fatal box end the process with -1.
#pragma once

enum : int { VM_BOX_RETRY = 4, VM_BOX_CANCEL = 2 };

using vm_box_retry_fn = int (*)(const char* text);  // VM_BOX_RETRY or VM_BOX_CANCEL
using vm_box_fatal_fn = void (*)(const char* text);
void vm_set_box_hooks(vm_box_retry_fn retry, vm_box_fatal_fn fatal);

// Shows the Retry/Cancel box; returns only for Retry.
void vm_box_retry(const char* text);
// Shows the fatal box and ends the process with -1.
[[noreturn]] void vm_box_fatal(const char* text);

#include "vm/vm.h"

#include "vm/boxes.h"
#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm_hooks.h"

void vm_reset_all() {
  vm_threads_reset();
  vm_object_free_all();
  vm_var_tables_reset();
  vm_interpreter_reset();
  vm_error_reset();
  vm_builtin_extras_reset();
  vm_set_file_access(vm_default_file_access());
  vm_set_load_object_hook(nullptr);
  vm_set_readmark_link_hook(nullptr);
  vm_set_box_hooks(nullptr, nullptr);
  vm_set_text_skip_now(nullptr);
  vm_scheduler_reset();
  vm_event_reset();
  vm_hooks_reset();
}

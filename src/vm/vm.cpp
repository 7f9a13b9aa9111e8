#include "vm/vm.h"

#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/reset_parts.h"
#include "vm/scheduler.h"
#include "vm/text_file.h"
#include "vm/thread.h"
#include "vm/user_data.h"
#include "vm/value.h"
#include "vm/vm_hooks.h"

// Each unit of the machine owns its state and resets all of it; this lists every unit.
void vm_reset_all() {
  vm_threads_reset();
  vm_object_free_all();
  vm_callbacks_clear();
  vm_detail::var_tables_reset();
  vm_interpreter_reset();
  vm_detail::error_reset();
  vm_detail::builtin_extras_reset();
  vm_detail::scheduler_reset();  // the clock with the run state
  vm_detail::event_reset();
  vm_detail::text_files_reset();
  user_data_root_set("");
  vm_detail::hooks_reset();
  vm_detail::pending_reset();
}

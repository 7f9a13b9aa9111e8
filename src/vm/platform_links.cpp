/*
 * Connects the platform and input layers to the script machine by filling their function tables.
 */
#include "vm/platform_links.h"

#include <cstdio>

#include "platform/config.h"
#include "platform/input_links.h"
#include "platform/platform_hooks.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/vm_hooks.h"

namespace {

// Only the value 1 counts as release mode; the reset value -1 answers 0.
int release_mode() { return vm_error_silent_get() == 1; }

}  // namespace

int vm_script_position(char* name, int name_size, int* line) {
  vm_thread* t = vm_thread_current();
  if (!t || name_size <= 0) return 0;
  for (int i = t->depth; i >= 0; --i) {
    const vm_frame& f = t->frames[i];
    vm_object* obj = vm_object_by_code(f.ip);
    // Frame 0 needs no read marks but still needs an object, so the walk can end without an
    // answer.
    if (!obj || (!obj->readmark && i > 0)) continue;
    std::snprintf(name, static_cast<size_t>(name_size), "%s", obj->name);
    if (line) *line = f.line;
    return 1;
  }
  return 0;
}

void vm_platform_links_install() {
  platform_hooks().silent = release_mode;
  platform_hooks().script_position = vm_script_position;
  cfg_links links{};
  links.release_mode = release_mode;
  cfg_links_set(links);
}

void input_links_use_script_machine() {
  input_links& l = input_links_get();
  l.vm_time_now = vm_time_now;
  // The hook table is fetched on each call, so a member replaced later still takes effect.
  l.vm_skip_mode_set = [](int mode) { vm_hooks_get().skip_mode_set(mode); };
  l.vm_choice_skip_active = [] { return vm_hooks_get().choice_skip_active(); };
}

#include "vm/platform_links.h"

#include <cstdio>

#include "vm/object.h"
#include "vm/thread.h"

int vm_script_position(char* name, int name_size, int* line) {
  vm_thread* t = vm_thread_current();
  if (!t || name_size <= 0) return 0;
  for (int i = t->depth; i >= 0; --i) {
    const vm_frame& f = t->frames[i];
    vm_object* obj = vm_object_by_code(f.ip);
    if (!obj || (!obj->readmark && i > 0)) continue;
    std::snprintf(name, static_cast<size_t>(name_size), "%s", obj->name);
    if (line) *line = f.line;
    return 1;
  }
  return 0;
}

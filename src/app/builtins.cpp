#include "app/builtins.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/frontbuffer_builtins.h"
#include "graphics/page_builtins.h"
#include "graphics/screen_view_builtins.h"
#include "graphics/sprite_builtins.h"
#include "text/text_builtins.h"
#include "vm/builtins/libraries.h"
#include "vm/dispatch.h"

namespace {

using library = std::span<const vm_builtin> (*)();

// Every script library of the engine. A new library is one more entry here.
constexpr library kLibraries[] = {
    vm_lib_calls,
    vm_lib_threads,
    vm_lib_clock,
    vm_lib_events,
    vm_lib_debug,
    vm_lib_strings,
    vm_lib_maths,
    vm_lib_arrays,
    vm_lib_text_files,
    vm_lib_registry,
    vm_lib_variables,
    vm_lib_input,
    vm_lib_click_areas,
    vm_lib_gestures,
    text_lib_fonts,
    text_lib_console,
    text_lib_backlog,
    graphics_lib_sprites,
    graphics_lib_pages,
    graphics_lib_frontbuffer,
    graphics_lib_screen_view,
};

std::vector<vm_builtin> assemble() {
  std::vector<vm_builtin> all;
  for (library lib : kLibraries) {
    std::span<const vm_builtin> t = lib();
    all.insert(all.end(), t.begin(), t.end());
  }
  // Equal keys stay next to each other, so the dispatcher's install reports them.
  std::stable_sort(all.begin(), all.end(),
                   [](const vm_builtin& a, const vm_builtin& b) { return a.key < b.key; });
  return all;
}

}  // namespace

std::span<const vm_builtin> app_builtin_table() {
  static const std::vector<vm_builtin> table = assemble();
  return table;
}

void app_register_builtins() {
  std::string why;
  if (!vm_builtins_install(app_builtin_table(), &why)) {
    // A table that cannot be installed is a fault of the build itself (its test catches it).
    std::fprintf(stderr, "tessel: builtin table: %s\n", why.c_str());
    std::abort();
  }
}

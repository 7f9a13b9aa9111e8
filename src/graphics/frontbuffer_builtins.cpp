// get_frontbuffer and set_frontbuffer: which page the window shows. Showing another page
// re-applies the window's display mode.
#include "graphics/frontbuffer_builtins.h"

#include "graphics/display_modes.h"
#include "graphics/page.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "vm/error.h"

namespace {

int32_t handle_of(const page* p) { return p ? p->handle : 0; }

int bi_get_frontbuffer(const vm_call&) {
  vm_push_int(handle_of(screen_get_frontbuffer()));
  return 0;
}

int bi_set_frontbuffer(const vm_call& c) {
  page* before = screen_get_frontbuffer();
  page* p = page_from_handle(c.int_arg(1));
  if (!p) {
    vm_script_error("set_frontbuffer : ページが存在しません");
    vm_push_int(handle_of(before));
    return 0;
  }
  // The front page holds one reference of its tracker, handed from the old page to the new.
  if (before) {
    page_tracker* t = page_tracker_find(before);
    if (t && !t->permanent) t->refs -= 1;
  }
  screen_set_frontbuffer(p);
  window_reapply_mode();
  if (page_tracker* t = page_tracker_find(p)) {
    if (!t->permanent) t->refs += 1;
  } else {
    page_tracker_create_front(1);
  }
  page_rect whole{0, 0, p->width, p->height};
  page_invalidate(p, &whole);
  vm_push_int(handle_of(before));
  return 0;
}

constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"get_frontbuffer", 0x3e11f2c5, VM_BUILTIN_REGULAR, "", bi_get_frontbuffer},
    {"set_frontbuffer", 0x2399d761, VM_BUILTIN_REGULAR, "i", bi_set_frontbuffer},
};

}  // namespace

std::span<const vm_builtin> graphics_lib_frontbuffer() { return kTable; }

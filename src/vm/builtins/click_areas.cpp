// Click-area builtins: a thread's areas and the current frame's group callbacks, polled once per
// frame by the script. The areas themselves are the platform's (platform/click_area.h).
#include <cstring>

#include "platform/click_area.h"
#include "vm/builtins/libraries.h"
#include "vm/object.h"

namespace {

void free_areas(vm_thread* t) {
  delete static_cast<click_area_list*>(t->click_areas);
  t->click_areas = nullptr;
}

click_area_list* areas_of(vm_thread* t) {
  if (t->click_areas == nullptr) {
    // The thread's reset frees its areas (the table keeps one entry per hook).
    vm_thread_add_reset_hook(free_areas);
    t->click_areas = new click_area_list();
  }
  return static_cast<click_area_list*>(t->click_areas);
}

struct area_context {
  vm_thread* t;
  click_area_frame words;
  click_area_thread view;
};

area_context area_begin() {
  area_context c{};
  c.t = vm_thread_current();
  static_assert(sizeof(c.words) == sizeof(vm_frame{}.click));
  std::memcpy(&c.words, vm_frame_current()->click, sizeof c.words);
  c.view = {areas_of(c.t),        &c.t->click_origin_x, &c.t->click_origin_y, c.t->depth,
            &c.t->pending_decide, &c.t->pending_cancel, &c.t->pending_skip};
  return c;
}

void area_end(area_context& c, vm_frame* f) { std::memcpy(f->click, &c.words, sizeof c.words); }

int bi_area_add(const vm_call& c) {
  area_context a = area_begin();
  area_add(a.view, a.words, c.int_arg(1), c.int_arg(2), c.int_arg(3), c.int_arg(4), c.int_arg(5),
           c.int_arg(6), c.int_arg(7), c.int_arg(8), c.int_arg(9));
  area_end(a, vm_frame_current());
  vm_push_int(0);
  return 0;
}
int bi_area_origin(const vm_call& c) {
  vm_thread* t = vm_thread_current();
  t->click_origin_x = c.int_arg(1);
  t->click_origin_y = c.int_arg(2);
  vm_push_int(0);
  return 0;
}
int bi_area_handlers(const vm_call& c) {
  area_context a = area_begin();
  area_handlers(a.words, c.int_arg(1), c.int_arg(2), c.int_arg(3), c.int_arg(4));
  area_end(a, vm_frame_current());
  vm_push_int(0);
  return 0;
}
int bi_area_clear(const vm_call&) {
  area_context a = area_begin();
  area_clear(a.view, a.words);
  area_end(a, vm_frame_current());
  vm_push_int(0);
  return 0;
}
// Stack-managing: the poll first completes its own call, then enters at most one callback.
int bi_area_poll(const vm_call& c) {
  vm_stack_complete(c, 0);
  vm_frame* f = vm_frame_current();
  area_context a = area_begin();
  vm_callbacks_clear();
  area_poll(a.view, a.words, vm_callback_defer);
  // The frame's words are stored before the callback opens its frame above this one.
  area_end(a, f);
  vm_callbacks_enter();
  return 0;
}

constexpr vm_builtin kTable[] = {
    {"bi_area_add", 0xf8d18340, VM_BUILTIN_REGULAR, "iiiiiiii|i", bi_area_add},
    {"bi_area_origin", 0xd538f7b5, VM_BUILTIN_REGULAR, "ii", bi_area_origin},
    {"bi_area_handlers", 0xa7c6e918, VM_BUILTIN_REGULAR, "ii|ii", bi_area_handlers},
    {"bi_area_clear", 0x4e1eb9d0, VM_BUILTIN_REGULAR, "", bi_area_clear},
    {"bi_area_poll", 0x3a3bfb29, VM_BUILTIN_STACK, "", bi_area_poll},
};

}  // namespace

std::span<const vm_builtin> vm_lib_click_areas() { return kTable; }

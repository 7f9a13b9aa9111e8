// The front page for scripts: the one builtin of the front-page wrappers the scripts need now
// (the page the message console and free text draw on when a game has no page of its own).
#include "app/builtins.h"
#include "graphics/page.h"
#include "graphics/presentation.h"

namespace {

int bi_get_frontbuffer(const vm_call&) {
  auto* p = static_cast<page*>(screen_get_frontbuffer());
  vm_push_int(p && page_alive(p) ? p->handle : 0);
  return 0;
}

constexpr vm_builtin kScreen[] = {
    {"get_frontbuffer", 0x3e11f2c5, VM_BUILTIN_REGULAR, "", bi_get_frontbuffer},
};

}  // namespace

std::span<const vm_builtin> app_lib_screen() { return kScreen; }

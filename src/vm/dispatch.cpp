#include "vm/dispatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vm/builtin_table.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/thread.h"

namespace {

std::vector<vm_builtin> g_extras;
std::vector<const vm_builtin*> g_sorted;  // by key; rebuilt when the extras change
bool g_built = false;

void build() {
  g_sorted.clear();
  for (const auto& b : vm_builtin_table()) g_sorted.push_back(&b);
  for (const auto& b : g_extras) g_sorted.push_back(&b);
  // The table's entries come first, so a key of the table keeps its handler.
  std::stable_sort(g_sorted.begin(), g_sorted.end(), [](const vm_builtin* a, const vm_builtin* b) { return a->key < b->key; });
  g_built = true;
}

inline uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const vm_builtin* vm_builtin_by_key(uint32_t key) {
  if (!g_built) build();
  auto it = std::lower_bound(g_sorted.begin(), g_sorted.end(), key, [](const vm_builtin* b, uint32_t k) { return b->key < k; });
  return it != g_sorted.end() && (*it)->key == key ? *it : nullptr;
}

const vm_builtin* vm_builtin_by_name(const char* name) {
  for (const auto& b : vm_builtin_table())
    if (std::strcmp(b.name, name) == 0) return &b;
  for (const auto& b : g_extras)
    if (std::strcmp(b.name, name) == 0) return &b;
  return nullptr;
}

void vm_builtin_add_extra(const vm_builtin& b) {
  g_extras.push_back(b);
  g_built = false;
}

void vm_builtin_extras_reset() {
  g_extras.clear();
  g_built = false;
}

void vm_call_builtin(int discard) {
  const uint8_t* q = vm_fetch_bytes(6);
  if (!q) return;
  uint32_t key = rd32(q);
  auto argc = static_cast<int16_t>(q[4] | (q[5] << 8));
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  if (argc < 0 || f->sp - argc < 1) {
    vm_code_fault("bad argument count", f->ip);
    return;
  }
  int32_t base = f->sp - argc;
  const vm_builtin* b = vm_builtin_by_key(key);
  if (!b) {
    vm_script_error("組み込み関数[%08X]は定義されていません", key);
    // An undefined builtin yields an int 0 so the stack stays consistent.
    vm_push_int(0);
    vm_stack_discard(base, f->sp, discard);
    return;
  }
  if (b->kind == VM_BUILTIN_STACK) {
    b->handler(argc, discard);
    return;
  }
  int32_t sp0 = f->sp;
  int depth0 = t->depth;
  int r = b->handler(argc, discard);
  if (vm_thread_current() != t || t->depth != depth0) return;  // the handler has moved the thread on
  f = vm_frame_current();
  if (b->kind == VM_BUILTIN_RETRYABLE && r != 0) {
    // Not finished: the same call runs again next cycle on untouched arguments.
    while (f->sp > sp0) vm_pop();
    vm_status = 1;
    f->ip -= 8;
    return;
  }
  // Every handler leaves exactly one result; one that pushed nothing yields an int 0.
  if (f->sp <= sp0) vm_push_int(0);
  if (base > f->sp - 1) base = f->sp - 1;
  vm_stack_discard(base, f->sp, discard);
}

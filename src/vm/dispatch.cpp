#include "vm/dispatch.h"
#include "vm/reset_parts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/thread.h"

namespace {

struct slot {
  const vm_builtin* entry;
  vm_signature sig;
};

struct extra {
  vm_builtin entry;
  vm_signature sig;
};

// The installed table stays for the life of the process; the extras go with vm_reset_all.
struct builtin_registry {
  std::vector<uint32_t> keys;                  // ascending, dense for the bisection
  std::vector<slot> table;                     // the entry of each key
  std::vector<std::unique_ptr<extra>> extras;  // ascending keys, equal keys in order of addition
};

builtin_registry g_reg;

// What the last lookups of each key found: a call site calls the same builtin every time, and
// a handful of builtins make up most calls. Emptied whenever the table or the extras change.
struct found_builtin {
  uint32_t key;
  const vm_builtin* entry;  // nullptr: empty
  const vm_signature* sig;
};
constexpr size_t kFoundSlots = 256;
found_builtin g_found[kFoundSlots];

inline size_t found_slot(uint32_t key) { return (key * 0x9E3779B1u) >> 24; }
void found_clear() {
  for (found_builtin& f : g_found) f = found_builtin{};
}

inline uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const slot* table_slot(uint32_t key) {
  auto it = std::lower_bound(g_reg.keys.begin(), g_reg.keys.end(), key);
  return it != g_reg.keys.end() && *it == key
             ? &g_reg.table[static_cast<size_t>(it - g_reg.keys.begin())]
             : nullptr;
}

const extra* extra_of(uint32_t key) {
  auto it = std::lower_bound(
      g_reg.extras.begin(), g_reg.extras.end(), key,
      [](const std::unique_ptr<extra>& e, uint32_t k) { return e->entry.key < k; });
  return it != g_reg.extras.end() && (*it)->entry.key == key ? it->get() : nullptr;
}

}  // namespace

bool vm_builtins_install(std::span<const vm_builtin> table, std::string* why) {
  std::vector<uint32_t> keys;
  std::vector<slot> slots;
  keys.reserve(table.size());
  slots.reserve(table.size());
  for (const vm_builtin& b : table) {
    if (!b.name || !b.handler || !b.args) {
      *why = std::string(b.name ? b.name : "?") + ": no name, handler or signature";
      return false;
    }
    if (!keys.empty() && keys.back() >= b.key) {
      *why = std::string(b.name) + (keys.back() == b.key ? ": key of " : ": key below ") +
             slots.back().entry->name;
      return false;
    }
    slot s{&b, {}};
    std::string bad;
    if (!vm_signature_parse(b.args, &s.sig, &bad)) {
      *why = std::string(b.name) + ": " + bad;
      return false;
    }
    keys.push_back(b.key);
    slots.push_back(std::move(s));
  }
  g_reg.keys = std::move(keys);
  g_reg.table = std::move(slots);
  found_clear();
  return true;
}

const vm_builtin* vm_builtin_by_key(uint32_t key) {
  if (const slot* s = table_slot(key)) return s->entry;
  const extra* e = extra_of(key);
  return e ? &e->entry : nullptr;
}

const vm_builtin* vm_builtin_by_name(const char* name) {
  for (const slot& s : g_reg.table)
    if (std::strcmp(s.entry->name, name) == 0) return s.entry;
  return vm_builtin_extra_by_name(name);
}

const vm_builtin* vm_builtin_extra_by_name(const char* name) {
  for (const auto& e : g_reg.extras)
    if (std::strcmp(e->entry.name, name) == 0) return &e->entry;
  return nullptr;
}

bool vm_builtin_add_extra(const vm_builtin& b) {
  auto e = std::make_unique<extra>();
  e->entry = b;
  std::string why;
  if (!b.args || !vm_signature_parse(b.args, &e->sig, &why)) return false;
  auto at = std::upper_bound(
      g_reg.extras.begin(), g_reg.extras.end(), b.key,
      [](uint32_t k, const std::unique_ptr<extra>& x) { return k < x->entry.key; });
  g_reg.extras.insert(at, std::move(e));
  found_clear();
  return true;
}

void vm_detail::builtin_extras_reset() {
  g_reg.extras.clear();
  found_clear();
}

void vm_call_builtin(int discard) {
  const uint8_t* q = vm_fetch_bytes(6);
  if (!q) return;
  vm_call_builtin_operands(rd32(q), static_cast<int16_t>(q[4] | (q[5] << 8)), discard);
}

void vm_call_builtin_operands(uint32_t key, int16_t argc, int discard) {
  vm_thread* t = vm_thread_current();
  vm_frame* f = vm_frame_current();
  if (argc < 0 || f->sp - argc < 1) {
    vm_code_fault("bad argument count", f->ip);
    return;
  }
  int32_t base = f->sp - argc;
  const vm_builtin* b;
  const vm_signature* sig;
  found_builtin& found = g_found[found_slot(key)];
  if (found.entry && found.key == key) {
    b = found.entry;
    sig = found.sig;
  } else if (const slot* s = table_slot(key)) {
    b = s->entry;
    sig = &s->sig;
    found = {key, b, sig};
  } else if (const extra* e = extra_of(key)) {
    b = &e->entry;
    sig = &e->sig;
    found = {key, b, sig};
  } else {
    vm_script_error("組み込み関数[%08X]は定義されていません", key);
    // An undefined builtin yields an int 0 so the stack stays consistent.
    vm_push_int(0);
    vm_stack_discard(base, f->sp, discard);
    return;
  }
  const vm_call call(t, base, argc, discard, b, sig);
  if (b->kind == VM_BUILTIN_STACK) {
    b->handler(call);
    return;
  }
  int32_t sp0 = f->sp;
  int depth0 = t->depth;
  int r = b->handler(call);
  if (vm_thread_current() != t || t->depth != depth0)
    return;  // the handler has moved the thread on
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
  if (!discard && base >= 1 && f->sp - 1 > base) {
    // The commonest end, as vm_stack_discard makes it: the arguments go, the result takes their
    // place.
    vm_value* st = t->stack.data();
    for (int32_t i = base; i < f->sp - 1; ++i) vm_value_release(&st[i]);
    vm_value_move(&st[base], &st[f->sp - 1]);
    f->sp = base + 1;
    return;
  }
  vm_stack_discard(base, f->sp, discard);
}

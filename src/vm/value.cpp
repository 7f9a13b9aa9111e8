#include "vm/value.h"
#include "vm/reset_parts.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/encoding.h"
#include "vm/error.h"
#include "vm/thread.h"

namespace {

// Live counts of every string and array ever made and not yet released: never reset, so a
// test that leaks across a reset still sees it.
int64_t g_live_strings = 0;
int64_t g_live_arrays = 0;

// The variable tables shared by every thread.
struct shared_tables {
  vm_var_table eternal;
  vm_var_table global;
};

shared_tables g_vars;

// Scripts make and drop short strings at every concatenation, so strings whose memory fits in
// 256 bytes come from free lists of 16-byte size classes instead of the allocator; memory of a
// class stays with it (at most kPoolKeep blocks). Each string's memory starts with a small
// header naming its class, so a string may have room beyond its size: a concatenation leaves
// room to append to its result in place. Sanitizer builds allocate every string on its own, so
// that a string used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
constexpr size_t kPoolStep = 16;
constexpr size_t kPoolClasses = 16;
constexpr uint32_t kUnpooled = kPoolClasses;  // the class of memory from the allocator alone
constexpr int kPoolKeep = 4096;

struct alignas(8) string_header {
  uint32_t size_class;
};
constexpr size_t kHeader = sizeof(string_header) < 8 ? 8 : sizeof(string_header);

struct free_block {
  free_block* next;
};
struct string_pool {
  free_block* head[kPoolClasses] = {};
  int count[kPoolClasses] = {};
};
string_pool g_pool;

// Bytes of memory for a string of `size` bytes of text (its NUL included).
inline size_t string_bytes(int32_t size) {
  return kHeader + offsetof(vm_string, text) + static_cast<size_t>(size);
}
inline string_header* header_of(vm_string* s) {
  return reinterpret_cast<string_header*>(reinterpret_cast<char*>(s) - kHeader);
}
// Text bytes (NUL included) the memory of s holds.
inline size_t string_room(vm_string* s) {
  uint32_t c = header_of(s)->size_class;
  if (c == kUnpooled) return static_cast<size_t>(s->size);
  return (c + 1) * kPoolStep - kHeader - offsetof(vm_string, text);
}

// A string of `size` bytes of text in memory for at least `room` bytes (room >= size).
vm_string* string_alloc(int32_t size, int32_t room) {
  size_t bytes = string_bytes(room);
  size_t c = (bytes - 1) / kPoolStep;
  void* p;
  if (kPooled && c < kPoolClasses) {
    if (free_block* b = g_pool.head[c]) {
      g_pool.head[c] = b->next;
      --g_pool.count[c];
      p = b;
    } else {
      p = std::malloc((c + 1) * kPoolStep);
    }
  } else {
    c = kUnpooled;
    p = std::malloc(string_bytes(size));
  }
  if (!p) std::abort();
  static_cast<string_header*>(p)->size_class = static_cast<uint32_t>(c);
  auto* s = reinterpret_cast<vm_string*>(static_cast<char*>(p) + kHeader);
  s->refs = 1;
  s->save_mark = 0;
  s->size = size;
  ++g_live_strings;
  return s;
}
vm_string* string_alloc(int32_t size) { return string_alloc(size, size); }

}  // namespace

uint64_t vm_detail::code_writes = 0;

vm_string* vm_string_new(std::string_view text) {
  auto* s = string_alloc(static_cast<int32_t>(text.size() + 1));
  if (!text.empty()) std::memcpy(s->text, text.data(), text.size());
  s->text[text.size()] = 0;
  return s;
}

vm_string* vm_string_from_bytes(const char* bytes, int32_t size) {
  if (size < 0) size = 0;
  bool terminated = size > 0 && bytes[size - 1] == 0;
  auto* s = string_alloc(terminated ? size : size + 1);
  if (size > 0) std::memcpy(s->text, bytes, static_cast<size_t>(size));
  s->text[s->size - 1] = 0;
  return s;
}

vm_string* vm_string_concat(const vm_string* a, const vm_string* b) {
  int32_t la = a ? a->size - 1 : 0, lb = b ? b->size - 1 : 0;
  auto* s = string_alloc(la + lb + 1);
  if (la) std::memcpy(s->text, a->text, static_cast<size_t>(la));
  if (lb) std::memcpy(s->text + la, b->text, static_cast<size_t>(lb));
  s->text[la + lb] = 0;
  return s;
}

vm_string* vm_string_append(vm_string* a, const vm_string* b) {
  int32_t la = a->size - 1, lb = b ? b->size - 1 : 0;
  if (a->refs == 1 && static_cast<size_t>(la + lb + 1) <= string_room(a)) {
    if (lb) std::memmove(a->text + la, b->text, static_cast<size_t>(lb));
    a->size = la + lb + 1;
    a->text[la + lb] = 0;
    return a;
  }
  // A new text, with room for as much again while it is short: texts are built piece by piece.
  int32_t size = la + lb + 1;
  vm_string* s = string_alloc(size, size < 64 ? 2 * size : size);
  if (la) std::memcpy(s->text, a->text, static_cast<size_t>(la));
  if (lb) std::memcpy(s->text + la, b->text, static_cast<size_t>(lb));
  s->text[la + lb] = 0;
  vm_string_release(a);
  return s;
}

void vm_detail::string_free(vm_string* s) {
  --g_live_strings;
  string_header* h = header_of(s);
  uint32_t c = h->size_class;
  if (c < kPoolClasses && g_pool.count[c] < kPoolKeep) {
    auto* b = reinterpret_cast<free_block*>(h);
    b->next = g_pool.head[c];
    g_pool.head[c] = b;
    ++g_pool.count[c];
    return;
  }
  std::free(h);
}

vm_array* vm_array_new(int32_t type, int32_t dim1, int32_t dim2, int32_t dim3) {
  if (dim1 < 1) dim1 = 1;
  if (dim2 < 1) dim2 = 1;
  if (dim3 < 1) dim3 = 1;
  int64_t n = int64_t(dim1) * dim2 * dim3;
  if (n > vm_array_max_elements || int64_t(dim1) * dim2 > vm_array_max_elements) return nullptr;
  auto* a = static_cast<vm_array*>(
      std::calloc(1, offsetof(vm_array, elems) + static_cast<size_t>(n) * sizeof(vm_elem)));
  if (!a) std::abort();
  a->refs = 1;
  a->dim1 = dim1;
  a->dim2 = dim2;
  a->dim3 = dim3;
  if (type == VM_STRING_ARRAY)
    for (int64_t i = 0; i < n; ++i) a->elems[i].s = vm_string_new("");
  ++g_live_arrays;
  return a;
}

void vm_detail::array_free(vm_array* a, int32_t type) {
  if (type == VM_STRING_ARRAY) {
    int64_t n = vm_array_count(a);
    for (int64_t i = 0; i < n; ++i) vm_string_release(a->elems[i].s);
  }
  --g_live_arrays;
  std::free(a);
}

int32_t vm_subscript_wrap(int32_t i, int32_t d) {
  if (d <= 0) return 0;
  int32_t r = static_cast<int32_t>(int64_t(i) % d);
  return r < 0 ? r + d : r;
}

vm_elem* vm_array_at(vm_array* a, int32_t i1, int32_t i2, int32_t i3) {
  if (!a || a->dim1 < 1 || a->dim2 < 1 || a->dim3 < 1) {
    vm_script_error("配列が初期化されていません。");
    return nullptr;
  }
  int64_t k = (int64_t(vm_subscript_wrap(i1, a->dim1)) * a->dim2 + vm_subscript_wrap(i2, a->dim2)) *
                  a->dim3 +
              vm_subscript_wrap(i3, a->dim3);
  return &a->elems[k];
}

void vm_value_init(vm_value* v) {
  switch (v->type) {
    case VM_STRING:
      v->s = vm_string_new("");
      break;
    case VM_INT_ARRAY:
    case VM_FLOAT_ARRAY:
    case VM_STRING_ARRAY:
      v->a = vm_array_new(v->type, 1, 1, 1);
      break;
    case VM_FLOAT:
      v->s = nullptr;
      v->f = 0.0f;
      break;
    default:
      v->s = nullptr;
      v->i = 0;
      break;
  }
}

bool vm_value_truth(const vm_value* v) {
  switch (v->type) {
    case VM_INT:
      return v->i != 0;
    case VM_FLOAT:
      return v->f != 0.0f;
    case VM_STRING:
      return v->s && v->s->size > 1;
    case VM_INT_ARRAY:
    case VM_FLOAT_ARRAY:
    case VM_STRING_ARRAY:
      return v->a != nullptr;
    default:
      return v->i != 0;
  }
}

int vm_text_compare(std::string_view a, std::string_view b) {
  auto pa = reinterpret_cast<const unsigned char*>(a.data());
  auto pb = reinterpret_cast<const unsigned char*>(b.data());
  size_t na = a.size(), nb = b.size(), i = 0;
  // Units that are equal take the same bytes in both texts, so one index walks both.
  while (i < na && i < nb) {
    unsigned char x = pa[i], y = pb[i];
    bool dx = host::sjis_lead(x) && i + 1 < na, dy = host::sjis_lead(y) && i + 1 < nb;
    uint32_t ua = dx ? uint32_t(x) << 8 | pa[i + 1] : (x >= 'A' && x <= 'Z') ? x + 32u : x;
    uint32_t ub = dy ? uint32_t(y) << 8 | pb[i + 1] : (y >= 'A' && y <= 'Z') ? y + 32u : y;
    if (ua != ub) return ua < ub ? -1 : 1;
    i += dx ? 2 : 1;
  }
  if (i < na) return 1;
  if (i < nb) return -1;
  return 0;
}

int64_t vm_live_strings() { return g_live_strings; }
int64_t vm_live_arrays() { return g_live_arrays; }

void vm_var_table_append(vm_var_table* t, const vm_value& v) {
  if (t->capacity == 0) {
    t->capacity = 1024;
    t->entries.reserve(1024);
  }
  t->entries.push_back(v);
  if (static_cast<int64_t>(t->entries.size()) >= t->capacity - 8) {
    t->capacity += 256;
    t->entries.reserve(static_cast<size_t>(t->capacity));
  }
}

void vm_var_table_clear(vm_var_table* t) {
  for (auto& v : t->entries) vm_value_release(&v);
  t->entries.clear();
  t->entries.shrink_to_fit();
  t->capacity = 0;
}

vm_var_table* vm_eternal_table() { return &g_vars.eternal; }
vm_var_table* vm_global_table() { return &g_vars.global; }

void vm_detail::var_tables_reset() {
  vm_var_table_clear(&g_vars.eternal);
  vm_var_table_clear(&g_vars.global);
}

namespace {

vm_value* table_lookup(vm_var_table* t, uint32_t key, uint8_t* slot, int32_t* index) {
  auto count = static_cast<int32_t>(t->entries.size());
  if (slot) {
    int32_t cached = vm_slot_get(slot);
    if (cached >= 0 && cached < count && t->entries[cached].key == key) {
      *index = cached;
      return &t->entries[cached];
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    if (t->entries[k].key == key) {
      // Slot words are 16 bits: entries beyond their reach are simply searched every time.
      if (slot && k <= 0x7FFF) vm_slot_put(slot, static_cast<int16_t>(k));
      *index = k;
      return &t->entries[k];
    }
  }
  return nullptr;
}

vm_value* local_slot(uint8_t* slot) {
  vm_thread* t = vm_thread_current();
  if (!t || !slot) return nullptr;
  vm_frame* f = vm_frame_current();
  int64_t k = int64_t(f->base) + vm_slot_get(slot);
  if (k < 1 || k >= f->sp) return nullptr;
  return &t->stack[static_cast<size_t>(k)];
}

vm_var_table* table_of(int32_t scope) {
  switch (scope) {
    case VM_ETERNAL:
      return &g_vars.eternal;
    case VM_GLOBAL:
      return &g_vars.global;
    case VM_THREAD: {
      vm_thread* t = vm_thread_current();
      return t ? &t->vars : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

vm_value* vm_var_lookup(uint32_t key, int32_t scope, uint8_t* slot) {
  if (scope == VM_LOCAL) return local_slot(slot);
  vm_var_table* t = table_of(scope);
  if (!t) return nullptr;
  int32_t index;
  // The thread table does not use the slot word.
  return table_lookup(t, key, scope == VM_THREAD ? nullptr : slot, &index);
}

vm_value* vm_var_define(const vm_value* value, uint8_t* slot) {
  vm_value* e = nullptr;
  if (value->scope == VM_LOCAL) {
    e = local_slot(slot);
  } else if (vm_var_table* t = table_of(value->scope)) {
    int32_t index;
    uint8_t* s = value->scope == VM_THREAD ? nullptr : slot;
    e = table_lookup(t, value->key, s, &index);
    if (!e) {
      vm_value fresh{};
      fresh.key = value->key;
      fresh.type = VM_INT;
      fresh.scope = value->scope;
      vm_var_table_append(t, fresh);
      index = static_cast<int32_t>(t->entries.size()) - 1;
      if (s && index <= 0x7FFF) vm_slot_put(s, static_cast<int16_t>(index));
      e = &t->entries[static_cast<size_t>(index)];
    }
  }
  if (!e) {
    vm_value tmp = *value;
    vm_value_release(&tmp);
    return nullptr;
  }
  vm_value_release(e);
  *e = *value;
  return e;
}

vm_value* vm_var_find(uint32_t key) {
  if (vm_value* v = vm_var_find_shared(key)) return v;
  if (vm_thread* t = vm_thread_current()) {
    int32_t index;
    return table_lookup(&t->vars, key, nullptr, &index);
  }
  return nullptr;
}

vm_value* vm_var_find_shared(uint32_t key) {
  int32_t index;
  if (vm_value* v = table_lookup(&g_vars.eternal, key, nullptr, &index)) return v;
  return table_lookup(&g_vars.global, key, nullptr, &index);
}

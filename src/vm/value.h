// Script values: the value record, reference-counted strings and arrays, the variable tables of
// the four scopes and their lookups.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

enum : int32_t {
  VM_INT = 0,
  VM_FLOAT = 1,
  VM_STRING = 2,
  VM_INT_ARRAY = 3,
  VM_FLOAT_ARRAY = 4,
  VM_STRING_ARRAY = 5,
};
enum : int32_t { VM_ETERNAL = 0, VM_GLOBAL = 1, VM_THREAD = 2, VM_LOCAL = 3 };

struct vm_string {
  int32_t refs;
  int32_t save_mark;
  int32_t size;  // bytes of text including the terminating NUL (the empty string has size 1)
  char text[1];  // size bytes, NUL-terminated
};

// One element of an array: 32 bits of int or float, or a string reference (pointer-sized here).
union vm_elem {
  int32_t i;
  uint32_t bits;
  float f;
  vm_string* s;
};

struct vm_array {
  int32_t refs;
  int32_t save_mark;
  int32_t dim1, dim2, dim3;  // each at least 1; one dimension of n is 1, 1, n
  vm_elem elems[1];          // dim1 * dim2 * dim3 elements
};

// In memory the payload is pointer-sized; on disk it is the 32-bit field of the value record.
struct vm_value {
  uint32_t key;
  int32_t type;
  int32_t scope;
  union {
    int32_t i;
    uint32_t bits;
    float f;
    vm_string* s;
    vm_array* a;
  };
};

inline bool vm_type_is_ref(int32_t type) { return type >= VM_STRING && type <= VM_STRING_ARRAY; }
inline bool vm_type_is_array(int32_t type) {
  return type >= VM_INT_ARRAY && type <= VM_STRING_ARRAY;
}

// Strings. A new string has refs 1; strings are never changed after they are made while more
// than one holder has them. Strings are made only by these functions: their memory carries a
// header of the allocator before the record.
vm_string* vm_string_new(std::string_view text);
// A string of exactly `size` bytes taken from bytes (a NUL is added when the last byte is not one).
vm_string* vm_string_from_bytes(const char* bytes, int32_t size);
vm_string* vm_string_concat(const vm_string* a, const vm_string* b);
// a followed by b, taking over the caller's reference to a. A string no one else holds (refs 1)
// is extended where its memory has room, since no holder can see the change; otherwise this is
// vm_string_concat and a is released.
vm_string* vm_string_append(vm_string* a, const vm_string* b);
namespace vm_detail {
void string_free(vm_string* s);
}  // namespace vm_detail
inline void vm_string_release(vm_string* s) {
  if (s && --s->refs <= 0) vm_detail::string_free(s);
}
inline std::string_view vm_string_view(const vm_string* s) {
  return s ? std::string_view(s->text, static_cast<size_t>(s->size - 1)) : std::string_view();
}

// Arrays. Dimensions below 1 become 1; an array larger than vm_array_max_elements is refused
// (nullptr). The elements start as 0 (string arrays: a new empty string each).
constexpr int64_t vm_array_max_elements = 16 * 1024 * 1024;
vm_array* vm_array_new(int32_t type, int32_t dim1, int32_t dim2, int32_t dim3);
inline int64_t vm_array_count(const vm_array* a) { return int64_t(a->dim1) * a->dim2 * a->dim3; }
// Releases an array of the given type (string arrays release their element strings).
namespace vm_detail {
void array_free(vm_array* a, int32_t type);
}  // namespace vm_detail
inline void vm_array_release(vm_array* a, int32_t type) {
  if (a && --a->refs <= 0) vm_detail::array_free(a, type);
}
// Element of subscripts (i1, i2, i3), each wrapped into its dimension (-1 is the last).
// nullptr only for an array with a dimension below 1 (reported as not initialised).
vm_elem* vm_array_at(vm_array* a, int32_t i1, int32_t i2, int32_t i3);
// Wraps a subscript into a dimension: i mod d, plus d when negative.
int32_t vm_subscript_wrap(int32_t i, int32_t d);

// Records in three 8-byte words: key and type, scope (and the padding after it), payload. The
// machine writes and copies stack records word by word: a load as wide as the store before it
// reads back at once, a wider one (or one over narrower stores) waits for them to land.
static_assert(sizeof(vm_value) == 24);
inline void vm_value_move(vm_value* dst, const vm_value* src) {
  uint64_t w0, w1, w2;
  std::memcpy(&w0, reinterpret_cast<const char*>(src), 8);
  std::memcpy(&w1, reinterpret_cast<const char*>(src) + 8, 8);
  std::memcpy(&w2, reinterpret_cast<const char*>(src) + 16, 8);
  asm("" : "+r"(w0), "+r"(w1), "+r"(w2));  // three words, never merged into a vector move
  std::memcpy(reinterpret_cast<char*>(dst), &w0, 8);
  std::memcpy(reinterpret_cast<char*>(dst) + 8, &w1, 8);
  std::memcpy(reinterpret_cast<char*>(dst) + 16, &w2, 8);
}
// A number's record with the slot's key kept: type, scope 3, the 32 bits zero-extended.
inline void vm_value_put_number(vm_value* v, int32_t type, uint32_t bits) {
  uint64_t w0 = v->key | uint64_t(static_cast<uint32_t>(type)) << 32, w1 = VM_LOCAL, w2 = bits;
  asm("" : "+r"(w0), "+r"(w1), "+r"(w2));
  std::memcpy(reinterpret_cast<char*>(v), &w0, 8);
  std::memcpy(reinterpret_cast<char*>(v) + 8, &w1, 8);
  std::memcpy(reinterpret_cast<char*>(v) + 16, &w2, 8);
}

// Values.
inline void vm_value_release(vm_value* v) {
  if (v->type == VM_STRING)
    vm_string_release(v->s);
  else if (vm_type_is_array(v->type))
    vm_array_release(v->a, v->type);
}
inline void vm_value_copy(vm_value* dst, const vm_value* src) {
  vm_value_move(dst, src);
  if (src->type == VM_STRING) {
    if (src->s) ++src->s->refs;
  } else if (vm_type_is_array(src->type)) {
    if (src->a) ++src->a->refs;
  }
}
void vm_value_init(vm_value* v);
// Truth as the conditional jumps see it.
bool vm_value_truth(const vm_value* v);

// Case-insensitive, Shift-JIS-aware comparison (<0, 0, >0): double-byte characters compare as
// units, single-byte letters without regard to case.
int vm_text_compare(std::string_view a, std::string_view b);

// Live counts of strings and arrays (tests check for leaks with them).
int64_t vm_live_strings();
int64_t vm_live_arrays();

// Variable tables.
struct vm_var_table {
  std::vector<vm_value> entries;  // count = entries.size()
  int32_t capacity = 0;           // room kept as the tables always have: 1024, then steps of 256
};
void vm_var_table_append(vm_var_table* t, const vm_value& v);
void vm_var_table_clear(vm_var_table* t);  // releases every entry

vm_var_table* vm_eternal_table();
vm_var_table* vm_global_table();

// The variable described by key and scope, or nullptr. `slot` points at the instruction's slot
// word (an unaligned little-endian i16 in the code) or is nullptr.
vm_value* vm_var_lookup(uint32_t key, int32_t scope, uint8_t* slot);
// Stores the value (its reference moves in) into the entry of its key and scope, creating it.
// Returns the entry, or nullptr for a bad scope or slot (the value is then released).
vm_value* vm_var_define(const vm_value* value, uint8_t* slot);
vm_value* vm_var_find(uint32_t key);
vm_value* vm_var_find_shared(uint32_t key);

// Reads and writes the slot word of an instruction.
inline int16_t vm_slot_get(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Counts the writes into loaded code (slot words, call address caches), so that what is kept
// about code bytes can tell whether they may have changed since.
namespace vm_detail {
extern uint64_t code_writes;
}  // namespace vm_detail
inline void vm_slot_put(uint8_t* p, int16_t v) {
  ++vm_detail::code_writes;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

#include "vm/interpreter.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>

#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/thread.h"
#include "vm/value.h"

int vm_status = 0;

void vm_status_set(int status) { vm_status = status; }

namespace {

int default_text() {
  int16_t n = vm_fetch_word();
  if (n > 0) vm_fetch_bytes(static_cast<uint32_t>(n));
  return 0;
}
int default_proc(int) { return 0; }

vm_message_ops g_msg = {default_text, default_proc, default_text};
vm_line_hook g_line_hook = nullptr;

// The block the current code runs in, looked up again whenever ip leaves it. Its range is
// kept beside it so the check of every fetch needs no pointer chase.
vm_code_block* g_blk = nullptr;
// Counts the times the code blocks were let go (every block freed): a block pointer kept across
// a builtin is good while it has not changed.
uint32_t g_code_epoch = 0;
uint32_t g_blk_base = 0, g_blk_size = 0;
uint8_t* g_blk_bytes = nullptr;

// Code is little-endian and unaligned, as the machine reads it.
static_assert(std::endian::native == std::endian::little);
inline uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void wr32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// n bytes of code at the frame's ip, or nullptr when they are not all inside one block.
inline uint8_t* code_at(const vm_frame* f, uint32_t n) {
  uint32_t off = f->ip - g_blk_base;  // below the base wraps to a huge offset
  if (off > g_blk_size || g_blk_size - off < n || !g_blk_bytes) {
    vm_code_block* b = vm_code_block_at(f->ip);
    if (!b) return nullptr;
    g_blk = b;
    g_blk_base = b->base;
    g_blk_size = b->size;
    g_blk_bytes = b->bytes.get();
    off = f->ip - b->base;
    if (b->size - off < n) return nullptr;
  }
  return g_blk_bytes + off;
}

// Arithmetic as a 32-bit x86 program computed it: wrapping, never trapping.
inline int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
inline int32_t add_i(int32_t a, int32_t b) { return wrap(uint32_t(a) + uint32_t(b)); }
inline int32_t sub_i(int32_t a, int32_t b) { return wrap(uint32_t(a) - uint32_t(b)); }

// A push with read modifiers: the stored value is stepped before (pre) or after (post) it is
// read, then the unary bit applies to the pushed copy only.
[[gnu::always_inline]] inline int32_t read_modified(int32_t* stored, int mod, int un) {
  int32_t v = *stored;
  if (mod == VM_DESC_PRE_INC)
    v = *stored = add_i(v, 1);
  else if (mod == VM_DESC_PRE_DEC)
    v = *stored = sub_i(v, 1);
  else if (mod == VM_DESC_POST_INC)
    *stored = add_i(v, 1);
  else if (mod == VM_DESC_POST_DEC)
    *stored = sub_i(v, 1);
  if (un == VM_DESC_NEG)
    v = sub_i(0, v);
  else if (un == VM_DESC_NOT)
    v = v == 0;
  else if (un == VM_DESC_BNOT)
    v = ~v;
  return v;
}

float read_modified(float* stored, int mod, int un) {
  float v = *stored;
  if (mod == VM_DESC_PRE_INC)
    v = *stored = v + 1.0f;
  else if (mod == VM_DESC_PRE_DEC)
    v = *stored = v - 1.0f;
  else if (mod == VM_DESC_POST_INC)
    *stored = v + 1.0f;
  else if (mod == VM_DESC_POST_DEC)
    *stored = v - 1.0f;
  if (un == VM_DESC_NEG) v = -v;
  return v;
}
inline int32_t mul_i(int32_t a, int32_t b) { return wrap(uint32_t(a) * uint32_t(b)); }
inline int32_t quo_i(int32_t a, int32_t b) {
  if (b == -1) return wrap(0u - uint32_t(a));  // INT_MIN / -1 wraps to INT_MIN
  return a / b;
}
inline int32_t rem_i(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int32_t shl_i(int32_t a, int32_t b) { return wrap(uint32_t(a) << (b & 31)); }
inline int32_t sar_i(int32_t a, int32_t b) { return a >> (b & 31); }

// Element = and the compound forms on a number element: rv is the value's 32 bits and rf the
// same bits read as a float. False for an opcode that is none of them. Shared by the reference
// step and the dispatch loop so both compute alike.
[[gnu::always_inline]] inline bool element_assign(uint16_t op, vm_elem* el, int32_t rv, float rf) {
  switch (op) {
    case OP_ESET_I:
    case OP_ESET_F:
      el->i = rv;
      return true;
    case OP_EMULSET_I:
      el->i = mul_i(el->i, rv);
      return true;
    case OP_EMULSET_F:
      el->f = el->f * rf;
      return true;
    case OP_EDIVSET_I:
      el->i = rv == 0 ? mul_i(el->i, 10000) : quo_i(el->i, rv);
      return true;
    case OP_EDIVSET_F:
      el->f = rf == 0.0f ? el->f * 10000.0f : el->f / rf;
      return true;
    case OP_EMODSET_I:
      el->i = rv == 0 ? 0 : rem_i(el->i, rv);
      return true;
    case OP_EADDSET_I:
      el->i = add_i(el->i, rv);
      return true;
    case OP_EADDSET_F:
      el->f = el->f + rf;
      return true;
    case OP_ESUBSET_I:
      el->i = sub_i(el->i, rv);
      return true;
    case OP_ESUBSET_F:
      el->f = el->f - rf;
      return true;
    case OP_ESHLSET_I:
      el->i = shl_i(el->i, rv);
      return true;
    case OP_ESARSET_I:
      el->i = sar_i(el->i, rv);
      return true;
    case OP_EANDSET_I:
      el->i &= rv;
      return true;
    case OP_EXORSET_I:
      el->i ^= rv;
      return true;
    case OP_EORSET_I:
      el->i |= rv;
      return true;
    default:
      return false;
  }
}
inline int32_t ftoi(float f) {
  // Out of range and NaN give the "integer indefinite" value of the x86 conversion.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT_MIN;
  return static_cast<int32_t>(f);
}

inline void set_int(vm_value* v, int32_t x) {
  v->type = VM_INT;
  v->scope = VM_LOCAL;
  v->i = x;
}
inline void set_float(vm_value* v, float x) {
  v->type = VM_FLOAT;
  v->scope = VM_LOCAL;
  v->f = x;
}

// Numeric operand bits of a value; a string or array operand counts as 0 (and is released).
inline int32_t int_of(vm_value* v) {
  if (v->type == VM_INT || v->type == VM_FLOAT) return v->i;
  if (vm_type_is_ref(v->type)) {
    vm_value_release(v);
    v->type = VM_INT;
  }
  v->i = 0;
  return 0;
}
// Float operand: floats as they are, ints converted.
inline float float_of(vm_value* v) {
  if (v->type == VM_FLOAT) return v->f;
  if (v->type == VM_INT) return static_cast<float>(v->i);
  int_of(v);
  return 0.0f;
}
// String operand text; any other value reads as the empty string.
inline std::string_view text_of(const vm_value* v) {
  return v->type == VM_STRING && v->s ? vm_string_view(v->s) : std::string_view();
}

const char* const kTypeMismatch =
    "発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？";
const char* const kNoArray = "Array : イニシャライズされていない配列を参照しました";

vm_value default_value(uint32_t key, int32_t type) {
  vm_value v{};
  v.key = key;
  v.type = type;
  v.scope = VM_LOCAL;
  vm_value_init(&v);
  return v;
}

// The variable of a descriptor, created with its default when missing (a missing array is
// reported first). nullptr for a bad scope or local slot.
vm_value* find_or_create(uint32_t key, int32_t scope, int32_t type, uint8_t* slot) {
  vm_value* e = vm_var_lookup(key, scope, slot);
  if (e || scope >= VM_LOCAL) return e;
  if (vm_type_is_array(type)) vm_script_error("%s", kNoArray);
  vm_value v{};
  v.key = key;
  v.type = type;
  v.scope = scope;
  vm_value_init(&v);
  return vm_var_define(&v, slot);
}

// A pop form's opcode is its keep form's plus this, for variables and elements alike.
constexpr uint16_t kPopForm = OP_SET_I_P - OP_SET_I;
static_assert(OP_ORSET_I_P - OP_ORSET_I == kPopForm && OP_ESET_I_P - OP_ESET_I == kPopForm &&
              OP_EORSET_I_P - OP_EORSET_I == kPopForm);

// The reference step's view of the current thread and frame. Each op_ member runs one group of
// instructions, in the order of the sections. They are forced inline into the step, except
// op_binary: it is large, and the dispatch loop handles the commonest operators itself.
#define VM_GROUP [[gnu::always_inline]] inline

struct Interp {
  vm_thread* T;
  vm_frame* F;

  vm_value* S() { return T->stack.data(); }
  bool need(int32_t k) {
    if (F->sp - k >= 1) return true;
    vm_code_fault("stack underflow", F->ip);
    return false;
  }
  bool in_block(uint32_t pos) { return g_blk_bytes && pos - g_blk_base < g_blk_size; }
  bool jump(int64_t target) {
    if (target > 0 && target <= 0xFFFFFFFFll && in_block(static_cast<uint32_t>(target))) {
      F->ip = static_cast<uint32_t>(target);
      return true;
    }
    vm_code_fault("jump outside the code", F->ip);
    return false;
  }
  // Position of a handler target operand (relative to the end of the field).
  bool target_of(int32_t off, uint32_t* out) {
    int64_t t = int64_t(F->ip) + off;
    if (t > 0 && t <= 0xFFFFFFFFll && in_block(static_cast<uint32_t>(t))) {
      *out = static_cast<uint32_t>(t);
      return true;
    }
    vm_code_fault("handler target outside the code", F->ip);
    return false;
  }

  // Operators.
  void op_binary(uint16_t op);
  VM_GROUP void op_unary(uint16_t op);
  // Values on the stack.
  VM_GROUP void op_push_number(uint16_t op);
  VM_GROUP void op_push_string();
  // Variables and array elements.
  VM_GROUP void op_variable(uint16_t op);
  void push_var(uint16_t flags, uint32_t key, uint8_t* slot);
  bool pop_subscripts(int n, int32_t sub[3]);
  void push_elem(uint16_t flags, uint32_t key, uint8_t* slot);
  void assign(uint16_t op, uint16_t flags, uint32_t key, uint8_t* slot);
  void assign_elem(uint16_t op, uint16_t flags, uint32_t key, uint8_t* slot);
  // Calls.
  VM_GROUP void op_call(uint16_t op);
  VM_GROUP void op_prologue(uint16_t op);
  void argcheck(int16_t n, const uint8_t* types);
  // Jumps.
  VM_GROUP void op_jump(uint16_t op);
  VM_GROUP void op_jump_table();
  bool case_holds(uint16_t op);
  // Frame event handlers.
  VM_GROUP void op_handler(uint16_t op);
  void handler_target(uint16_t op, uint32_t pos);
  void forward();
  // Lines.
  VM_GROUP void op_line();
};

// --- Operators: a b -> r. b is the top value, a the one below; r replaces a. ---

void Interp::op_binary(uint16_t op) {
  if (!need(2)) return;
  vm_value* a = &S()[F->sp - 2];
  vm_value* b = a + 1;
  --F->sp;
  switch (op) {
    case OP_MUL_I:
      set_int(a, mul_i(int_of(a), int_of(b)));
      return;
    case OP_MUL_F:
      set_float(a, float_of(a) * float_of(b));
      return;
    case OP_DIV_I: {
      int32_t x = int_of(a), y = int_of(b);
      set_int(a, y == 0 ? mul_i(x, 10000) : quo_i(x, y));
      return;
    }
    case OP_DIV_F: {
      float x = float_of(a), y = float_of(b);
      set_float(a, y == 0.0f ? x / 0.00001f : x / y);
      return;
    }
    case OP_MOD_I: {
      int32_t x = int_of(a), y = int_of(b);
      set_int(a, y == 0 ? 0 : rem_i(x, y));
      return;
    }
    case OP_ADD_I:
      set_int(a, add_i(int_of(a), int_of(b)));
      return;
    case OP_ADD_F:
      set_float(a, float_of(a) + float_of(b));
      return;
    case OP_SUB_I:
      set_int(a, sub_i(int_of(a), int_of(b)));
      return;
    case OP_SUB_F:
      set_float(a, float_of(a) - float_of(b));
      return;
    case OP_SAR_I:
      set_int(a, sar_i(int_of(a), int_of(b)));
      return;
    case OP_SHL_I:
      set_int(a, shl_i(int_of(a), int_of(b)));
      return;
    // Comparisons give 1 or 0, except the three that give -1 for true.
    case OP_LE_I:
      set_int(a, int_of(a) <= int_of(b));
      return;
    case OP_LE_F:
      set_int(a, float_of(a) <= float_of(b));
      return;
    case OP_LT_I:
      set_int(a, int_of(a) < int_of(b));
      return;
    case OP_LT_F:
      set_int(a, float_of(a) < float_of(b) ? -1 : 0);
      return;
    case OP_GE_I:
      set_int(a, int_of(a) >= int_of(b) ? -1 : 0);
      return;
    case OP_GE_F:
      set_int(a, float_of(a) >= float_of(b) ? -1 : 0);
      return;
    case OP_GT_I:
      set_int(a, int_of(a) > int_of(b));
      return;
    case OP_GT_F:
      set_int(a, float_of(a) > float_of(b));
      return;
    case OP_EQ_I:
      set_int(a, int_of(a) == int_of(b));
      return;
    case OP_EQ_F:
      set_int(a, float_of(a) == float_of(b));
      return;
    case OP_NE_I:
      set_int(a, int_of(a) != int_of(b));
      return;
    case OP_NE_F:
      set_int(a, float_of(a) != float_of(b));
      return;
    case OP_XOR_I:
      set_int(a, int_of(a) ^ int_of(b));
      return;
    case OP_LAND_I: {
      int32_t x = int_of(a), y = int_of(b);
      set_int(a, x != 0 && y != 0);
      return;
    }
    case OP_LOR_I: {
      int32_t x = int_of(a), y = int_of(b);
      set_int(a, x != 0 || y != 0);
      return;
    }
    case OP_AND_I:
      set_int(a, int_of(a) & int_of(b));
      return;
    case OP_OR_I:
      set_int(a, int_of(a) | int_of(b));
      return;
    case OP_ADD_S: {
      vm_string* s = vm_string_concat(a->type == VM_STRING ? a->s : nullptr,
                                      b->type == VM_STRING ? b->s : nullptr);
      vm_value_release(a);
      vm_value_release(b);
      a->type = VM_STRING;
      a->scope = VM_LOCAL;
      a->s = s;
      return;
    }
    case OP_LE_S:
    case OP_LT_S:
    case OP_GE_S:
    case OP_GT_S:
    case OP_EQ_S:
    case OP_NE_S: {
      int c = vm_text_compare(text_of(a), text_of(b));
      vm_value_release(a);
      vm_value_release(b);
      bool r = op == OP_LE_S   ? c <= 0
               : op == OP_LT_S ? c < 0
               : op == OP_GE_S ? c >= 0
               : op == OP_GT_S ? c > 0
               : op == OP_EQ_S ? c == 0
                               : c != 0;
      set_int(a, r);
      return;
    }
    default: {  // OP_EQ_AI..OP_EQ_AS, OP_NE_AI..OP_NE_AS: the same array object or not
      const void* x = vm_type_is_array(a->type) ? a->a : nullptr;
      const void* y = vm_type_is_array(b->type) ? b->a : nullptr;
      vm_value_release(a);
      vm_value_release(b);
      set_int(a, op <= OP_EQ_AS ? x == y : x != y);
      return;
    }
  }
}

// --- Unary operators and conversions: v -> r, in place. ---

inline void Interp::op_unary(uint16_t op) {
  if (!need(1)) return;
  vm_value* t = &S()[F->sp - 1];
  if (op == OP_NEG_F) {
    set_float(t, -float_of(t));
  } else if (op == OP_FTOI) {
    if (t->type == VM_FLOAT)
      set_int(t, ftoi(t->f));
    else
      set_int(t, int_of(t));
  } else if (op == OP_ITOF) {
    if (t->type == VM_INT)
      set_float(t, static_cast<float>(t->i));
    else
      set_float(t, float_of(t));
  } else {
    int32_t v = int_of(t);
    set_int(t, op == OP_NOT_I ? v == 0 : op == OP_BNOT_I ? ~v : sub_i(0, v));
  }
}

// --- Values on the stack. ---

// push.i: -> i, push.f: -> f (the operand's 32 bits).
inline void Interp::op_push_number(uint16_t op) {
  uint8_t* q = code_at(F, 4);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  F->ip += 4;
  if (op == OP_PUSH_I)
    vm_push_int(static_cast<int32_t>(rd32(q)));
  else
    vm_push_float_bits(rd32(q));
}

// push.s: -> s.
inline void Interp::op_push_string() {
  uint8_t* q = code_at(F, 2);
  int16_t n = q ? static_cast<int16_t>(rd16(q)) : -1;
  uint8_t* b = n >= 0 ? (F->ip += 2, code_at(F, static_cast<uint32_t>(n))) : nullptr;
  if (!b) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  F->ip += static_cast<uint32_t>(n);
  vm_value v{};
  v.type = VM_STRING;
  v.scope = VM_LOCAL;
  v.s = vm_string_from_bytes(reinterpret_cast<const char*>(b), n);
  vm_push(v);
}

// --- Variables and array elements, through a descriptor: i16 flags, u32 key, i16 slot. ---

inline void Interp::op_variable(uint16_t op) {
  uint8_t* q = code_at(F, 8);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  uint16_t flags = rd16(q);
  uint32_t key = rd32(q + 2);
  F->ip += 8;
  if (op == OP_PUSH)
    push_var(flags, key, q + 6);
  else if (op == OP_PUSH_E)
    push_elem(flags, key, q + 6);
  else if (op < OP_ESET_I)
    assign(op, flags, key, q + 6);
  else
    assign_elem(op, flags, key, q + 6);
}

// push: -> v.
void Interp::push_var(uint16_t flags, uint32_t key, uint8_t* slot) {
  int32_t scope = vm_desc_scope(flags), type = vm_desc_type(flags);
  if (type > VM_STRING_ARRAY) {
    vm_code_fault("bad variable type", F->ip);
    return;
  }
  vm_value* e;
  if (scope == VM_LOCAL) {
    int64_t k = int64_t(F->base) + vm_slot_get(slot);
    e = k >= 1 && k < F->sp ? &S()[k] : nullptr;
  } else {
    e = find_or_create(key, scope, type, slot);
  }
  if (!e) {
    vm_code_fault("bad variable scope or slot", F->ip);
    return;
  }
  bool ok = type == VM_FLOAT ? (e->type == VM_INT || e->type == VM_FLOAT) : e->type == type;
  if (!ok) {
    vm_script_error("%s", kTypeMismatch);
    // A reference must never be read as a number or the other way round.
    if (vm_type_is_ref(type) || vm_type_is_ref(e->type)) {
      vm_push(default_value(e->key, type));
      return;
    }
  }
  vm_value out{};
  out.key = e->key;
  out.type = type;
  out.scope = VM_LOCAL;
  int mod = flags & VM_DESC_MOD_MASK, un = flags & VM_DESC_UNARY_MASK;
  if (type == VM_INT) {
    out.i = read_modified(&e->i, mod, un);
  } else if (type == VM_FLOAT) {
    out.f = read_modified(&e->f, mod, un);
  } else {
    vm_value_copy(&out, e);
    out.scope = VM_LOCAL;
  }
  vm_push(out);
}

// Pops n subscripts (the last one on top) into sub[0..2], right-aligned.
bool Interp::pop_subscripts(int n, int32_t sub[3]) {
  sub[0] = sub[1] = sub[2] = 0;
  if (n < 1 || n > 3) {
    vm_code_fault("bad subscript count", F->ip);
    return false;
  }
  if (!need(n)) return false;
  for (int k = 0; k < n; ++k) {
    vm_value* v = &S()[F->sp - 1];
    sub[2 - k] = int_of(v);
    --F->sp;
  }
  return true;
}

void Interp::push_elem(uint16_t flags, uint32_t key, uint8_t* slot) {
  int32_t scope = vm_desc_scope(flags), etype = vm_desc_type(flags);
  int32_t sub[3];
  if (etype > VM_STRING) {
    vm_code_fault("bad element type", F->ip);
    return;
  }
  if (!pop_subscripts(vm_desc_subscripts(flags), sub)) return;
  vm_value* e = find_or_create(key, scope, etype + 3, slot);
  if (!e) {
    vm_code_fault("bad variable scope or slot", F->ip);
    return;
  }
  vm_elem* el = nullptr;
  if (e->type != etype + 3)
    vm_script_error("%s", kTypeMismatch);
  else
    el = vm_array_at(e->a, sub[0], sub[1], sub[2]);
  if (!el) {
    vm_push(default_value(e->key, etype));
    return;
  }
  vm_value out{};
  out.key = e->key;
  out.type = etype;
  out.scope = VM_LOCAL;
  int mod = flags & VM_DESC_MOD_MASK, un = flags & VM_DESC_UNARY_MASK;
  if (etype == VM_INT) {
    out.i = read_modified(&el->i, mod, un);
  } else if (etype == VM_FLOAT) {
    out.f = read_modified(&el->f, mod, un);
  } else {
    if (!el->s) el->s = vm_string_new("");
    ++el->s->refs;
    out.s = el->s;
  }
  vm_push(out);
}

// The set forms: v -> v (keep) or v -> (pop).
void Interp::assign(uint16_t op, uint16_t flags, uint32_t key, uint8_t* slot) {
  if (!need(1)) return;
  bool pop = op >= OP_SET_I_P;
  uint16_t k = pop ? static_cast<uint16_t>(op - kPopForm) : op;
  int32_t scope = vm_desc_scope(flags), type = vm_desc_type(flags);
  if (type > VM_STRING_ARRAY) {
    vm_code_fault("bad variable type", F->ip);
    return;
  }
  vm_value* top = &S()[F->sp - 1];

  if (k <= OP_SET_AS) {  // plain assignment: the variable takes the value (and its type)
    if (k == OP_SET_I && top->type == VM_FLOAT) set_int(top, ftoi(top->f));
    if (k == OP_SET_F && top->type == VM_INT) set_float(top, static_cast<float>(top->i));
    top->key = key;
    top->scope = scope;
    vm_value v;
    if (pop) {
      v = *top;
      --F->sp;
    } else {
      vm_value_copy(&v, top);
    }
    if (!vm_var_define(&v, slot)) vm_code_fault("bad variable scope or slot", F->ip);
    return;
  }

  vm_value* e = find_or_create(key, scope, type, slot);
  top = &S()[F->sp - 1];
  // A local slot naming the right-hand value itself would release it while it is in use.
  if (!e || e == top) {
    vm_code_fault("bad variable scope or slot", F->ip);
    return;
  }
  vm_value result{};
  result.key = key;
  result.scope = scope;

  if (k == OP_ADDSET_S) {  // += string
    if (e->type != VM_STRING || top->type != VM_STRING) vm_script_error("%s", kTypeMismatch);
    vm_string* s = vm_string_concat(e->type == VM_STRING ? e->s : nullptr,
                                    top->type == VM_STRING ? top->s : nullptr);
    result.type = VM_STRING;
    result.s = s;
    ++s->refs;  // one for the variable, one for the stack
    vm_var_define(&result, slot);
    vm_value_release(top);
    *top = result;
    top->scope = VM_LOCAL;
    if (pop) vm_pop();
    return;
  }

  if (vm_type_is_ref(e->type) || vm_type_is_ref(top->type)) vm_script_error("%s", kTypeMismatch);
  bool is_float = k == OP_MULSET_F || k == OP_DIVSET_F || k == OP_ADDSET_F || k == OP_SUBSET_F;
  bool store = true;
  if (is_float) {
    float lv = e->type == VM_FLOAT ? e->f : e->type == VM_INT ? static_cast<float>(e->i) : 0.0f;
    float rv = float_of(top), r = 0.0f;
    switch (k) {
      case OP_MULSET_F:
        r = lv * rv;
        break;
      case OP_DIVSET_F:
        r = rv == 0.0f ? lv / 0.00001f : lv / rv;
        break;
      case OP_ADDSET_F:
        r = lv + rv;
        break;
      default:
        r = lv - rv;
        break;  // OP_SUBSET_F
    }
    result.type = VM_FLOAT;
    result.f = r;
  } else {
    int32_t lv = (e->type == VM_INT || e->type == VM_FLOAT) ? e->i : 0;
    int32_t rv = int_of(top), r = 0;
    switch (k) {
      case OP_MULSET_I:
        r = mul_i(lv, rv);
        break;
      case OP_DIVSET_I:
        r = rv == 0 ? mul_i(lv, 10000) : quo_i(lv, rv);
        break;
      case OP_MODSET_I:
        if (rv == 0)
          store = false;  // the variable keeps its value, the result is 0
        else
          r = rem_i(lv, rv);
        break;
      case OP_ADDSET_I:
        r = add_i(lv, rv);
        break;
      case OP_SUBSET_I:
        r = sub_i(lv, rv);
        break;
      case OP_SHLSET_I:
        r = shl_i(lv, rv);
        break;
      case OP_SARSET_I:
        r = sar_i(lv, rv);
        break;
      case OP_ANDSET_I:
        r = lv & rv;
        break;
      case OP_XORSET_I:
        r = lv ^ rv;
        break;
      case OP_ORSET_I:
        r = lv | rv;
        break;
      default:
        vm_code_fault("bad assignment", F->ip);
        return;
    }
    result.type = VM_INT;
    result.i = r;
  }
  if (store) vm_var_define(&result, slot);
  top = &S()[F->sp - 1];
  *top = result;
  top->scope = VM_LOCAL;
  if (pop) --F->sp;
}

// The eset forms: v s1..sn -> v (keep) or v s1..sn -> (pop).
void Interp::assign_elem(uint16_t op, uint16_t flags, uint32_t key, uint8_t* slot) {
  bool pop = op >= OP_ESET_I_P;
  uint16_t k = pop ? static_cast<uint16_t>(op - kPopForm) : op;
  int32_t scope = vm_desc_scope(flags), etype = vm_desc_type(flags);
  bool string_op = k == OP_ESET_S || k == OP_EADDSET_S;
  if (etype > VM_STRING || string_op != (etype == VM_STRING)) {
    vm_code_fault("bad element type", F->ip);
    return;
  }
  int32_t sub[3];
  int nsub = vm_desc_subscripts(flags);
  if (nsub >= 1 && nsub <= 3 && !need(1 + nsub)) return;
  if (!pop_subscripts(nsub, sub)) return;
  vm_value* e = find_or_create(key, scope, etype + 3, slot);
  vm_value* top = &S()[F->sp - 1];
  // A local slot naming the value itself: the array would be released under the element.
  if (!e || e == top) {
    vm_code_fault("bad variable scope or slot", F->ip);
    return;
  }
  vm_elem* el = nullptr;
  if (e->type != etype + 3)
    vm_script_error("%s", kTypeMismatch);
  else
    el = vm_array_at(e->a, sub[0], sub[1], sub[2]);
  if (!el) {
    if (pop) vm_pop();
    return;
  }
  if (string_op) {
    vm_string* rv = top->type == VM_STRING ? top->s : nullptr;
    if (!rv) vm_script_error("%s", kTypeMismatch);
    if (k == OP_ESET_S) {
      if (rv) {
        ++rv->refs;
        vm_string_release(el->s);
        el->s = rv;
      }
    } else {
      vm_string* s = vm_string_concat(el->s, rv);
      vm_string_release(el->s);
      el->s = s;
      ++s->refs;
      vm_value_release(top);
      top->type = VM_STRING;
      top->scope = VM_LOCAL;
      top->s = s;
    }
    if (pop) vm_pop();
    return;
  }
  if (vm_type_is_ref(top->type)) vm_script_error("%s", kTypeMismatch);
  int32_t rv = int_of(top);
  float rf;
  std::memcpy(&rf, &rv, 4);  // float element operators take the value's bits as a float
  if (!element_assign(k, el, rv, rf)) {
    vm_code_fault("bad assignment", F->ip);
    return;
  }
  if (k == OP_EMULSET_I) set_int(top, el->i);  // the product replaces the value
  if (pop) --F->sp;
}

// --- Calls, function prologues and the return. ---

// call, call.d: a_n .. a_1 -> (the callee's frame). The argument count is pushed above the
// arguments and the callee's base is just above it; call.d drops the result at the return.
inline void Interp::op_call(uint16_t op) {
  uint8_t* q = code_at(F, 10);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  uint32_t key = rd32(q);
  uint32_t cached = rd32(q + 4);
  auto argc = static_cast<int16_t>(rd16(q + 8));
  F->ip += 10;
  if (argc < 0 || F->sp - argc < 1) {
    vm_code_fault("bad argument count", F->ip);
    return;
  }
  F->discard = op == OP_CALL_D;
  uint32_t target = cached;
  if (target) {
    // A cache from the file or into code that a reload replaced is resolved again.
    vm_code_block* b = g_blk && target - g_blk_base < g_blk_size ? g_blk : vm_code_block_at(target);
    if (!b || b->retired) target = 0;
  }
  if (!target) {
    target = vm_function_find(key);
    if (!target) {
      vm_code_fault("function not found", F->ip);
      return;
    }
    wr32(q + 4, target);
    ++vm_detail::code_writes;
  }
  vm_push_int(argc);
  vm_frame_push(T);
  vm_frame* caller = &T->frames[T->depth - 1];
  caller->sp -= argc + 1;
  F = &T->frames[T->depth];
  F->ip = target;
}

// alloca: -> l_1 .. l_n, the locals with their types' defaults. argcheck: checks the
// parameters below the base, and pads missing ones (see argcheck).
inline void Interp::op_prologue(uint16_t op) {
  uint8_t* q = code_at(F, 2);
  int16_t n = q ? static_cast<int16_t>(rd16(q)) : -1;
  uint8_t* types = n >= 0 ? (F->ip += 2, code_at(F, static_cast<uint32_t>(n))) : nullptr;
  if (!types) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  F->ip += static_cast<uint32_t>(n);
  if (op == OP_ALLOCA) {
    for (int i = 0; i < n; ++i)
      vm_push(default_value(0, types[i] <= VM_STRING_ARRAY ? int32_t(types[i]) : int32_t(VM_INT)));
  } else {
    argcheck(n, types);
  }
}

void Interp::argcheck(int16_t n, const uint8_t* types) {
  vm_value* s = S();
  int32_t base = F->base;
  int32_t count = base - 1 >= 0 && s[base - 1].type == VM_INT ? s[base - 1].i : 0;
  if (count < n) {
    vm_script_error("関数のパラメータが不足しています。");
    for (int i = n - 1; i >= 0; --i)
      vm_push(default_value(0, types[i] <= VM_STRING_ARRAY ? int32_t(types[i]) : int32_t(VM_INT)));
    vm_push_int(n);
    F->base = F->sp;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    int32_t idx = base - 1 - i;
    if (idx >= 1 && s[idx].type != types[i - 1])
      vm_script_error("関数のパラメータが(%d個中、%d番目)間違っています。", n, i);
  }
}

// ret: the callee's top value becomes the caller's (unless its call was call.d); what lies
// between is released.
void do_return(bool from_instruction) {
  for (;;) {
    vm_thread* T = vm_thread_current();
    vm_frame* F = &T->frames[T->depth];
    if (F->exit) {
      F->ip = F->exit;
      F->exit = 0;
      return;
    }
    if (T->depth == 0) {
      switch (T->state) {
        case VM_THREAD_RUNNING:
          T->state = VM_THREAD_END_REQUESTED;
          break;
        case VM_THREAD_EXITING:
          T->state = VM_THREAD_EXITED;
          break;
        case VM_THREAD_RESTARTED:
          T->state = VM_THREAD_DESTROY;
          break;
        case VM_THREAD_END_REQUESTED:
        case VM_THREAD_EXITED:
          // It waits on the return for the end-of-cycle step.
          if (from_instruction) F->ip -= 2;
          break;
        default:
          break;
      }
      vm_status = 4;
      return;
    }
    vm_frame* caller = &T->frames[T->depth - 1];
    vm_value* s = T->stack.data();
    int32_t top = F->sp, dst = caller->sp;
    int32_t keep_sp;
    if (top > dst) {
      for (int32_t i = dst; i < top - 1; ++i) vm_value_release(&s[i]);
      if (caller->discard) {
        vm_value_release(&s[top - 1]);
        keep_sp = dst;
      } else {
        s[dst] = s[top - 1];
        keep_sp = dst + 1;
      }
      --T->depth;
      caller->sp = keep_sp;
    } else {
      // The callee took more than its arguments off the stack; its result is an int 0.
      --T->depth;
      caller->sp = top < 1 ? 1 : top;
      if (!caller->discard) vm_push_int(0);
    }
    if (caller->ip != 0) return;
    from_instruction = false;
  }
}

// --- Jumps, the switch and its case tests; offsets count from the end of their field. ---

// jmp: no effect. jt, jf: v ->. switch: v -> (v moves into the switch variable). Case tests:
// c -> c, the case value stays for both paths.
inline void Interp::op_jump(uint16_t op) {
  uint8_t* q = code_at(F, 4);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  auto off = static_cast<int32_t>(rd32(q));
  F->ip += 4;
  int64_t target = int64_t(F->ip) + off;
  if (op == OP_JMP) {
    jump(target);
  } else if (op == OP_JT || op == OP_JF) {
    if (!need(1)) return;
    bool t = vm_value_truth(&S()[F->sp - 1]);
    vm_pop();
    if (t == (op == OP_JT)) jump(target);
  } else if (op == OP_SWITCH) {
    if (!need(1)) return;
    vm_value v = S()[F->sp - 1];
    --F->sp;  // the reference moves into the switch variable
    v.key = vm_switch_key;
    v.scope = VM_THREAD;
    vm_var_define(&v, nullptr);
    jump(target);
  } else {
    if (!need(1)) return;
    if (!case_holds(op)) jump(target);
  }
}

// jtable: i ->. Entry i is taken, the last one when i is out of range.
inline void Interp::op_jump_table() {
  uint8_t* q = code_at(F, 2);
  int16_t n = q ? static_cast<int16_t>(rd16(q)) : -1;
  uint8_t* table = n >= 0 ? (F->ip += 2, code_at(F, uint32_t(n) * 4)) : nullptr;
  if (!table || !need(1)) {
    if (!table) vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  vm_value* t = &S()[F->sp - 1];
  int32_t i = t->type == VM_INT ? t->i : -1;
  vm_pop();
  if (n == 0) {
    vm_script_error("不正なコード : empty jump table [%08X]", F->ip);
    return;
  }
  if (i < 0 || i >= n) i = n - 1;
  uint32_t entry_end = F->ip + uint32_t(i + 1) * 4;
  jump(int64_t(entry_end) + static_cast<int32_t>(rd32(table + i * 4)));
}

// Case tests compare the case value on top with the switch value.
bool Interp::case_holds(uint16_t op) {
  vm_value* c = &S()[F->sp - 1];
  vm_value* sw = vm_var_lookup(vm_switch_key, VM_THREAD, nullptr);
  vm_value zero{};
  if (!sw) sw = &zero;
  int cmp;
  if (c->type == VM_STRING && sw->type == VM_STRING) {
    cmp = vm_text_compare(text_of(c), text_of(sw));
  } else if ((c->type == VM_INT || c->type == VM_FLOAT) &&
             (sw->type == VM_INT || sw->type == VM_FLOAT)) {
    if (c->type == VM_INT && sw->type == VM_INT) {
      cmp = c->i < sw->i ? -1 : c->i > sw->i ? 1 : 0;
    } else {
      float x = c->type == VM_FLOAT ? c->f : static_cast<float>(c->i);
      float y = sw->type == VM_FLOAT ? sw->f : static_cast<float>(sw->i);
      if (x != x || y != y) return false;
      cmp = x < y ? -1 : x > y ? 1 : 0;
    }
  } else if (vm_type_is_array(c->type) && vm_type_is_array(sw->type)) {
    return op == OP_CASE_EQ && c->a == sw->a;
  } else {
    return false;
  }
  switch (op) {
    case OP_CASE_EQ:
      return cmp == 0;
    case OP_CASE_GT:
      return cmp > 0;
    case OP_CASE_LT:
      return cmp < 0;
    case OP_CASE_LE:
      return cmp <= 0;
    default:
      return cmp >= 0;  // OP_CASE_GE
  }
}

// --- Frame event handlers: targets of presses, of forward and of the return. No stack effect. ---

// on.decide, on.skip, on.cancel, on.all, fwd.target, on.exit: the target from the i32 offset.
inline void Interp::op_handler(uint16_t op) {
  uint8_t* q = code_at(F, 4);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  F->ip += 4;
  uint32_t pos;
  if (target_of(static_cast<int32_t>(rd32(q)), &pos)) handler_target(op, pos);
}

void Interp::handler_target(uint16_t op, uint32_t pos) {
  auto take = [&](uint32_t* target, uint32_t* pending) {
    if (!*pending) return;
    F->ip = *target;
    *target = 0;
    F->wait_deadline = 0;
    F->wait_stamp = 0;
    *pending = 0;
  };
  switch (op) {
    case OP_ON_DECIDE:
      F->decide = pos;
      take(&F->decide, &T->pending_decide);
      break;
    case OP_ON_SKIP:
      F->skip = pos;
      take(&F->skip, &T->pending_skip);
      break;
    case OP_ON_CANCEL:
      F->cancel = pos;
      take(&F->cancel, &T->pending_cancel);
      break;
    case OP_ON_ALL:
      F->decide = F->skip = F->cancel = pos;
      take(&F->decide, &T->pending_decide);
      take(&F->skip, &T->pending_skip);
      take(&F->cancel, &T->pending_cancel);
      break;
    case OP_FWD_TARGET:
      F->forward = pos;
      break;
    default:  // OP_ON_EXIT
      F->exit = pos;
      F->wait_deadline = 0;
      F->wait_stamp = 0;
      break;
  }
}

void Interp::forward() {
  for (int32_t d = T->depth; d >= 0; --d) {
    vm_frame& fr = T->frames[d];
    if (fr.forward > fr.ip) {
      fr.ip = fr.forward;
      fr.forward = 0;
      fr.wait_deadline = 0;
      fr.wait_stamp = 0;
      return;
    }
  }
}

// --- Lines and text. No stack effect. ---

// line: the frame's line, then the line hook (read marks, debugger).
inline void Interp::op_line() {
  uint8_t* q = code_at(F, 2);
  if (!q) {
    vm_code_fault("operand beyond the code", F->ip);
    return;
  }
  F->ip += 2;
  F->line = static_cast<int16_t>(rd16(q));
  if (g_line_hook) g_line_hook(F->line);
}

}  // namespace

void vm_set_message_ops(const vm_message_ops& ops) {
  g_msg.message_op_text = ops.message_op_text ? ops.message_op_text : default_text;
  g_msg.message_op_proc = ops.message_op_proc ? ops.message_op_proc : default_proc;
  g_msg.message_op_ctrl = ops.message_op_ctrl ? ops.message_op_ctrl : default_text;
}

void vm_set_line_hook(vm_line_hook fn) { g_line_hook = fn; }

void vm_code_fault(const char* what, uint32_t position) {
  vm_script_error("不正なコード : %s [%08X]", what, position);
  if (vm_thread* t = vm_thread_current()) t->state = VM_THREAD_DESTROY;
  vm_status = 4;
}

int16_t vm_fetch_word() {
  vm_frame* f = vm_frame_current();
  if (!f) return 0;
  const uint8_t* p = code_at(f, 2);
  if (!p) {
    vm_code_fault("operand beyond the code", f->ip);
    return 0;
  }
  f->ip += 2;
  return static_cast<int16_t>(rd16(p));
}

const uint8_t* vm_fetch_bytes(uint32_t n) {
  vm_frame* f = vm_frame_current();
  if (!f) return nullptr;
  const uint8_t* p = code_at(f, n);
  if (!p) {
    vm_code_fault("operand beyond the code", f->ip);
    return nullptr;
  }
  f->ip += n;
  return p;
}

void vm_execute_return() {
  if (vm_thread_current()) do_return(false);
}

namespace {

// One instruction the whole way: every check, every report, every operand kind. The dispatch
// loop of vm_execute runs the common shapes itself and hands everything else to this step, with
// the frame's ip just past the opcode and its sp up to date.
void reference_step(vm_thread* T, vm_frame* F, uint16_t op) {
  Interp in{T, F};
  switch (op) {
    // --- Operators: a b -> r ---
    case OP_MUL_I:
    case OP_MUL_F:
    case OP_DIV_I:
    case OP_DIV_F:
    case OP_MOD_I:
    case OP_ADD_I:
    case OP_ADD_F:
    case OP_ADD_S:
    case OP_SUB_I:
    case OP_SUB_F:
    case OP_SAR_I:
    case OP_SHL_I:
    case OP_LE_I:
    case OP_LE_F:
    case OP_LE_S:
    case OP_LT_I:
    case OP_LT_F:
    case OP_LT_S:
    case OP_GE_I:
    case OP_GE_F:
    case OP_GE_S:
    case OP_GT_I:
    case OP_GT_F:
    case OP_GT_S:
    case OP_EQ_I:
    case OP_EQ_F:
    case OP_EQ_S:
    case OP_EQ_AI:
    case OP_EQ_AF:
    case OP_EQ_AS:
    case OP_NE_I:
    case OP_NE_F:
    case OP_NE_S:
    case OP_NE_AI:
    case OP_NE_AF:
    case OP_NE_AS:
    case OP_XOR_I:
    case OP_LAND_I:
    case OP_LOR_I:
    case OP_AND_I:
    case OP_OR_I:
      in.op_binary(op);
      break;

    // --- Unary operators and conversions: v -> r ---
    case OP_NOT_I:
    case OP_BNOT_I:
    case OP_NEG_I:
    case OP_NEG_F:
    case OP_FTOI:
    case OP_ITOF:
      in.op_unary(op);
      break;
    case OP_NOP_191:
    case OP_NOP_1A8:
    case OP_NOP_1A9:
      break;

    // --- Values on the stack ---
    case OP_PUSH_I:
    case OP_PUSH_F:  // -> i, -> f
      in.op_push_number(op);
      break;
    case OP_PUSH_S:  // -> s
      in.op_push_string();
      break;
    case OP_POP:  // v ->
      if (in.need(1)) vm_pop();
      break;

    // --- Variables and array elements ---
    case OP_PUSH:    // -> v
    case OP_PUSH_E:  // s1..sn -> v
    // assignments to variables, keep forms: v -> v
    case OP_SET_I:
    case OP_SET_F:
    case OP_SET_S:
    case OP_SET_AI:
    case OP_SET_AF:
    case OP_SET_AS:
    case OP_MULSET_I:
    case OP_MULSET_F:
    case OP_DIVSET_I:
    case OP_DIVSET_F:
    case OP_MODSET_I:
    case OP_ADDSET_I:
    case OP_ADDSET_F:
    case OP_ADDSET_S:
    case OP_SUBSET_I:
    case OP_SUBSET_F:
    case OP_SHLSET_I:
    case OP_SARSET_I:
    case OP_ANDSET_I:
    case OP_XORSET_I:
    case OP_ORSET_I:
    // their pop forms: v ->
    case OP_SET_I_P:
    case OP_SET_F_P:
    case OP_SET_S_P:
    case OP_SET_AI_P:
    case OP_SET_AF_P:
    case OP_SET_AS_P:
    case OP_MULSET_I_P:
    case OP_MULSET_F_P:
    case OP_DIVSET_I_P:
    case OP_DIVSET_F_P:
    case OP_MODSET_I_P:
    case OP_ADDSET_I_P:
    case OP_ADDSET_F_P:
    case OP_ADDSET_S_P:
    case OP_SUBSET_I_P:
    case OP_SUBSET_F_P:
    case OP_SHLSET_I_P:
    case OP_SARSET_I_P:
    case OP_ANDSET_I_P:
    case OP_XORSET_I_P:
    case OP_ORSET_I_P:
    // assignments to elements, keep forms: v s1..sn -> v
    case OP_ESET_I:
    case OP_ESET_F:
    case OP_ESET_S:
    case OP_EMULSET_I:
    case OP_EMULSET_F:
    case OP_EDIVSET_I:
    case OP_EDIVSET_F:
    case OP_EMODSET_I:
    case OP_EADDSET_I:
    case OP_EADDSET_F:
    case OP_EADDSET_S:
    case OP_ESUBSET_I:
    case OP_ESUBSET_F:
    case OP_ESHLSET_I:
    case OP_ESARSET_I:
    case OP_EANDSET_I:
    case OP_EXORSET_I:
    case OP_EORSET_I:
    // their pop forms: v s1..sn ->
    case OP_ESET_I_P:
    case OP_ESET_F_P:
    case OP_ESET_S_P:
    case OP_EMULSET_I_P:
    case OP_EMULSET_F_P:
    case OP_EDIVSET_I_P:
    case OP_EDIVSET_F_P:
    case OP_EMODSET_I_P:
    case OP_EADDSET_I_P:
    case OP_EADDSET_F_P:
    case OP_EADDSET_S_P:
    case OP_ESUBSET_I_P:
    case OP_ESUBSET_F_P:
    case OP_ESHLSET_I_P:
    case OP_ESARSET_I_P:
    case OP_EANDSET_I_P:
    case OP_EXORSET_I_P:
    case OP_EORSET_I_P:
      in.op_variable(op);
      break;

    // --- Calls, function prologues and the return ---
    case OP_CALL:
    case OP_CALL_D:  // a_n..a_1 -> (callee frame)
      in.op_call(op);
      break;
    case OP_ALLOCA:    // -> l_1..l_n
    case OP_ARGCHECK:  // pads missing parameters
      in.op_prologue(op);
      break;
    case OP_RET:  // r -> r in the caller
      do_return(true);
      break;

    // --- Builtins: a_n..a_1 -> r (bcall.d: a_n..a_1 ->) ---
    case OP_BCALL:
    case OP_BCALL_D:
      vm_call_builtin(op == OP_BCALL_D);
      break;

    // --- Jumps, the switch and its case tests ---
    case OP_JMP:  // no effect
    case OP_JT:
    case OP_JF:      // v ->
    case OP_SWITCH:  // v ->
    // case tests: c -> c
    case OP_CASE_EQ:
    case OP_CASE_GT:
    case OP_CASE_LT:
    case OP_CASE_LE:
    case OP_CASE_GE:
      in.op_jump(op);
      break;
    case OP_JTABLE:  // i ->
      in.op_jump_table();
      break;

    // --- Frame event handlers ---
    case OP_ON_DECIDE:
    case OP_ON_SKIP:
    case OP_ON_CANCEL:
    case OP_ON_ALL:
    case OP_FWD_TARGET:
    case OP_ON_EXIT:
      in.op_handler(op);
      break;
    case OP_ON_CLEAR:
      F->decide = F->cancel = F->skip = 0;
      break;
    case OP_FORWARD:
      in.forward();
      break;

    // --- Lines and text: the text back ends read their own operands ---
    case OP_LINE:
      in.op_line();
      break;
    case OP_TEXT:
      g_msg.message_op_text();
      break;
    case OP_PROC:
      g_msg.message_op_proc(2);
      break;
    case OP_CTRL:
      g_msg.message_op_ctrl();
      break;

    default:
      vm_script_error("コード[%04X]は定義されていません", op);
      break;
  }
}

}  // namespace

// --- The dispatch loop ---
//
// ip, the stack top and the frame base live in locals while instructions run; the frame is
// brought up to date before anything that looks at it (the reference step, builtins, reports)
// and read back afterwards. Each opcode jumps straight to its own code (computed goto), in the
// sections of the instruction set. The code of a section handles the shapes scripts run most
// (int and float operands, locals, globals and eternals found through their slot word, arrays
// with subscripts inside their dimensions) and leaves every other case, unchanged, to the
// reference step: a shape it does not take, it has not touched yet.

namespace {

inline bool is_number(int32_t type) { return type == VM_INT || type == VM_FLOAT; }
inline float number_f(const vm_value* v) {
  return v->type == VM_FLOAT ? v->f : static_cast<float>(v->i);
}
inline void release_ref(vm_value* v) {
  if (v->type >= VM_STRING) vm_value_release(v);  // releasing anything else does nothing
}

// Records are written and copied in the loop as three 8-byte words: key and type, the scope
// (with the padding after it), the payload. A load reads back at once from a store of its own
// width; a wider load over narrower stores waits until they have landed.
static_assert(offsetof(vm_value, type) == 4 && offsetof(vm_value, scope) == 8 &&
              offsetof(vm_value, s) == 16 && sizeof(vm_value) == 24);
inline uint64_t word_of(const vm_value* v, int k) {
  uint64_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(v) + 8 * k, 8);
  return w;
}
inline void set_word(vm_value* v, int k, uint64_t w) {
  std::memcpy(reinterpret_cast<char*>(v) + 8 * k, &w, 8);
}
inline uint64_t key_type(uint32_t key, int32_t type) {
  return key | uint64_t(static_cast<uint32_t>(type)) << 32;
}
inline void put_record(vm_value* v, uint32_t key, int32_t type, int32_t scope, uint64_t payload) {
  set_word(v, 0, key_type(key, type));
  set_word(v, 1, static_cast<uint32_t>(scope));
  set_word(v, 2, payload);
}
// An int or float record as the pushes make it: key, type, scope 3, the 32 bits zero-extended
// over the pointer-wide payload.
inline void put_number(vm_value* v, uint32_t key, int32_t type, uint32_t bits,
                       int32_t scope = VM_LOCAL) {
  put_record(v, key, type, scope, bits);
}
// An int result in a record that already holds an int: scope 3 and the new 32 bits.
inline void put_int_result(vm_value* v, int32_t r) {
  set_word(v, 1, VM_LOCAL);
  set_word(v, 2, static_cast<uint32_t>(r));
}
inline void copy_record(vm_value* dst, const vm_value* src) { vm_value_move(dst, src); }
inline uint32_t int_bits(int32_t i) { return static_cast<uint32_t>(i); }
inline uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The int operators are the multiples of 8 from mul.i to or.i.
inline bool is_int_binary(uint16_t op) {
  return uint16_t(op - OP_MUL_I) <= OP_OR_I - OP_MUL_I && (op & 7) == 0;
}
static_assert(OP_DIV_I == OP_MUL_I + 8 && OP_LT_I == OP_MUL_I + 0x40 &&
              OP_OR_I == OP_MUL_I + 0x88 && OP_MUL_F % 8 != 0 && OP_ADD_S % 8 != 0);

// String literals made once per code position and shared, as strings are never changed while
// more than one holder has them: a pushed literal is the kept string with one more reference.
// Direct-mapped by position. An entry is used while its text is still the literal's bytes: it is
// compared again whenever anything has been written into loaded code since it last was. All are
// released with the code blocks.
struct literal_entry {
  uint32_t pos;
  vm_string* s;
  uint64_t writes;  // vm_detail::code_writes when the text last matched the code
};
constexpr size_t kLiterals = 1024;
literal_entry g_literals[kLiterals];

vm_string* literal_at(uint32_t pos, const uint8_t* bytes, int16_t n) {
  literal_entry& l = g_literals[(pos * 0x9E3779B1u) >> 22];
  if (l.s && l.pos == pos) {
    if (l.writes == vm_detail::code_writes) {
      ++l.s->refs;
      return l.s;
    }
    if (l.s->size == (n > 0 && bytes[n - 1] == 0 ? n : n + 1) &&
        std::memcmp(l.s->text, bytes, static_cast<size_t>(n)) == 0) {
      l.writes = vm_detail::code_writes;
      ++l.s->refs;
      return l.s;
    }
  }
  vm_string* s = vm_string_from_bytes(reinterpret_cast<const char*>(bytes), n);
  vm_string_release(l.s);
  l = {pos, s, vm_detail::code_writes};
  ++s->refs;
  return s;
}

void literals_release() {
  for (literal_entry& l : g_literals) {
    vm_string_release(l.s);
    l = {};
  }
}

// One entry per opcode word, so that no word needs a range check before its jump.
constexpr size_t kDispatchSize = 0x10000;
void* g_dispatch[kDispatchSize];

}  // namespace

void vm_execute() {
  void** const dispatch = g_dispatch;
  static void* const fused[] = {&&fused_mul, &&fused_div, &&fused_mod, &&fused_add, &&fused_sub,
                                &&fused_sar, &&fused_shl, &&fused_le,  &&fused_lt,  &&fused_ge,
                                &&fused_gt,  &&fused_eq,  &&fused_ne,  &&fused_xor, &&fused_land,
                                &&fused_lor, &&fused_and, &&fused_or};
  if (!dispatch[0]) {
    for (size_t k = 0; k < kDispatchSize; ++k) dispatch[k] = &&op_reference;
    // Words below 0x100 are no opcode: the zeros after the block, or an undefined one in it.
    for (uint16_t k = 0; k < OP_MUL_I; ++k) dispatch[k] = &&op_low;
    // Operators.
    dispatch[OP_MUL_I] = &&op_mul_i;
    dispatch[OP_DIV_I] = &&op_div_i;
    dispatch[OP_MOD_I] = &&op_mod_i;
    dispatch[OP_ADD_I] = &&op_add_i;
    dispatch[OP_SUB_I] = &&op_sub_i;
    dispatch[OP_SAR_I] = &&op_sar_i;
    dispatch[OP_SHL_I] = &&op_shl_i;
    dispatch[OP_LE_I] = &&op_le_i;
    dispatch[OP_LT_I] = &&op_lt_i;
    dispatch[OP_GE_I] = &&op_ge_i;
    dispatch[OP_GT_I] = &&op_gt_i;
    dispatch[OP_EQ_I] = &&op_eq_i;
    dispatch[OP_NE_I] = &&op_ne_i;
    dispatch[OP_XOR_I] = &&op_xor_i;
    dispatch[OP_LAND_I] = &&op_land_i;
    dispatch[OP_LOR_I] = &&op_lor_i;
    dispatch[OP_AND_I] = &&op_and_i;
    dispatch[OP_OR_I] = &&op_or_i;
    dispatch[OP_MUL_F] = &&op_mul_f;
    dispatch[OP_DIV_F] = &&op_div_f;
    dispatch[OP_ADD_F] = &&op_add_f;
    dispatch[OP_SUB_F] = &&op_sub_f;
    dispatch[OP_LE_F] = &&op_le_f;
    dispatch[OP_LT_F] = &&op_lt_f;
    dispatch[OP_GE_F] = &&op_ge_f;
    dispatch[OP_GT_F] = &&op_gt_f;
    dispatch[OP_EQ_F] = &&op_eq_f;
    dispatch[OP_NE_F] = &&op_ne_f;
    dispatch[OP_ADD_S] = &&op_add_s;
    dispatch[OP_EQ_S] = &&op_eq_s;
    dispatch[OP_NE_S] = &&op_eq_s;
    // Unary operators and conversions.
    dispatch[OP_NOT_I] = &&op_int_unary;
    dispatch[OP_BNOT_I] = &&op_int_unary;
    dispatch[OP_NEG_I] = &&op_int_unary;
    dispatch[OP_NEG_F] = &&op_neg_f;
    dispatch[OP_FTOI] = &&op_ftoi;
    dispatch[OP_ITOF] = &&op_itof;
    dispatch[OP_NOP_191] = &&op_nop;
    dispatch[OP_NOP_1A8] = &&op_nop;
    dispatch[OP_NOP_1A9] = &&op_nop;
    // Values on the stack.
    dispatch[OP_PUSH_I] = &&op_push_i;
    dispatch[OP_PUSH_F] = &&op_push_f;
    dispatch[OP_PUSH_S] = &&op_push_s;
    dispatch[OP_POP] = &&op_pop;
    // Variables and array elements.
    dispatch[OP_PUSH] = &&op_push;
    dispatch[OP_PUSH_E] = &&op_push_e;
    for (uint16_t k = OP_SET_I; k <= OP_SET_AS; ++k)
      dispatch[k] = dispatch[k + kPopForm] = &&op_set;
    for (uint16_t k = OP_MULSET_I; k <= OP_ORSET_I; ++k)
      if (k != OP_ADDSET_S && vm_opcode_by_code(k))
        dispatch[k] = dispatch[k + kPopForm] = &&op_compound;
    for (uint16_t k = OP_ESET_I; k <= OP_EORSET_I; ++k)
      if (k != OP_ESET_S && k != OP_EADDSET_S && vm_opcode_by_code(k))
        dispatch[k] = dispatch[k + kPopForm] = &&op_eset;
    // Calls, function prologues and the return.
    dispatch[OP_CALL] = &&op_call;
    dispatch[OP_CALL_D] = &&op_call;
    dispatch[OP_ALLOCA] = &&op_alloca;
    dispatch[OP_ARGCHECK] = &&op_argcheck;
    dispatch[OP_RET] = &&op_ret;
    // Builtins.
    dispatch[OP_BCALL] = &&op_bcall;
    dispatch[OP_BCALL_D] = &&op_bcall;
    // Jumps.
    dispatch[OP_JMP] = &&op_jmp;
    dispatch[OP_JT] = &&op_jt_jf;
    dispatch[OP_JF] = &&op_jt_jf;
    // Lines.
    dispatch[OP_LINE] = &&op_line;
  }

  vm_var_table* const shared[2] = {vm_eternal_table(), vm_global_table()};
  vm_thread* T;
  vm_frame* F;
  uint8_t* code;       // byte 0 of the current block
  uint8_t* code_end;   // one past its last byte
  uint32_t code_base;  // position of byte 0
  uint8_t* pc;         // the next opcode
  vm_value* st;        // slot 0 of the stack
  vm_value* sp;        // one past the top value (F->sp)
  vm_value* bp;        // the frame's first local (F->base)
  vm_value* st_limit;  // a push that brings sp here grows the stack
  vm_code_block* blk;  // the current block
  uint32_t epoch;      // g_code_epoch when blk was taken
  bool retired;        // the current block was replaced by a reload
  uint16_t op;
  vm_value* fa = nullptr;  // an int operator's left operand, run by fused[]
  int32_t fx = 0, fy = 0;  // its two ints

// Position of a code pointer, stack index of a slot pointer.
#define POS(p) (code_base + static_cast<uint32_t>((p)-code))
#define INDEX(p) static_cast<int32_t>((p)-st)
// The next instruction. Its opcode word is read before it is known to lie in the block: past
// the end it reads the block's zero padding (or the last byte and a zero), a word below every
// opcode, which op_low sorts out. So an instruction of no operands needs no check of its own.
#define DISPATCH()      \
  do {                  \
    op = rd16(pc);      \
    goto* dispatch[op]; \
  } while (0)
// Fewer than n bytes of the instruction left in the block: the reference step reports it.
#define NEED_CODE(n) \
  if (code_end - pc < (n)) goto op_reference
// Fewer than n values above slot 0.
#define NEED_STACK(n) \
  if (sp - st < (n) + 1) goto op_reference
// After a push: the stack keeps 8 free slots above its top.
#define PUSHED()                         \
  if (++sp >= st_limit) {                \
    F->sp = INDEX(sp);                   \
    int32_t b_ = INDEX(bp);              \
    vm_detail::stack_grow(T);            \
    st = T->stack.data();                \
    sp = st + F->sp;                     \
    bp = st + b_;                        \
    st_limit = st + T->stack.size() - 8; \
  }
// A variable found without a search: a local slot from 1 to below `top`, or an eternal or
// global through its slot word. Anything else (a search, a creation, a thread variable) goes to
// the reference step.
#define FIND_FAST(e, flags, key, slotp, top)                                    \
  do {                                                                          \
    int32_t s_ = static_cast<int16_t>(rd16(slotp));                             \
    if (__builtin_expect(((flags)&0x00E0) == (VM_LOCAL << 5), 1)) {             \
      e = bp + s_;                                                              \
      if (e <= st || e >= (top)) goto op_reference;                             \
    } else if (((flags)&0x00C0) == 0) {                                         \
      std::vector<vm_value>& ent_ = shared[((flags) >> 5) & 1]->entries;        \
      if (s_ < 0) goto op_reference;                                            \
      e = ent_.data() + s_;                                                     \
      if (e >= ent_.data() + ent_.size() || e->key != (key)) goto op_reference; \
    } else {                                                                    \
      goto op_reference;                                                        \
    }                                                                           \
  } while (0)
// The element of the n int subscripts on top of the stack (none of them wrapped) in the array
// variable e of element type et.
#define ELEMENT(el, e, et, n)                                                                   \
  do {                                                                                          \
    if (e->type != (et) + 3 || !e->a) goto op_reference;                                        \
    vm_array* a_ = e->a;                                                                        \
    uint32_t s_[3] = {0, 0, 0};                                                                 \
    for (int k_ = 0; k_ < (n); ++k_) s_[2 - k_] = static_cast<uint32_t>(sp[-1 - k_].i);         \
    if (s_[0] >= static_cast<uint32_t>(a_->dim1) || s_[1] >= static_cast<uint32_t>(a_->dim2) || \
        s_[2] >= static_cast<uint32_t>(a_->dim3))                                               \
      goto op_reference;                                                                        \
    el = &a_->elems[(size_t(s_[0]) * uint32_t(a_->dim2) + s_[1]) * uint32_t(a_->dim3) + s_[2]]; \
  } while (0)
// A jump target inside the block, as a code pointer; any other goes through the reference.
#define JUMP_TARGET(to, at)                                                                  \
  do {                                                                                       \
    uintptr_t t_ = reinterpret_cast<uintptr_t>(at + 6) + static_cast<int32_t>(rd32(at + 2)); \
    if (t_ - reinterpret_cast<uintptr_t>(code) >= static_cast<uintptr_t>(code_end - code))   \
      goto op_reference;                                                                     \
    to = code + (t_ - reinterpret_cast<uintptr_t>(code));                                    \
  } while (0)

reload:
  // The current thread and frame, as the reference step or a call has left them.
  if (vm_status != 0) return;
  T = vm_thread_current();
  if (!T) return;
  F = &T->frames[T->depth];
  if (F->ip == 0) {
    do_return(false);
    goto reload;
  }
  pc = code_at(F, 2);
  if (!pc) {
    vm_code_fault("position outside the code", F->ip);
    return;
  }
  code = g_blk_bytes;
  code_end = code + g_blk_size;
  code_base = g_blk_base;
  blk = g_blk;
  epoch = g_code_epoch;
  retired = blk->retired;
  st = T->stack.data();
  sp = st + F->sp;
  bp = st + F->base;
  st_limit = st + T->stack.size() - 8;
  DISPATCH();

op_low:
  if (code_end - pc >= 2) goto op_reference;  // an undefined opcode
  // The next opcode is not (wholly) in this block: looked up again, or reported.
  F->ip = POS(pc);
  F->sp = INDEX(sp);
  goto reload;

op_reference:
  F->ip = POS(pc) + 2;
  F->sp = INDEX(sp);
  reference_step(T, F, op);
  goto reload;

  // --- Operators: a b -> r, on two ints or two numbers ---
// After an int result on top: a conditional jump next takes it at once. Written out at the end
// of each operator, so that each has its own jump to what follows.
#define INT_RESULT()                                          \
  do {                                                        \
    op = rd16(pc);                                            \
    if ((op == OP_JF || op == OP_JT) && code_end - pc >= 6) { \
      if ((sp[-1].i != 0) == (op == OP_JT))                   \
        JUMP_TARGET(pc, pc);                                  \
      else                                                    \
        pc += 6;                                              \
      --sp;                                                   \
      DISPATCH();                                             \
    }                                                         \
    goto* dispatch[op];                                       \
  } while (0)
#define INT_BINARY(label, expr)                               \
  label : {                                                   \
    NEED_STACK(2);                                            \
    vm_value* a = sp - 2;                                     \
    if ((a[0].type | a[1].type) != VM_INT) goto op_reference; \
    int32_t x = a[0].i, y = a[1].i;                           \
    put_int_result(a, (expr));                                \
    --sp;                                                     \
    pc += 2;                                                  \
    INT_RESULT();                                             \
  }
  INT_BINARY(op_mul_i, mul_i(x, y))
  INT_BINARY(op_div_i, y == 0 ? mul_i(x, 10000) : quo_i(x, y))
  INT_BINARY(op_mod_i, y == 0 ? 0 : rem_i(x, y))
  INT_BINARY(op_add_i, add_i(x, y))
  INT_BINARY(op_sub_i, sub_i(x, y))
  INT_BINARY(op_sar_i, sar_i(x, y))
  INT_BINARY(op_shl_i, shl_i(x, y))
  INT_BINARY(op_le_i, x <= y)
  INT_BINARY(op_lt_i, x < y)
  INT_BINARY(op_ge_i, x >= y ? -1 : 0)
  INT_BINARY(op_gt_i, x > y)
  INT_BINARY(op_eq_i, x == y)
  INT_BINARY(op_ne_i, x != y)
  INT_BINARY(op_xor_i, x ^ y)
  INT_BINARY(op_land_i, x != 0 && y != 0)
  INT_BINARY(op_lor_i, x != 0 || y != 0)
  INT_BINARY(op_and_i, x & y)
  INT_BINARY(op_or_i, x | y)
#undef INT_BINARY
  // The int operators on fx and fy (operands that were never pushed), into fa. Entered
  // through fused[], one entry per operator, in the order of their opcodes.
#define FUSED(label, expr)      \
  label : {                     \
    int32_t x = fx, y = fy;     \
    put_int_result(fa, (expr)); \
    pc += 2;                    \
    INT_RESULT();               \
  }
  FUSED(fused_mul, mul_i(x, y))
  FUSED(fused_div, y == 0 ? mul_i(x, 10000) : quo_i(x, y))
  FUSED(fused_mod, y == 0 ? 0 : rem_i(x, y))
  FUSED(fused_add, add_i(x, y))
  FUSED(fused_sub, sub_i(x, y))
  FUSED(fused_sar, sar_i(x, y))
  FUSED(fused_shl, shl_i(x, y))
  FUSED(fused_le, x <= y)
  FUSED(fused_lt, x < y)
  FUSED(fused_ge, x >= y ? -1 : 0)
  FUSED(fused_gt, x > y)
  FUSED(fused_eq, x == y)
  FUSED(fused_ne, x != y)
  FUSED(fused_xor, x ^ y)
  FUSED(fused_land, x != 0 && y != 0)
  FUSED(fused_lor, x != 0 || y != 0)
  FUSED(fused_and, x & y)
  FUSED(fused_or, x | y)
#undef FUSED
#define FLOAT_BINARY(label, type_, bits_, expr)                            \
  label : {                                                                \
    NEED_STACK(2);                                                         \
    vm_value* a = sp - 2;                                                  \
    if (!is_number(a[0].type) || !is_number(a[1].type)) goto op_reference; \
    float x = number_f(&a[0]), y = number_f(&a[1]);                        \
    put_record(a, a->key, type_, VM_LOCAL, bits_(expr));                   \
    --sp;                                                                  \
    pc += 2;                                                               \
    DISPATCH();                                                            \
  }
  FLOAT_BINARY(op_mul_f, VM_FLOAT, bits_of, x * y)
  FLOAT_BINARY(op_div_f, VM_FLOAT, bits_of, y == 0.0f ? x / 0.00001f : x / y)
  FLOAT_BINARY(op_add_f, VM_FLOAT, bits_of, x + y)
  FLOAT_BINARY(op_sub_f, VM_FLOAT, bits_of, x - y)
  FLOAT_BINARY(op_le_f, VM_INT, int_bits, x <= y)
  FLOAT_BINARY(op_lt_f, VM_INT, int_bits, x < y ? -1 : 0)
  FLOAT_BINARY(op_ge_f, VM_INT, int_bits, x >= y ? -1 : 0)
  FLOAT_BINARY(op_gt_f, VM_INT, int_bits, x > y)
  FLOAT_BINARY(op_eq_f, VM_INT, int_bits, x == y)
  FLOAT_BINARY(op_ne_f, VM_INT, int_bits, x != y)
#undef FLOAT_BINARY
op_add_s : {  // two strings
  NEED_STACK(2);
  vm_value* a = sp - 2;
  if (a[0].type != VM_STRING || a[1].type != VM_STRING || !a[0].s) goto op_reference;
  vm_string* r = vm_string_append(a[0].s, a[1].s);
  vm_string_release(a[1].s);
  set_word(a, 1, VM_LOCAL);
  a->s = r;
  --sp;
  pc += 2;
  DISPATCH();
}
op_eq_s : {  // == and != of two strings: texts of other lengths are never equal, even ignoring case
  NEED_STACK(2);
  vm_value* a = sp - 2;
  if (a[0].type != VM_STRING || a[1].type != VM_STRING || !a[0].s || !a[1].s) goto op_reference;
  std::string_view x = vm_string_view(a[0].s), y = vm_string_view(a[1].s);
  bool equal = x.size() == y.size() && (x == y || vm_text_compare(x, y) == 0);
  vm_string_release(a[0].s);
  vm_string_release(a[1].s);
  put_record(a, a->key, VM_INT, VM_LOCAL, equal == (op == OP_EQ_S));
  --sp;
  pc += 2;
  DISPATCH();
}

  // --- Unary operators and conversions: v -> r ---
op_int_unary : {
  NEED_STACK(1);
  vm_value* t = sp - 1;
  if (t->type != VM_INT) goto op_reference;
  int32_t v = t->i;
  put_int_result(t, op == OP_NOT_I ? v == 0 : op == OP_BNOT_I ? ~v : sub_i(0, v));
  pc += 2;
  DISPATCH();
}
op_neg_f : {
  NEED_STACK(1);
  vm_value* t = sp - 1;
  if (!is_number(t->type)) goto op_reference;
  put_record(t, t->key, VM_FLOAT, VM_LOCAL, bits_of(-number_f(t)));
  pc += 2;
  DISPATCH();
}
op_ftoi : {
  NEED_STACK(1);
  vm_value* t = sp - 1;
  if (!is_number(t->type)) goto op_reference;
  put_record(t, t->key, VM_INT, VM_LOCAL,
             static_cast<uint32_t>(t->type == VM_FLOAT ? ftoi(t->f) : t->i));
  pc += 2;
  DISPATCH();
}
op_itof : {
  NEED_STACK(1);
  vm_value* t = sp - 1;
  if (!is_number(t->type)) goto op_reference;
  put_record(t, t->key, VM_FLOAT, VM_LOCAL, bits_of(number_f(t)));
  pc += 2;
  DISPATCH();
}
op_nop:
  pc += 2;
  DISPATCH();

  // --- Values on the stack ---
op_push_i : {  // -> i; the key word of the slot is left as it was
  NEED_CODE(6);
  // push.i and an int operator: the constant goes straight into the operator.
  if (uint16_t next = rd16(pc + 6);
      is_int_binary(next) && sp + 1 < st_limit && sp - st >= 2 && sp[-1].type == VM_INT) {
    fa = sp - 1;
    fx = fa->i;
    fy = static_cast<int32_t>(rd32(pc + 2));
    pc += 6;
    goto* fused[(next - OP_MUL_I) >> 3];
  }
  put_record(sp, sp->key, VM_INT, VM_LOCAL, rd32(pc + 2));
  pc += 6;
  PUSHED();
  DISPATCH();
}
op_push_f : {  // -> f
  NEED_CODE(6);
  put_record(sp, sp->key, VM_FLOAT, VM_LOCAL, rd32(pc + 2));
  pc += 6;
  PUSHED();
  DISPATCH();
}
op_push_s : {  // -> s
  NEED_CODE(4);
  auto n = static_cast<int16_t>(rd16(pc + 2));
  if (n < 0 || code_end - (pc + 4) < n) goto op_reference;
  put_record(sp, 0, VM_STRING, VM_LOCAL,
             reinterpret_cast<uintptr_t>(literal_at(POS(pc), pc + 4, n)));
  pc += 4 + n;
  PUSHED();
  DISPATCH();
}
op_pop : {  // v ->
  NEED_STACK(1);
  --sp;
  release_ref(sp);
  pc += 2;
  DISPATCH();
}

  // --- Variables and array elements: i16 flags, u32 key, i16 slot ---
op_push : {  // -> v
  NEED_CODE(10);
  uint16_t flags = rd16(pc + 2);
  uint32_t key = rd32(pc + 4);
  vm_value* e;
  FIND_FAST(e, flags, key, pc + 8, sp);
  if ((flags & 0x071F) == 0) {  // a plain int read
    if (e->type != VM_INT) goto op_reference;
    // A read and an int operator: the value goes straight into the operator. The slot above
    // the top keeps the variable's key, as the push leaves it.
    uint16_t next = rd16(pc + 10);
    if (is_int_binary(next) && sp + 1 < st_limit && sp - st >= 2 && sp[-1].type == VM_INT) {
      sp->key = e->key;
      fa = sp - 1;
      fx = fa->i;
      fy = e->i;
      pc += 10;
      goto* fused[(next - OP_MUL_I) >> 3];
    }
    // A read, push.i and an int operator (x < 10, x + 1): the result takes the read's slot.
    if (next == OP_PUSH_I && code_end - pc >= 18 && sp + 2 < st_limit) {
      if (uint16_t after = rd16(pc + 16); is_int_binary(after)) {
        fa = sp;
        set_word(fa, 0, key_type(e->key, VM_INT));
        fx = e->i;
        fy = static_cast<int32_t>(rd32(pc + 12));
        ++sp;
        pc += 16;
        goto* fused[(after - OP_MUL_I) >> 3];
      }
    }
    put_number(sp, e->key, VM_INT, static_cast<uint32_t>(e->i));
  } else {
    int type = vm_desc_type(flags);
    int mod = flags & VM_DESC_MOD_MASK, un = flags & VM_DESC_UNARY_MASK;
    if (type == VM_INT) {
      if (e->type != VM_INT) goto op_reference;
      int32_t v = read_modified(&e->i, mod, un);
      // A stepped read that is dropped at once (i++ as a statement): the variable steps, the
      // slot above the top keeps the variable's key, as push and pop leave it.
      if (rd16(pc + 10) == OP_POP && sp + 1 < st_limit) {
        sp->key = e->key;
        pc += 12;
        // Most often the step of a loop, which jumps back to its test next.
        if (op = rd16(pc); op == OP_JMP && code_end - pc >= 6) JUMP_TARGET(pc, pc);
        DISPATCH();
      }
      put_number(sp, e->key, VM_INT, static_cast<uint32_t>(v));
    } else if (type == VM_FLOAT) {
      if (!is_number(e->type)) goto op_reference;
      put_number(sp, e->key, VM_FLOAT, bits_of((mod | un) ? read_modified(&e->f, mod, un) : e->f));
    } else if (type <= VM_STRING_ARRAY) {
      if (e->type != type) goto op_reference;
      put_record(sp, e->key, type, VM_LOCAL, word_of(e, 2));
      if (e->s) ++(type == VM_STRING ? e->s->refs : e->a->refs);
    } else {
      goto op_reference;
    }
  }
  pc += 10;
  PUSHED();
  DISPATCH();
}
op_push_e : {  // s1..sn -> v
  NEED_CODE(10);
  uint16_t flags = rd16(pc + 2);
  uint32_t key = rd32(pc + 4);
  int et = vm_desc_type(flags), n = vm_desc_subscripts(flags);
  if (et > VM_STRING || n < 1 || n > 3) goto op_reference;
  NEED_STACK(n);
  for (int k = 1; k <= n; ++k)
    if (sp[-k].type != VM_INT) goto op_reference;
  vm_value* e;
  FIND_FAST(e, flags, key, pc + 8, sp - n);
  vm_elem* el;
  ELEMENT(el, e, et, n);
  vm_value* out = sp - n;
  int mod = flags & VM_DESC_MOD_MASK, un = flags & VM_DESC_UNARY_MASK;
  if (et == VM_INT) {
    put_number(out, e->key, VM_INT,
               static_cast<uint32_t>((mod | un) ? read_modified(&el->i, mod, un) : el->i));
  } else if (et == VM_FLOAT) {
    put_number(out, e->key, VM_FLOAT, bits_of((mod | un) ? read_modified(&el->f, mod, un) : el->f));
  } else {
    if (!el->s) goto op_reference;
    ++el->s->refs;
    put_record(out, e->key, VM_STRING, VM_LOCAL, reinterpret_cast<uintptr_t>(el->s));
  }
  sp = out + 1;
  pc += 10;
  DISPATCH();
}
op_set : {  // = : v -> v, pop forms v ->
  NEED_CODE(10);
  NEED_STACK(1);
  uint16_t flags = rd16(pc + 2);
  uint32_t key = rd32(pc + 4);
  if (vm_desc_type(flags) > VM_STRING_ARRAY) goto op_reference;
  bool pop = op >= OP_SET_I_P;
  uint16_t k = pop ? static_cast<uint16_t>(op - kPopForm) : op;
  vm_value* e;
  // Not the value itself: the keep form would release it under its own copy.
  FIND_FAST(e, flags, key, pc + 8, sp - 1);
  vm_value* top = sp - 1;
  int32_t type = top->type;
  uint64_t payload = word_of(top, 2);
  if (k == OP_SET_I && type == VM_FLOAT) {
    type = VM_INT;
    payload = static_cast<uint32_t>(ftoi(top->f));
  } else if (k == OP_SET_F && type == VM_INT) {
    type = VM_FLOAT;
    payload = bits_of(static_cast<float>(top->i));
  }
  // The value takes the variable's key and scope, on the stack too.
  put_record(top, key, type, vm_desc_scope(flags), payload);
  if (pop)
    --sp;
  else if (type == VM_STRING ? top->s != nullptr : vm_type_is_array(type) && top->a)
    ++(type == VM_STRING ? top->s->refs : top->a->refs);  // one more reference for the copy
  release_ref(e);
  put_record(e, key, type, vm_desc_scope(flags), payload);
  pc += 10;
  DISPATCH();
}
op_compound : {  // *= /= %= += -= <<= >>= &= ^= |= on numbers: v -> r, pop forms v ->
  NEED_CODE(10);
  NEED_STACK(1);
  uint16_t flags = rd16(pc + 2);
  uint32_t key = rd32(pc + 4);
  if (vm_desc_type(flags) > VM_STRING_ARRAY) goto op_reference;
  bool pop = op >= OP_SET_I_P;
  uint16_t k = pop ? static_cast<uint16_t>(op - kPopForm) : op;
  vm_value* e;
  FIND_FAST(e, flags, key, pc + 8, sp - 1);
  vm_value* top = sp - 1;
  if (k == OP_MULSET_F || k == OP_DIVSET_F || k == OP_ADDSET_F || k == OP_SUBSET_F) {
    if (!is_number(e->type) || !is_number(top->type)) goto op_reference;
    float lv = number_f(e), rv = number_f(top), r;
    switch (k) {
      case OP_MULSET_F:
        r = lv * rv;
        break;
      case OP_DIVSET_F:
        r = rv == 0.0f ? lv / 0.00001f : lv / rv;
        break;
      case OP_ADDSET_F:
        r = lv + rv;
        break;
      default:
        r = lv - rv;
        break;  // OP_SUBSET_F
    }
    put_number(e, key, VM_FLOAT, bits_of(r), vm_desc_scope(flags));
    put_number(top, key, VM_FLOAT, bits_of(r));
  } else {
    if ((e->type | top->type) != VM_INT) goto op_reference;
    int32_t lv = e->i, rv = top->i, r = 0;
    bool store = true;
    switch (k) {
      case OP_MULSET_I:
        r = mul_i(lv, rv);
        break;
      case OP_DIVSET_I:
        r = rv == 0 ? mul_i(lv, 10000) : quo_i(lv, rv);
        break;
      case OP_MODSET_I:
        if (rv == 0)
          store = false;  // the variable keeps its value, the result is 0
        else
          r = rem_i(lv, rv);
        break;
      case OP_ADDSET_I:
        r = add_i(lv, rv);
        break;
      case OP_SUBSET_I:
        r = sub_i(lv, rv);
        break;
      case OP_SHLSET_I:
        r = shl_i(lv, rv);
        break;
      case OP_SARSET_I:
        r = sar_i(lv, rv);
        break;
      case OP_ANDSET_I:
        r = lv & rv;
        break;
      case OP_XORSET_I:
        r = lv ^ rv;
        break;
      default:
        r = lv | rv;
        break;  // OP_ORSET_I
    }
    if (store) put_number(e, key, VM_INT, static_cast<uint32_t>(r), vm_desc_scope(flags));
    put_number(top, key, VM_INT, static_cast<uint32_t>(r));
  }
  if (pop) --sp;
  pc += 10;
  DISPATCH();
}
op_eset : {  // element = and the compound forms on numbers: v s1..sn -> v, pop forms v s1..sn ->
  NEED_CODE(10);
  uint16_t flags = rd16(pc + 2);
  uint32_t key = rd32(pc + 4);
  int et = vm_desc_type(flags), n = vm_desc_subscripts(flags);
  if (et >= VM_STRING || n < 1 || n > 3) goto op_reference;
  NEED_STACK(n + 1);
  for (int k = 1; k <= n; ++k)
    if (sp[-k].type != VM_INT) goto op_reference;
  vm_value* top = sp - 1 - n;
  if (!is_number(top->type)) goto op_reference;
  vm_value* e;
  FIND_FAST(e, flags, key, pc + 8, top);
  vm_elem* el;
  ELEMENT(el, e, et, n);
  bool pop = op >= OP_ESET_I_P;
  uint16_t k = pop ? static_cast<uint16_t>(op - kPopForm) : op;
  int32_t rv = top->i;
  float rf;
  std::memcpy(&rf, &rv, 4);       // float element operators take the value's bits as a float
  element_assign(k, el, rv, rf);  // k is one of them: the opcode range was checked
  if (k == OP_EMULSET_I)
    put_record(top, top->key, VM_INT, VM_LOCAL,
               static_cast<uint32_t>(el->i));  // the product replaces the value
  sp = pop ? top : top + 1;
  pc += 10;
  DISPATCH();
}

  // --- Calls, function prologues and the return ---
op_call : {  // a_n..a_1 -> (the callee's frame), to a function of this block already resolved
  NEED_CODE(12);
  uint32_t target = rd32(pc + 6);
  auto argc = static_cast<int16_t>(rd16(pc + 10));
  if (argc < 0 || sp - st < argc + 1 || target - code_base >= uint32_t(code_end - code) ||
      retired || T->depth + 1 >= vm_max_frames)
    goto op_reference;
  F->discard = op == OP_CALL_D;
  pc += 12;
  put_record(sp, sp->key, VM_INT, VM_LOCAL, static_cast<uint32_t>(argc));
  PUSHED();
  vm_frame* callee = F + 1;
  int32_t top = INDEX(sp);
  std::memset(callee, 0, sizeof *callee);
  callee->sp = top;
  callee->base = top;
  callee->line = F->line;
  callee->ip = target;
  F->ip = POS(pc);
  F->sp = top - (argc + 1);
  ++T->depth;
  F = callee;
  bp = sp;
  pc = code + (target - code_base);
  // The callee's argument check, when the call passes what it lists, has nothing to do.
  if (rd16(pc) == OP_ARGCHECK && code_end - pc >= 4) {
    auto n = static_cast<int16_t>(rd16(pc + 2));
    if (n >= 0 && n <= argc && code_end - (pc + 4) >= n) {
      const uint8_t* types = pc + 4;
      int i = 1;
      while (i <= n && bp[-1 - i].type == types[i - 1]) ++i;
      if (i > n) pc += 4 + n;
    }
  }
  DISPATCH();
}
op_alloca : {  // -> l_1..l_n
  NEED_CODE(4);
  auto n = static_cast<int16_t>(rd16(pc + 2));
  if (n < 0 || code_end - (pc + 4) < n) goto op_reference;
  const uint8_t* types = pc + 4;
  pc += 4 + n;
  for (int i = 0; i < n; ++i) {
    int32_t t = types[i] <= VM_STRING_ARRAY ? int32_t(types[i]) : int32_t(VM_INT);
    if (is_number(t))
      put_number(sp, 0, t, 0);
    else
      *sp = default_value(0, t);
    PUSHED();
  }
  DISPATCH();
}
op_argcheck : {  // the parameters as listed: nothing to do
  NEED_CODE(4);
  auto n = static_cast<int16_t>(rd16(pc + 2));
  if (n < 0 || code_end - (pc + 4) < n) goto op_reference;
  const uint8_t* types = pc + 4;
  int32_t base = INDEX(bp);
  int32_t count = base - 1 >= 0 && bp[-1].type == VM_INT ? bp[-1].i : 0;
  if (count < n) goto op_reference;
  for (int i = 1; i <= n; ++i)
    if (base - 1 - i >= 1 && bp[-1 - i].type != types[i - 1]) goto op_reference;
  pc += 4 + n;
  DISPATCH();
}
op_ret : {  // r -> r in the caller, back in a frame that goes on
  if (F->exit || T->depth == 0) goto op_reference;
  vm_frame* caller = F - 1;
  vm_value* dst = st + caller->sp;
  if (sp <= dst) goto op_reference;
  for (vm_value* v = dst; v < sp - 1; ++v) release_ref(v);
  if (caller->discard) {
    release_ref(sp - 1);
  } else {
    copy_record(dst, sp - 1);
    ++caller->sp;
  }
  F->ip = POS(pc) + 2;
  F->sp = INDEX(sp);
  --T->depth;
  F = caller;
  if (F->ip - code_base >= uint32_t(code_end - code)) goto reload;  // 0, or another block
  sp = st + F->sp;
  bp = st + F->base;
  pc = code + (F->ip - code_base);
  DISPATCH();
}

  // --- Builtins: a_n..a_1 -> r (bcall.d: a_n..a_1 ->), through the dispatcher ---
op_bcall : {
  NEED_CODE(8);
  F->ip = POS(pc + 8);
  F->sp = INDEX(sp);
  vm_call_builtin_operands(rd32(pc + 2), static_cast<int16_t>(rd16(pc + 6)), op == OP_BCALL_D);
  // Back in the same frame and block (the common case): only the stack is read again.
  if (vm_status != 0 || vm_thread_current() != T || &T->frames[T->depth] != F ||
      epoch != g_code_epoch || F->ip - code_base >= uint32_t(code_end - code))
    goto reload;
  retired = blk->retired;
  st = T->stack.data();
  sp = st + F->sp;
  bp = st + F->base;
  st_limit = st + T->stack.size() - 8;
  pc = code + (F->ip - code_base);
  DISPATCH();
}

  // --- Jumps: offsets count from the end of their field ---
op_jmp : {
  NEED_CODE(6);
  JUMP_TARGET(pc, pc);
  DISPATCH();
}
op_jt_jf : {  // v ->
  NEED_CODE(6);
  NEED_STACK(1);
  const vm_value* t = sp - 1;
  if (!is_number(t->type)) goto op_reference;
  bool truth = t->type == VM_INT ? t->i != 0 : t->f != 0.0f;
  if (truth == (op == OP_JT)) {
    JUMP_TARGET(pc, pc);
  } else {
    pc += 6;
  }
  --sp;
  DISPATCH();
}

  // --- Lines: the frame's line; the line hook goes through the reference step ---
op_line : {
  NEED_CODE(4);
  if (g_line_hook) goto op_reference;
  F->line = static_cast<int16_t>(rd16(pc + 2));
  pc += 4;
  DISPATCH();
}

#undef POS
#undef INDEX
#undef DISPATCH
#undef NEED_CODE
#undef NEED_STACK
#undef PUSHED
#undef FIND_FAST
#undef ELEMENT
#undef JUMP_TARGET
#undef INT_RESULT
}

void vm_interpreter_forget_code() {
  ++g_code_epoch;
  literals_release();
  g_blk = nullptr;
  g_blk_base = g_blk_size = 0;
  g_blk_bytes = nullptr;
}

void vm_interpreter_reset() {
  vm_status = 0;
  vm_interpreter_forget_code();
  g_msg = {default_text, default_proc, default_text};
  g_line_hook = nullptr;
}

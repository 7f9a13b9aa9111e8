// The instruction set: opcode numbers, operand layouts and the assembler's mnemonics.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum vm_operand_kind : uint8_t {
  VM_OPS_NONE,    // opcode only
  VM_OPS_I32,     // i32 value
  VM_OPS_F32,     // f32 value
  VM_OPS_BYTES,   // i16 n, n bytes (string literal, NUL included)
  VM_OPS_VAR,     // descriptor: i16 flags, u32 key, i16 slot
  VM_OPS_ELEM,    // descriptor of an array element
  VM_OPS_CALL,    // u32 function key, u32 address cache, i16 argument count
  VM_OPS_BCALL,   // u32 builtin key, i16 argument count
  VM_OPS_TYPES,   // i16 n, n type bytes
  VM_OPS_JUMP,    // i32 offset from the end of the field
  VM_OPS_LINE,    // i16 line
  VM_OPS_TABLE,   // i16 n, n i32 offsets, each from the end of its entry
  VM_OPS_ASSIGN,  // descriptor of an assignment to a variable
};

struct vm_opcode_info {
  uint16_t code;
  const char* mnemonic;
  vm_operand_kind operands;
};

// Every defined opcode, in numeric order.
std::span<const vm_opcode_info> vm_opcode_table();
const vm_opcode_info* vm_opcode_by_code(uint16_t code);
const vm_opcode_info* vm_opcode_by_mnemonic(std::string_view m);

// Descriptor flag fields.
enum : uint16_t {
  VM_DESC_MOD_MASK = 0x0007,
  VM_DESC_PRE_INC = 1,
  VM_DESC_PRE_DEC = 2,
  VM_DESC_POST_INC = 3,
  VM_DESC_POST_DEC = 4,
  VM_DESC_UNARY_MASK = 0x0018,
  VM_DESC_NEG = 0x08,
  VM_DESC_NOT = 0x10,
  VM_DESC_BNOT = 0x18,
};
inline int vm_desc_scope(uint16_t f) { return (f >> 5) & 7; }
inline int vm_desc_type(uint16_t f) { return (f >> 8) & 7; }
inline int vm_desc_subscripts(uint16_t f) { return (f >> 11) & 31; }
inline uint16_t vm_desc_flags(int scope, int type, int mod = 0, int unary = 0, int subscripts = 0) {
  return static_cast<uint16_t>(mod | unary | (scope << 5) | (type << 8) | (subscripts << 11));
}

// The thread variable a switch keeps its value in.
constexpr uint32_t vm_switch_key = 0x11F91FD3;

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

// Every opcode by name: OP_ and the mnemonic in capitals, "." written "_" (mul.i is OP_MUL_I),
// grouped as the interpreter's sections are. X(name, code) for each; the list gives the enum
// below, and a test holds it against vm_opcode_table(), which keeps the codes in numeric order.
// The list keeps its table layout, a section a paragraph.
// clang-format off
#define VM_OPCODE_LIST(X)                                                                          \
  /* operators on the two top values */                                                            \
  X(OP_MUL_I, 0x100) X(OP_MUL_F, 0x101) X(OP_DIV_I, 0x108) X(OP_DIV_F, 0x109) X(OP_MOD_I, 0x110)   \
  X(OP_ADD_I, 0x118) X(OP_ADD_F, 0x119) X(OP_ADD_S, 0x11A) X(OP_SUB_I, 0x120) X(OP_SUB_F, 0x121)   \
  X(OP_SAR_I, 0x128) X(OP_SHL_I, 0x130) X(OP_LE_I, 0x138) X(OP_LE_F, 0x139) X(OP_LE_S, 0x13A)      \
  X(OP_LT_I, 0x140) X(OP_LT_F, 0x141) X(OP_LT_S, 0x142) X(OP_GE_I, 0x148) X(OP_GE_F, 0x149)        \
  X(OP_GE_S, 0x14A) X(OP_GT_I, 0x150) X(OP_GT_F, 0x151) X(OP_GT_S, 0x152) X(OP_EQ_I, 0x158)        \
  X(OP_EQ_F, 0x159) X(OP_EQ_S, 0x15A) X(OP_EQ_AI, 0x15B) X(OP_EQ_AF, 0x15C) X(OP_EQ_AS, 0x15D)     \
  X(OP_NE_I, 0x160) X(OP_NE_F, 0x161) X(OP_NE_S, 0x162) X(OP_NE_AI, 0x163) X(OP_NE_AF, 0x164)      \
  X(OP_NE_AS, 0x165) X(OP_XOR_I, 0x168) X(OP_LAND_I, 0x170) X(OP_LOR_I, 0x178)                     \
  X(OP_AND_I, 0x180) X(OP_OR_I, 0x188)                                                             \
  /* unary operators and conversions of the top value */                                           \
  X(OP_NOT_I, 0x190) X(OP_NOP_191, 0x191) X(OP_BNOT_I, 0x198) X(OP_NEG_I, 0x1A0)                   \
  X(OP_NEG_F, 0x1A1) X(OP_NOP_1A8, 0x1A8) X(OP_NOP_1A9, 0x1A9) X(OP_FTOI, 0x83E)                   \
  X(OP_ITOF, 0x83F)                                                                                \
  /* values on the stack */                                                                        \
  X(OP_PUSH_I, 0x800) X(OP_PUSH_F, 0x803) X(OP_PUSH_S, 0x801) X(OP_POP, 0x82F)                     \
  /* reads of variables and array elements */                                                      \
  X(OP_PUSH, 0x802) X(OP_PUSH_E, 0x837)                                                            \
  /* assignments to variables: keep forms, then the pop forms (+0x60) */                           \
  X(OP_SET_I, 0x1B0) X(OP_SET_F, 0x1B1) X(OP_SET_S, 0x1B2) X(OP_SET_AI, 0x1B3)                     \
  X(OP_SET_AF, 0x1B4) X(OP_SET_AS, 0x1B5) X(OP_MULSET_I, 0x1B8) X(OP_MULSET_F, 0x1B9)              \
  X(OP_DIVSET_I, 0x1C0) X(OP_DIVSET_F, 0x1C1) X(OP_MODSET_I, 0x1C8) X(OP_ADDSET_I, 0x1D0)          \
  X(OP_ADDSET_F, 0x1D1) X(OP_ADDSET_S, 0x1D2) X(OP_SUBSET_I, 0x1D8) X(OP_SUBSET_F, 0x1D9)          \
  X(OP_SHLSET_I, 0x1E0) X(OP_SARSET_I, 0x1E8) X(OP_ANDSET_I, 0x1F0) X(OP_XORSET_I, 0x1F8)          \
  X(OP_ORSET_I, 0x200) X(OP_SET_I_P, 0x210) X(OP_SET_F_P, 0x211) X(OP_SET_S_P, 0x212)              \
  X(OP_SET_AI_P, 0x213) X(OP_SET_AF_P, 0x214) X(OP_SET_AS_P, 0x215) X(OP_MULSET_I_P, 0x218)        \
  X(OP_MULSET_F_P, 0x219) X(OP_DIVSET_I_P, 0x220) X(OP_DIVSET_F_P, 0x221)                          \
  X(OP_MODSET_I_P, 0x228) X(OP_ADDSET_I_P, 0x230) X(OP_ADDSET_F_P, 0x231)                          \
  X(OP_ADDSET_S_P, 0x232) X(OP_SUBSET_I_P, 0x238) X(OP_SUBSET_F_P, 0x239)                          \
  X(OP_SHLSET_I_P, 0x240) X(OP_SARSET_I_P, 0x248) X(OP_ANDSET_I_P, 0x250)                          \
  X(OP_XORSET_I_P, 0x258) X(OP_ORSET_I_P, 0x260)                                                   \
  /* assignments to array elements: keep forms, then the pop forms (+0x60) */                      \
  X(OP_ESET_I, 0x270) X(OP_ESET_F, 0x271) X(OP_ESET_S, 0x272) X(OP_EMULSET_I, 0x278)               \
  X(OP_EMULSET_F, 0x279) X(OP_EDIVSET_I, 0x280) X(OP_EDIVSET_F, 0x281) X(OP_EMODSET_I, 0x288)      \
  X(OP_EADDSET_I, 0x290) X(OP_EADDSET_F, 0x291) X(OP_EADDSET_S, 0x292) X(OP_ESUBSET_I, 0x298)      \
  X(OP_ESUBSET_F, 0x299) X(OP_ESHLSET_I, 0x2A0) X(OP_ESARSET_I, 0x2A8) X(OP_EANDSET_I, 0x2B0)      \
  X(OP_EXORSET_I, 0x2B8) X(OP_EORSET_I, 0x2C0) X(OP_ESET_I_P, 0x2D0) X(OP_ESET_F_P, 0x2D1)         \
  X(OP_ESET_S_P, 0x2D2) X(OP_EMULSET_I_P, 0x2D8) X(OP_EMULSET_F_P, 0x2D9)                          \
  X(OP_EDIVSET_I_P, 0x2E0) X(OP_EDIVSET_F_P, 0x2E1) X(OP_EMODSET_I_P, 0x2E8)                       \
  X(OP_EADDSET_I_P, 0x2F0) X(OP_EADDSET_F_P, 0x2F1) X(OP_EADDSET_S_P, 0x2F2)                       \
  X(OP_ESUBSET_I_P, 0x2F8) X(OP_ESUBSET_F_P, 0x2F9) X(OP_ESHLSET_I_P, 0x300)                       \
  X(OP_ESARSET_I_P, 0x308) X(OP_EANDSET_I_P, 0x310) X(OP_EXORSET_I_P, 0x318)                       \
  X(OP_EORSET_I_P, 0x320)                                                                          \
  /* calls, function prologues and the return */                                                   \
  X(OP_CALL, 0x80F) X(OP_CALL_D, 0x810) X(OP_ARGCHECK, 0x836) X(OP_ALLOCA, 0x829)                  \
  X(OP_RET, 0x82B)                                                                                 \
  /* builtins */                                                                                   \
  X(OP_BCALL, 0x834) X(OP_BCALL_D, 0x835)                                                          \
  /* jumps, the switch and its case tests */                                                       \
  X(OP_JMP, 0x82C) X(OP_JT, 0x82D) X(OP_JF, 0x82E) X(OP_JTABLE, 0x850) X(OP_SWITCH, 0x830)         \
  X(OP_CASE_EQ, 0x831) X(OP_CASE_GT, 0x832) X(OP_CASE_LT, 0x833) X(OP_CASE_LE, 0x838)              \
  X(OP_CASE_GE, 0x839)                                                                             \
  /* frame event handlers */                                                                       \
  X(OP_ON_DECIDE, 0x83B) X(OP_ON_SKIP, 0x83C) X(OP_ON_CANCEL, 0x83D) X(OP_ON_ALL, 0x843)           \
  X(OP_ON_CLEAR, 0x844) X(OP_FWD_TARGET, 0x845) X(OP_FORWARD, 0x846) X(OP_ON_EXIT, 0x847)          \
  /* lines and text */                                                                             \
  X(OP_LINE, 0x83A) X(OP_TEXT, 0x840) X(OP_PROC, 0x841) X(OP_CTRL, 0x842)
// clang-format on

enum vm_op : uint16_t {
#define VM_OPCODE_ENUM(name, code) name = code,
  VM_OPCODE_LIST(VM_OPCODE_ENUM)
#undef VM_OPCODE_ENUM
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

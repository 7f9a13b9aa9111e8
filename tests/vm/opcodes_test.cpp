// The named opcodes against the instruction table, and every opcode reaching its case in the
// interpreter.
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

#include "vm/opcodes.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

struct NamedOp {
  const char* name;
  uint16_t code;
};
#define NAMED_OP(name, code) {#name, code},
constexpr NamedOp kNamed[] = {VM_OPCODE_LIST(NAMED_OP)};
#undef NAMED_OP

// OP_ and the mnemonic in capitals, "." written "_".
std::string name_of(const char* mnemonic) {
  std::string n = "OP_";
  for (const char* c = mnemonic; *c; ++c)
    n += *c == '.' ? '_' : char(std::toupper(static_cast<unsigned char>(*c)));
  return n;
}

TEST(Opcodes, EveryNameIsATableEntryAndEveryEntryHasItsName) {
  std::set<uint16_t> named;
  for (const auto& n : kNamed) {
    EXPECT_TRUE(named.insert(n.code).second) << n.name << " repeats a code";
    const vm_opcode_info* op = vm_opcode_by_code(n.code);
    ASSERT_NE(op, nullptr) << n.name << " is not in the table";
    EXPECT_EQ(name_of(op->mnemonic), n.name);
  }
  for (const auto& op : vm_opcode_table())
    EXPECT_EQ(named.count(op.code), 1u) << op.mnemonic << " has no name";
  EXPECT_EQ(named.size(), vm_opcode_table().size());
}

std::string undefined_report(uint16_t code) {
  char text[64];
  std::snprintf(text, sizeof text, "コード[%04X]は定義されていません", code);
  return text;
}

using Dispatch = VmTest;

// Each opcode runs on a few ints with zero operands; whatever it then does (a fault, a jump of
// 0), it must not be taken for an undefined one.
TEST_F(Dispatch, EveryTableOpcodeHasItsCase) {
  for (const auto& op : vm_opcode_table()) {
    char word[32];
    std::snprintf(word, sizeof word, ".word 0x%04X", op.code);
    eval(std::string("push.i 1\npush.i 1\npush.i 1\npush.i 1\n") + word + "\n.dword 0, 0, 0");
    for (const auto& e : errors()) EXPECT_NE(e, undefined_report(op.code)) << op.mnemonic;
    reset_between();
  }
}

// The codes between and around the defined ones are reported and skipped.
TEST_F(Dispatch, EveryOtherCodeInTheRangeIsUndefined) {
  for (uint32_t code = 0xF8; code <= 0x858; ++code) {
    if (vm_opcode_by_code(static_cast<uint16_t>(code))) continue;
    char word[32];
    std::snprintf(word, sizeof word, ".word 0x%04X", code);
    EXPECT_EQ(eval(std::string(word) + "\npush.i 4\nbcall.d probe 1"), "4") << word;
    auto e = errors();
    ASSERT_EQ(e.size(), 1u) << word;
    EXPECT_EQ(e[0], undefined_report(static_cast<uint16_t>(code)));
    reset_between();
  }
}

}  // namespace
}  // namespace vmtest

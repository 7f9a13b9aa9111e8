// The assembler: layout of the object file, keys, literals and its error messages.
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "app/builtins.h"
#include "host/encoding.h"
#include "platform/hash.h"
#include "vm/opcodes.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using Assembler = VmTest;

// Copies four bytes out with memcpy because many fields sit at offsets that are not multiples of
// four, such as 34. The value is read in the host's byte order, so the expectations hold on a
// little-endian host, and the caller must make sure that at + 4 bytes exist.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Pins the file layout: a 28-byte header, 8 bytes per function (key, code offset), the code length
// in 4 bytes, then the code. The plain label "start" adds no table row. The code is ret (2),
// push.i (2 + 4) and ret (2), 10 bytes in all, so init lies at offset 2 and the operand -2 at byte
// 44.
TEST_F(Assembler, HeaderTableAndCode) {
  std::vector<uint8_t> b =
      assemble(".marks 9\nstart:\nret\n.function init\npush.i -2\nret\n.entry init\n");
  ASSERT_EQ(b.size(), 28u + 8 + 4 + 10);
  // Sixteen bytes are compared because the 15 characters are followed by a NUL that belongs to the
  // signature.
  EXPECT_EQ(std::memcmp(b.data(), "TesselObjV1.000", 16), 0);
  EXPECT_EQ(le32(b, 16), 2u);  // entry at the function
  EXPECT_EQ(le32(b, 20), 9u);
  EXPECT_EQ(le32(b, 24), 1u);
  EXPECT_EQ(le32(b, 28), 0xB1BB8ADCu);  // "$init@GLOBAL"
  EXPECT_EQ(le32(b, 32), 2u);
  EXPECT_EQ(le32(b, 36), 10u);
  EXPECT_EQ(b[40], 0x2B);
  EXPECT_EQ(b[41], 0x08);
  EXPECT_EQ(le32(b, 44), 0xFFFFFFFEu);
  EXPECT_EQ(le32(assemble("ret\n"), 16), 0xFFFFFFFFu);  // no entry
}

// With no function in the source the code starts at byte 32, so a variable instruction has its
// opcode at 32, flags at 34, key at 36 and slot at 40. In the flags, # @ % _ give 0x00, 0x20,
// 0x40, 0x60, and the type suffix adds to the high byte. Modifiers fill the low five bits: "-@i--"
// is 0x20 + 8 + 4 = 0x2C. A name without a module is hashed with @GLOBAL appended.
TEST_F(Assembler, VariableDescriptorsCarryScopeTypeAndKey) {
  struct Row {
    const char* operand;
    uint16_t flags;
    const char* full;
    int16_t slot;
  } rows[] = {
      {"push #kuitan@CONFIG", 0x0000, "#kuitan@CONFIG", 0},
      {"push @M_com_end#", 0x0320, "@M_com_end#@GLOBAL", 0},
      {"push %t%#@G", 0x0440, "%t%#@G", 0},
      {"push _s$#:-3", 0x0560, "_s$#@GLOBAL", -3},
      {"push @f%++", 0x0123, "@f%@GLOBAL", 0},
      {"push -@i--", 0x002C, "@i@GLOBAL", 0},
      {"push !--@i", 0x0032, "@i@GLOBAL", 0},
      {"push ~@i", 0x0038, "@i@GLOBAL", 0},
      {"push.e @a$# 3", 0x1A20, "@a$#@GLOBAL", 0},
      {"set.f.p _x%:2", 0x0160, "_x%@GLOBAL", 2},
      {"push @名前$", 0x0220, "@名前$@GLOBAL", 0},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> b = assemble(r.operand);
    ASSERT_EQ(b.size(), 32u + 10) << r.operand;
    uint16_t flags = b[34] | b[35] << 8;
    EXPECT_EQ(flags, r.flags) << r.operand;
    EXPECT_EQ(le32(b, 36), crc32_string(r.full)) << r.operand;
    EXPECT_EQ(static_cast<int16_t>(b[40] | b[41] << 8), r.slot) << r.operand;
  }
}

// The doubled backslashes leave the escapes for the assembler to resolve. A lone 0x81, which is a
// Shift-JIS lead byte, must come out unchanged and not swallow the NUL after it.
TEST_F(Assembler, LiteralsAreShiftJisWithTheirNul) {
  std::vector<uint8_t> b = assemble("push.s \"あa\\n\\x81\"\n");
  // opcode, n = 6, then 0x82 0xA0 'a' '\n' 0x81 NUL
  ASSERT_EQ(b.size(), 32u + 2 + 2 + 6);
  EXPECT_EQ(b[34], 6);
  const uint8_t expect[] = {0x82, 0xA0, 'a', '\n', 0x81, 0};
  EXPECT_EQ(std::memcmp(b.data() + 36, expect, 6), 0);
}

// The first jmp takes code bytes 0-5, so "next" is 6 and its distance is 6 - 6 = 0. The second has
// its field at 8-11, which gives 0 - 12 = -12.
TEST_F(Assembler, JumpsCountFromTheEndOfTheirField) {
  std::vector<uint8_t> b = assemble("top:\njmp next\nnext:\njmp top\njtable top, next\n");
  EXPECT_EQ(static_cast<int32_t>(le32(b, 34)), 0);
  EXPECT_EQ(static_cast<int32_t>(le32(b, 40)), -12);
  // jtable at 12: n at 14, entries at 16 and 20, each relative to its own end.
  EXPECT_EQ(static_cast<int32_t>(le32(b, 32 + 16)), -20);
  // This entry ends at 24, so "next" is 6 - 24 = -18.
  EXPECT_EQ(static_cast<int32_t>(le32(b, 32 + 20)), -18);
}

// A bcall holds the builtin's key, not its name, followed by the argument count. The instruction
// takes 8 bytes, which puts the second key at 32 + 8 + 2 = 42.
TEST_F(Assembler, BuiltinsByNameThroughTheTable) {
  std::vector<uint8_t> b = assemble("bcall.d thread_begin 2\nbcall call 1\n");
  EXPECT_EQ(le32(b, 34), 0xF2F9DAA8u);
  EXPECT_EQ(b[38], 2);
  EXPECT_EQ(le32(b, 42), 0xCD00D280u);
}

TEST_F(Assembler, AFunctionNameAfterADollarIsItsKey) {
  std::vector<uint8_t> b = assemble("push.i $init\npush.i $draw@UI\n");
  EXPECT_EQ(le32(b, 34), 0xB1BB8ADCu);  // "$init@GLOBAL", as in the function table
  EXPECT_EQ(le32(b, 40), crc32_string(host::utf8_to_sjis("$draw@UI").c_str()));
}

// Messages are compared whole, so a change of wording must be made here too. Blank lines count,
// and an unknown label is reported at the line that uses it, a repeated one at its second
// definition.
TEST_F(Assembler, ErrorsNameTheirLine) {
  struct Row {
    const char* source;
    const char* error;
  } rows[] = {
      {"ret\nbogus 1\n", "line 2: unknown instruction bogus"},
      {"ret\n\njmp nowhere\n", "line 3: unknown label nowhere"},
      {"push.i\n", "line 1: missing operand for push.i"},
      {"push.i 1 2\n", "line 1: extra operand 2"},
      {"push xy\n", "line 1: a variable starts with # @ % or _"},
      {"push _l\n", "line 1: a local needs its slot (_name:slot)"},
      {"set.i ++@x\n", "line 1: modifiers are only for reads"},
      {"push.e @x 1\n", "line 1: an element instruction needs an array variable"},
      {"push.e @x# 4\n", "line 1: element needs a subscript count 1-3"},
      {"bcall no_such_builtin 0\n", "line 1: unknown builtin no_such_builtin"},
      {"push.s \"open\n", "line 1: unterminated string"},
      {"a:\na:\n", "line 2: label defined twice: a"},
      {".entry zzz\n", "line 1: unknown entry label zzz"},
      {".what\n", "line 1: unknown directive .what"},
      {"alloca q\n", "line 1: bad type q"},
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(tso_assemble(r.source, &out, &error)) << r.source;
    EXPECT_EQ(error, r.error) << r.source;
  }
}

// The instruction table of docs/tsoasm.md against the assembler's: every mnemonic documented,
// with its opcode (a range where the row names opcodes that are not consecutive); the pop
// forms are their keep form + 0x60.
TEST_F(Assembler, DocumentedMnemonicsMatchTheOpcodeTable) {
  std::FILE* f = std::fopen(TESSEL_SOURCE_DIR "/docs/tsoasm.md", "rb");
  ASSERT_NE(f, nullptr);
  std::string doc;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) doc.append(buf, n);
  std::fclose(f);
  std::map<std::string, std::pair<uint32_t, uint32_t>> documented;  // mnemonic -> code range
  size_t at = doc.find("## Instructions");
  ASSERT_NE(at, std::string::npos);
  std::istringstream lines(doc.substr(at));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    size_t bar = line.find('|', 1);
    std::string names = line.substr(1, bar - 1),
                codes = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
    std::vector<std::string> mn;
    // Takes the text between each pair of backticks; the step looks for the next opening one only
    // after the closing one.
    for (size_t q = names.find('`'); q != std::string::npos;
         q = names.find('`', names.find('`', q + 1) + 1))
      mn.push_back(names.substr(q + 1, names.find('`', q + 1) - q - 1));
    std::vector<std::pair<uint32_t, uint32_t>> cs;
    std::istringstream ct(codes);
    // Codes are split at white space, so a range must be written without spaces, as 0x10-0x13;
    // words without the 0x prefix are skipped.
    for (std::string c; ct >> c;) {
      if (c.rfind("0x", 0) != 0) continue;
      size_t dash = c.find('-');
      uint32_t lo = std::stoul(c.substr(0, dash), nullptr, 16);
      uint32_t hi = dash == std::string::npos ? lo : std::stoul(c.substr(dash + 1), nullptr, 16);
      cs.push_back({lo, hi});
    }
    if (cs.empty()) continue;  // the ".p" row
    for (size_t k = 0; k < mn.size(); ++k) {
      // As many codes as names pair up in order. One range exactly as long as the list is dealt
      // out singly: three names on 0x10-0x12 give the second 0x11. Otherwise each name gets the
      // row's first range, and the check below accepts a code anywhere in it.
      if (cs.size() == mn.size())
        documented[mn[k]] = cs[k];
      else if (cs.size() == 1 && cs[0].second - cs[0].first + 1 == mn.size())
        documented[mn[k]] = {cs[0].first + k, cs[0].first + k};
      else
        documented[mn[k]] = cs[0];
    }
  }
  for (const auto& op : vm_opcode_table()) {
    std::string m = op.mnemonic;
    uint32_t code = op.code;
    // Pop forms are looked up under their keep form, so "set.f.p" becomes "set.f" with its code
    // lowered by 0x60.
    if (m.size() > 2 && m.substr(m.size() - 2) == ".p") {
      m.resize(m.size() - 2);
      code -= 0x60;
    }
    auto it = documented.find(m);
    ASSERT_NE(it, documented.end()) << op.mnemonic << " is not documented";
    EXPECT_TRUE(code >= it->second.first && code <= it->second.second) << op.mnemonic;
    // The documented range may be wider than one code, so the distance of 0x60 is also checked
    // exactly against the table's own keep form.
    if (m != op.mnemonic) {
      EXPECT_EQ(vm_opcode_by_mnemonic(m)->code, code) << op.mnemonic;
    }
  }
}

// The count has to be updated whenever an opcode is added or removed. Comparing addresses shows
// that both lookups find this very entry, which fails if two entries share a mnemonic or a code.
TEST_F(Assembler, EveryOpcodeHasAMnemonicAndTheBuiltinKeysAreUnique) {
  EXPECT_EQ(vm_opcode_table().size(), 163u);
  for (const auto& op : vm_opcode_table()) {
    EXPECT_EQ(vm_opcode_by_mnemonic(op.mnemonic), &op);
    EXPECT_EQ(vm_opcode_by_code(op.code), &op);
  }
  // Compiled calls carry only the key, so two builtins with the same key could not be told apart;
  // each pair is compared once.
  auto table = app_builtin_table();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].key, table[j].key) << table[i].name << " " << table[j].name;
      EXPECT_STRNE(table[i].name, table[j].name);
    }
}

}  // namespace
}  // namespace vmtest

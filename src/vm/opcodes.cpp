/*
 * Describes the instruction set as one constant table that links each opcode number to its
 * mnemonic and the kind of operands that follow it. Lookup by number is a binary search and relies
 * on the rows being in ascending order of code, while lookup by mnemonic walks the rows from the
 * start. Both return pointers into the table itself, which stay valid for the whole run and need
 * no release. Nothing here is ever modified, so there is no set-up to call first.
 */
#include "vm/opcodes.h"

#include <algorithm>
#include <array>

namespace {

// Rows must stay in strictly ascending order of code, or vm_opcode_by_code misses entries. Below
// 0x800 the codes come in groups of eight, and the low three bits of a typed operation follow its
// suffix: 0 for .i, 1 for .f, 2 for .s, 3 for .ai, 4 for .af and 5 for .as. So 0x162 is 0x160 + 2,
// ne.s, and its neighbour 0x163 is ne.ai. The keep form addset.s at 0x1D2 has its pop form at
// 0x1D2 + 0x60 = 0x232. From 0x800 on, the low bits carry no such type.
constexpr vm_opcode_info kOps[] = {
    {0x100, "mul.i", VM_OPS_NONE},       {0x101, "mul.f", VM_OPS_NONE},
    {0x108, "div.i", VM_OPS_NONE},       {0x109, "div.f", VM_OPS_NONE},
    {0x110, "mod.i", VM_OPS_NONE},       {0x118, "add.i", VM_OPS_NONE},
    {0x119, "add.f", VM_OPS_NONE},       {0x11A, "add.s", VM_OPS_NONE},
    {0x120, "sub.i", VM_OPS_NONE},       {0x121, "sub.f", VM_OPS_NONE},
    {0x128, "sar.i", VM_OPS_NONE},       {0x130, "shl.i", VM_OPS_NONE},
    {0x138, "le.i", VM_OPS_NONE},        {0x139, "le.f", VM_OPS_NONE},
    {0x13A, "le.s", VM_OPS_NONE},        {0x140, "lt.i", VM_OPS_NONE},
    {0x141, "lt.f", VM_OPS_NONE},        {0x142, "lt.s", VM_OPS_NONE},
    {0x148, "ge.i", VM_OPS_NONE},        {0x149, "ge.f", VM_OPS_NONE},
    {0x14A, "ge.s", VM_OPS_NONE},        {0x150, "gt.i", VM_OPS_NONE},
    {0x151, "gt.f", VM_OPS_NONE},        {0x152, "gt.s", VM_OPS_NONE},
    {0x158, "eq.i", VM_OPS_NONE},        {0x159, "eq.f", VM_OPS_NONE},
    {0x15A, "eq.s", VM_OPS_NONE},        {0x15B, "eq.ai", VM_OPS_NONE},
    {0x15C, "eq.af", VM_OPS_NONE},       {0x15D, "eq.as", VM_OPS_NONE},
    {0x160, "ne.i", VM_OPS_NONE},        {0x161, "ne.f", VM_OPS_NONE},
    {0x162, "ne.s", VM_OPS_NONE},        {0x163, "ne.ai", VM_OPS_NONE},
    {0x164, "ne.af", VM_OPS_NONE},       {0x165, "ne.as", VM_OPS_NONE},
    {0x168, "xor.i", VM_OPS_NONE},       {0x170, "land.i", VM_OPS_NONE},
    {0x178, "lor.i", VM_OPS_NONE},       {0x180, "and.i", VM_OPS_NONE},
    {0x188, "or.i", VM_OPS_NONE},        {0x190, "not.i", VM_OPS_NONE},
    {0x191, "nop.191", VM_OPS_NONE},     {0x198, "bnot.i", VM_OPS_NONE},
    {0x1A0, "neg.i", VM_OPS_NONE},       {0x1A1, "neg.f", VM_OPS_NONE},
    {0x1A8, "nop.1a8", VM_OPS_NONE},     {0x1A9, "nop.1a9", VM_OPS_NONE},
    // Assignments to variables: keep forms, then the pop forms (+0x60).
    {0x1B0, "set.i", VM_OPS_ASSIGN},     {0x1B1, "set.f", VM_OPS_ASSIGN},
    {0x1B2, "set.s", VM_OPS_ASSIGN},     {0x1B3, "set.ai", VM_OPS_ASSIGN},
    {0x1B4, "set.af", VM_OPS_ASSIGN},    {0x1B5, "set.as", VM_OPS_ASSIGN},
    {0x1B8, "mulset.i", VM_OPS_ASSIGN},  {0x1B9, "mulset.f", VM_OPS_ASSIGN},
    {0x1C0, "divset.i", VM_OPS_ASSIGN},  {0x1C1, "divset.f", VM_OPS_ASSIGN},
    {0x1C8, "modset.i", VM_OPS_ASSIGN},  {0x1D0, "addset.i", VM_OPS_ASSIGN},
    {0x1D1, "addset.f", VM_OPS_ASSIGN},  {0x1D2, "addset.s", VM_OPS_ASSIGN},
    {0x1D8, "subset.i", VM_OPS_ASSIGN},  {0x1D9, "subset.f", VM_OPS_ASSIGN},
    {0x1E0, "shlset.i", VM_OPS_ASSIGN},  {0x1E8, "sarset.i", VM_OPS_ASSIGN},
    {0x1F0, "andset.i", VM_OPS_ASSIGN},  {0x1F8, "xorset.i", VM_OPS_ASSIGN},
    {0x200, "orset.i", VM_OPS_ASSIGN},
    {0x210, "set.i.p", VM_OPS_ASSIGN},     {0x211, "set.f.p", VM_OPS_ASSIGN},
    {0x212, "set.s.p", VM_OPS_ASSIGN},     {0x213, "set.ai.p", VM_OPS_ASSIGN},
    {0x214, "set.af.p", VM_OPS_ASSIGN},    {0x215, "set.as.p", VM_OPS_ASSIGN},
    {0x218, "mulset.i.p", VM_OPS_ASSIGN},  {0x219, "mulset.f.p", VM_OPS_ASSIGN},
    {0x220, "divset.i.p", VM_OPS_ASSIGN},  {0x221, "divset.f.p", VM_OPS_ASSIGN},
    {0x228, "modset.i.p", VM_OPS_ASSIGN},  {0x230, "addset.i.p", VM_OPS_ASSIGN},
    {0x231, "addset.f.p", VM_OPS_ASSIGN},  {0x232, "addset.s.p", VM_OPS_ASSIGN},
    {0x238, "subset.i.p", VM_OPS_ASSIGN},  {0x239, "subset.f.p", VM_OPS_ASSIGN},
    {0x240, "shlset.i.p", VM_OPS_ASSIGN},  {0x248, "sarset.i.p", VM_OPS_ASSIGN},
    {0x250, "andset.i.p", VM_OPS_ASSIGN},  {0x258, "xorset.i.p", VM_OPS_ASSIGN},
    {0x260, "orset.i.p", VM_OPS_ASSIGN},
    // Assignments to array elements: keep forms, then the pop forms (+0x60).
    {0x270, "eset.i", VM_OPS_ELEM},      {0x271, "eset.f", VM_OPS_ELEM},
    {0x272, "eset.s", VM_OPS_ELEM},      {0x278, "emulset.i", VM_OPS_ELEM},
    {0x279, "emulset.f", VM_OPS_ELEM},   {0x280, "edivset.i", VM_OPS_ELEM},
    {0x281, "edivset.f", VM_OPS_ELEM},   {0x288, "emodset.i", VM_OPS_ELEM},
    {0x290, "eaddset.i", VM_OPS_ELEM},   {0x291, "eaddset.f", VM_OPS_ELEM},
    {0x292, "eaddset.s", VM_OPS_ELEM},   {0x298, "esubset.i", VM_OPS_ELEM},
    {0x299, "esubset.f", VM_OPS_ELEM},   {0x2A0, "eshlset.i", VM_OPS_ELEM},
    {0x2A8, "esarset.i", VM_OPS_ELEM},   {0x2B0, "eandset.i", VM_OPS_ELEM},
    {0x2B8, "exorset.i", VM_OPS_ELEM},   {0x2C0, "eorset.i", VM_OPS_ELEM},
    {0x2D0, "eset.i.p", VM_OPS_ELEM},    {0x2D1, "eset.f.p", VM_OPS_ELEM},
    {0x2D2, "eset.s.p", VM_OPS_ELEM},    {0x2D8, "emulset.i.p", VM_OPS_ELEM},
    {0x2D9, "emulset.f.p", VM_OPS_ELEM}, {0x2E0, "edivset.i.p", VM_OPS_ELEM},
    {0x2E1, "edivset.f.p", VM_OPS_ELEM}, {0x2E8, "emodset.i.p", VM_OPS_ELEM},
    {0x2F0, "eaddset.i.p", VM_OPS_ELEM}, {0x2F1, "eaddset.f.p", VM_OPS_ELEM},
    {0x2F2, "eaddset.s.p", VM_OPS_ELEM}, {0x2F8, "esubset.i.p", VM_OPS_ELEM},
    {0x2F9, "esubset.f.p", VM_OPS_ELEM}, {0x300, "eshlset.i.p", VM_OPS_ELEM},
    {0x308, "esarset.i.p", VM_OPS_ELEM}, {0x310, "eandset.i.p", VM_OPS_ELEM},
    {0x318, "exorset.i.p", VM_OPS_ELEM}, {0x320, "eorset.i.p", VM_OPS_ELEM},
    {0x800, "push.i", VM_OPS_I32},       {0x801, "push.s", VM_OPS_BYTES},
    {0x802, "push", VM_OPS_VAR},         {0x803, "push.f", VM_OPS_F32},
    {0x80F, "call", VM_OPS_CALL},        {0x810, "call.d", VM_OPS_CALL},
    {0x829, "alloca", VM_OPS_TYPES},     {0x82B, "ret", VM_OPS_NONE},
    {0x82C, "jmp", VM_OPS_JUMP},         {0x82D, "jt", VM_OPS_JUMP},
    {0x82E, "jf", VM_OPS_JUMP},          {0x82F, "pop", VM_OPS_NONE},
    {0x830, "switch", VM_OPS_JUMP},      {0x831, "case.eq", VM_OPS_JUMP},
    {0x832, "case.gt", VM_OPS_JUMP},     {0x833, "case.lt", VM_OPS_JUMP},
    {0x834, "bcall", VM_OPS_BCALL},      {0x835, "bcall.d", VM_OPS_BCALL},
    {0x836, "argcheck", VM_OPS_TYPES},   {0x837, "push.e", VM_OPS_ELEM},
    {0x838, "case.le", VM_OPS_JUMP},     {0x839, "case.ge", VM_OPS_JUMP},
    {0x83A, "line", VM_OPS_LINE},        {0x83B, "on.decide", VM_OPS_JUMP},
    {0x83C, "on.skip", VM_OPS_JUMP},     {0x83D, "on.cancel", VM_OPS_JUMP},
    {0x83E, "ftoi", VM_OPS_NONE},        {0x83F, "itof", VM_OPS_NONE},
    {0x840, "text", VM_OPS_BYTES},       {0x841, "proc", VM_OPS_NONE},
    {0x842, "ctrl", VM_OPS_BYTES},       {0x843, "on.all", VM_OPS_JUMP},
    {0x844, "on.clear", VM_OPS_NONE},    {0x845, "fwd.target", VM_OPS_JUMP},
    {0x846, "forward", VM_OPS_NONE},     {0x847, "on.exit", VM_OPS_JUMP},
    {0x850, "jtable", VM_OPS_TABLE},
};
// Stops the build when a row is added or lost without this number being changed as well. It checks
// the count only: two swapped rows or a repeated code would still pass, so the order has to be
// kept by hand.
static_assert(std::size(kOps) == 163);

}  // namespace

// The span refers to the static table without copying it, so callers see the rows in ascending
// order of code and may keep pointers to them.
std::span<const vm_opcode_info> vm_opcode_table() { return kOps; }

// Takes about eight comparisons for the 163 rows. A code with no row gives nullptr, so callers
// must test the result before reading the operand kind.
const vm_opcode_info* vm_opcode_by_code(uint16_t code) {
  // Yields the first row whose code is not below the one sought, which may be a larger code or the
  // end of the table. The comparison looks at code alone, so it has to agree with the order of the
  // rows.
  auto it = std::lower_bound(std::begin(kOps), std::end(kOps), code,
                             [](const vm_opcode_info& o, uint16_t c) { return o.code < c; });
  // The end test must come first, because the end iterator may not be read: 0x900 lies above every
  // row and stops there. For 0x16A the search lands on 0x170, land.i, and the differing code turns
  // that into nullptr. For 0x15C it lands on eq.af itself.
  return it != std::end(kOps) && it->code == code ? &*it : nullptr;
}

// The whole mnemonic must match, including case and suffix: "push" finds 0x802 and not push.i, and
// "set.i" finds the keep form while "set.i.p" finds the pop form. The rows are sorted by code and
// not by name, so a linear walk is needed. The nop rows carry their code in the name, which keeps
// each of them distinct here.
const vm_opcode_info* vm_opcode_by_mnemonic(std::string_view m) {
  for (const auto& o : kOps)
    if (m == o.mnemonic) return &o;
  // An unknown mnemonic is an ordinary result and is not reported here; that is left to the
  // caller.
  return nullptr;
}

/*
 * Turns assembler text into an object file in two passes. tso_assemble splits each line into
 * tokens, takes off its labels and hands the rest to directive or instruction, which append bytes
 * to one shared Asm; a jump to a label leaves a zero field and a Fixup. After the last line the
 * fixups and the entry label are resolved, so a label may be used before it is defined. Then the
 * header, function table and code are joined. The first error recorded in Asm stops the work and
 * leaves *out untouched.
 */
#include "vm/assembler.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/builtins.h"
#include "host/encoding.h"
#include "platform/hash.h"
#include "vm/dispatch.h"
#include "vm/opcodes.h"

namespace {

// A builtin by script name: the program's table, then the tests' own builtins.
const vm_builtin* builtin_named(const std::string& name) {
  for (const vm_builtin& b : app_builtin_table())
    if (name == b.name) return &b;
  return vm_builtin_extra_by_name(name.c_str());
}

// A jump field waiting for its label. The stored offset is label minus relative: with relative 14,
// a label at 30 gives 16 and one at 2 gives -12.
struct Fixup {
  size_t field;     // where the i32 offset goes
  size_t relative;  // the offset counts from here
  std::string label;
  int line;
};

struct Asm {
  std::vector<uint8_t> code;
  // Byte offsets into code, not yet counting the object file's header.
  std::map<std::string, size_t> labels;
  std::vector<Fixup> fixups;
  std::vector<std::pair<uint32_t, std::string>> functions;  // key, label
  std::string entry_label;
  int entry_line = 0;
  int32_t marks = 0;
  bool scrambled = false;
  // The source line being worked on, from 1. The fixup and entry steps set it back so that a late
  // error names the line that used the label.
  int line = 0;
  std::string error;

  // Keeps only the first message, since later ones may just follow from it. The constant false
  // lets callers write "return a.fail(...)".
  bool fail(const std::string& msg) {
    if (error.empty()) error = "line " + std::to_string(line) + ": " + msg;
    return false;
  }
  void u8(uint8_t v) { code.push_back(v); }
  void u16(uint16_t v) {
    u8(uint8_t(v));
    u8(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  // Overwrites four bytes already emitted, in the same low-byte-first order as u32; at + 3 must
  // lie inside code.
  void patch32(size_t at, uint32_t v) {
    code[at] = uint8_t(v);
    code[at + 1] = uint8_t(v >> 8);
    code[at + 2] = uint8_t(v >> 16);
    code[at + 3] = uint8_t(v >> 24);
  }
};

// Splits a line into tokens: quoted strings stay whole (with their quotes), commas and blanks
// separate, ';' outside quotes starts a comment.
bool tokenize(std::string_view line, std::vector<std::string>* out, std::string* err) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') break;
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '"') {
      // A backslash skips the character after it, so \" does not end the string. That skip can
      // carry j past the end of the line, hence the >= test below.
      size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      if (j >= line.size()) {
        *err = "unterminated string";
        return false;
      }
      out->emplace_back(line.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',' && line[j] != ';' && line[j] != '\r') ++j;
    out->emplace_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

// Base 0 takes decimal, 0x hex and leading-zero octal, so 010 is 8. What does not fit a signed
// 64-bit value is tried again as unsigned and wraps: 0xFFFFFFFFFFFFFFFF gives -1. Trailing
// characters fail both attempts.
bool parse_int(const std::string& s, int64_t* out) {
  if (s.empty()) return false;
  const char* p = s.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 0);
  if (errno || *end) {
    errno = 0;
    unsigned long long u = std::strtoull(p, &end, 0);
    if (errno || *end) return false;
    v = static_cast<long long>(u);
  }
  *out = v;
  return true;
}

// The bytes of a quoted literal: UTF-8 in the source, Shift-JIS out, escapes \n \t \\ \" \xHH.
bool parse_string(const std::string& tok, std::string* out, std::string* err) {
  if (tok.size() < 2 || tok.front() != '"' || tok.back() != '"') {
    *err = "expected a quoted string";
    return false;
  }
  // Text collects here as UTF-8 and is converted in whole runs, because converting byte by byte
  // would split multibyte characters.
  std::string utf8, raw;
  out->clear();
  auto flush = [&] {
    *out += host::utf8_to_sjis(utf8);
    utf8.clear();
  };
  for (size_t i = 1; i + 1 < tok.size(); ++i) {
    // Testing single bytes for a backslash works because UTF-8 never uses 0x5C inside a multibyte
    // character. Shift-JIS does, so escapes must be read before the conversion.
    char c = tok[i];
    if (c != '\\') {
      utf8 += c;
      continue;
    }
    // The bound keeps the closing quote from being taken as an escape letter; a backslash right
    // before it gives 0 and ends as an unknown escape.
    char e = i + 2 < tok.size() ? tok[++i] : 0;
    switch (e) {
      case 'n': utf8 += '\n'; break;
      case 't': utf8 += '\t'; break;
      case 'r': utf8 += '\r'; break;
      case '0': utf8 += '\0'; break;
      case '\\': utf8 += '\\'; break;
      case '"': utf8 += '"'; break;
      case 'x': {
        if (i + 2 >= tok.size() - 1) {
          *err = "bad \\x escape";
          return false;
        }
        std::string hex = tok.substr(i + 1, 2);
        char* end = nullptr;
        long v = std::strtol(hex.c_str(), &end, 16);
        if (hex.size() != 2 || *end) {
          *err = "bad \\x escape";
          return false;
        }
        // Text before the raw byte must be converted and appended first, or the byte would land
        // ahead of it.
        flush();
        *out += static_cast<char>(v);  // a raw byte, not converted
        // Stops on the second hex digit; the loop's own ++i then steps past it.
        i += 2;
        break;
      }
      default:
        *err = "unknown escape";
        return false;
    }
  }
  flush();
  return true;
}

// The type number from a name's ending, 0 when there is none. The two-character endings are tested
// first because "%#" and "$#" also end in "#". The name must be longer than the ending itself.
int type_of_suffix(std::string_view body) {
  auto ends = [&](std::string_view s) { return body.size() > s.size() && body.substr(body.size() - s.size()) == s; };
  if (ends("%#")) return 4;
  if (ends("$#")) return 5;
  if (ends("#")) return 3;
  if (ends("%")) return 1;
  if (ends("$")) return 2;
  return 0;
}

struct VarRef {
  uint16_t flags = 0;
  uint32_t key = 0;
  int16_t slot = 0;
  int type = 0;
};

// [flags, key, slot] written as one token "[a" ... "c]" after tokenizing: rebuilt by the caller.
bool parse_raw_desc(const std::vector<std::string>& t, size_t* i, VarRef* v, std::string* err) {
  // The tokenizer has already cut the descriptor at its commas, so "[1," "5," "2]" arrives as
  // three tokens. They are joined with blanks up to the one ending in ']' and split again without
  // the brackets; *i ends past the last token used.
  std::string all;
  while (*i < t.size()) {
    all += t[*i] + " ";
    if (t[(*i)++].back() == ']') break;
  }
  if (all.empty() || all.front() != '[' || all.find(']') == std::string::npos) {
    *err = "bad raw descriptor";
    return false;
  }
  std::string inner = all.substr(1, all.find(']') - 1);
  std::vector<std::string> parts;
  std::string e;
  tokenize(inner, &parts, &e);
  int64_t f, k, s;
  if (parts.size() != 3 || !parse_int(parts[0], &f) || !parse_int(parts[1], &k) || !parse_int(parts[2], &s)) {
    *err = "raw descriptor needs [flags, key, slot]";
    return false;
  }
  // The values are cut to their field widths without a range check: a slot of 65535 becomes -1.
  v->flags = static_cast<uint16_t>(f);
  v->key = static_cast<uint32_t>(k);
  v->slot = static_cast<int16_t>(s);
  v->type = vm_desc_type(v->flags);
  return true;
}

// A variable operand: [unary][++|--]name[:slot][++|--].
bool parse_var(const std::string& tok, bool allow_modifiers, VarRef* v, std::string* err) {
  std::string_view s = tok;
  int unary = 0, mod = 0;
  // A leading "--" is a decrement and not a negation, so it is left for the next test. "-++#x"
  // still gives both a negation and a pre-increment.
  if (!s.empty() && (s[0] == '-' || s[0] == '!' || s[0] == '~') && !(s.size() > 1 && s[0] == '-' && s[1] == '-')) {
    unary = s[0] == '-' ? VM_DESC_NEG : s[0] == '!' ? VM_DESC_NOT : VM_DESC_BNOT;
    s.remove_prefix(1);
  }
  if (s.size() > 2 && (s.substr(0, 2) == "++" || s.substr(0, 2) == "--")) {
    mod = s[0] == '+' ? VM_DESC_PRE_INC : VM_DESC_PRE_DEC;
    s.remove_prefix(2);
  }
  if (s.size() > 2 && (s.substr(s.size() - 2) == "++" || s.substr(s.size() - 2) == "--")) {
    if (mod) {
      *err = "two increment modifiers";
      return false;
    }
    mod = s[s.size() - 1] == '+' ? VM_DESC_POST_INC : VM_DESC_POST_DEC;
    s.remove_suffix(2);
  }
  if ((unary || mod) && !allow_modifiers) {
    *err = "modifiers are only for reads";
    return false;
  }
  bool has_slot = false;
  int64_t slot = 0;
  size_t colon = s.rfind(':');
  if (colon != std::string_view::npos) {
    if (!parse_int(std::string(s.substr(colon + 1)), &slot) || slot < -32768 || slot > 32767) {
      *err = "bad slot";
      return false;
    }
    has_slot = true;
    s = s.substr(0, colon);
  }
  if (s.size() < 2) {
    *err = "bad variable name";
    return false;
  }
  int scope;
  switch (s[0]) {
    case '#': scope = 0; break;
    case '@': scope = 1; break;
    case '%': scope = 2; break;
    case '_': scope = 3; break;
    default:
      *err = "a variable starts with # @ % or _";
      return false;
  }
  std::string full(s);
  // The search starts at 1 because a leading '@' is the scope sign, not the start of a group: "@x"
  // has no group and becomes "@x@GLOBAL".
  size_t at = full.find('@', 1);
  std::string body = at == std::string::npos ? full : full.substr(0, at);
  if (at == std::string::npos) full += "@GLOBAL";
  if (body.size() < 2) {
    *err = "bad variable name";
    return false;
  }
  if (scope == 3 && !has_slot) {
    *err = "a local needs its slot (_name:slot)";
    return false;
  }
  // The type comes from the part before the group, but the key covers the full name with scope
  // sign, type ending and group. So "#hp%" is hashed as "#hp%@GLOBAL", and "#hp" is a different
  // variable.
  v->type = type_of_suffix(body);
  v->key = crc32_string(host::utf8_to_sjis(full).c_str());
  v->slot = static_cast<int16_t>(slot);
  v->flags = vm_desc_flags(scope, v->type, mod, unary);
  return true;
}

bool parse_type(const std::string& t, uint8_t* out) {
  static const std::pair<const char*, int> kNames[] = {
      {"i", 0}, {"int", 0}, {"f", 1}, {"float", 1}, {"s", 2}, {"str", 2}, {"string", 2},
      {"ai", 3}, {"intarray", 3}, {"af", 4}, {"floatarray", 4}, {"as", 5}, {"stringarray", 5}};
  for (const auto& [n, v] : kNames)
    if (t == n) {
      *out = static_cast<uint8_t>(v);
      return true;
    }
  int64_t v;
  if (parse_int(t, &v) && v >= 0 && v <= 255) {
    *out = static_cast<uint8_t>(v);
    return true;
  }
  return false;
}

// Looks only at the start of the token, so an operand beginning with a digit is always read as a
// number, never as a label or function name.
bool is_number(const std::string& t) {
  return !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])) ||
                        ((t[0] == '-' || t[0] == '+') && t.size() > 1 && std::isdigit(static_cast<unsigned char>(t[1]))));
}

// A jump operand: a label, or a raw offset written as a number.
bool jump_operand(Asm& a, const std::string& t, size_t relative_end) {
  // The field's position is taken before its four placeholder bytes are added, so that either
  // branch can fill them in later. A written number is stored as it stands; only labels are made
  // relative.
  size_t field = a.code.size();
  a.u32(0);
  if (is_number(t)) {
    int64_t v;
    if (!parse_int(t, &v)) return a.fail("bad offset " + t);
    a.patch32(field, static_cast<uint32_t>(v));
    return true;
  }
  a.fixups.push_back({field, relative_end, t, a.line});
  return true;
}

bool emit_bytes_operand(Asm& a, const std::vector<std::string>& t, size_t i) {
  if (i >= t.size()) return a.fail("missing string");
  std::string bytes, err;
  if (!parse_string(t[i], &bytes, &err)) return a.fail(err);
  bytes += '\0';
  // The length counts the closing zero byte, so "ab" is written as 3, 'a', 'b', 0, and the longest
  // text is 32766 bytes.
  if (bytes.size() > 32767) return a.fail("string too long");
  a.u16(static_cast<uint16_t>(bytes.size()));
  for (char c : bytes) a.u8(static_cast<uint8_t>(c));
  return true;
}

// Writes the opcode, then its operands in the layout the opcode table names. i is the next unread
// token, and each case must move it past what it used, because leftovers are an error.
bool instruction(Asm& a, const vm_opcode_info& op, const std::vector<std::string>& t) {
  a.u16(op.code);
  size_t i = 1;
  auto need = [&](size_t n) { return t.size() >= i + n ? true : a.fail(std::string("missing operand for ") + op.mnemonic); };
  switch (op.operands) {
    case VM_OPS_NONE:
      break;
    case VM_OPS_I32: {
      int64_t v;
      if (!need(1)) return false;
      // Both signed and unsigned spellings are accepted: -1 and 0xFFFFFFFF produce the same four
      // bytes.
      if (!parse_int(t[i], &v) || v < INT32_MIN || v > UINT32_MAX) return a.fail("bad integer " + t[i]);
      a.u32(static_cast<uint32_t>(v));
      ++i;
      break;
    }
    case VM_OPS_F32: {
      if (!need(1)) return false;
      char* end = nullptr;
      float f = std::strtof(t[i].c_str(), &end);
      if (*end) return a.fail("bad float " + t[i]);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      a.u32(bits);
      ++i;
      break;
    }
    case VM_OPS_BYTES:
      if (!emit_bytes_operand(a, t, i)) return false;
      ++i;
      break;
    case VM_OPS_VAR:
    case VM_OPS_ASSIGN:
    case VM_OPS_ELEM: {
      if (!need(1)) return false;
      VarRef v;
      std::string err;
      if (t[i].front() == '[') {
        // A raw descriptor is written exactly as given. It moves i itself and takes no subscript
        // count, even for an element instruction.
        if (!parse_raw_desc(t, &i, &v, &err)) return a.fail(err);
      } else {
        bool reads = op.operands == VM_OPS_VAR || op.code == 0x837;
        if (!parse_var(t[i], reads, &v, &err)) return a.fail(err);
        ++i;
        if (op.operands == VM_OPS_ELEM) {
          if (v.type < 3) return a.fail("an element instruction needs an array variable");
          int64_t n;
          if (i >= t.size() || !parse_int(t[i], &n) || n < 1 || n > 3) return a.fail("element needs a subscript count 1-3");
          ++i;
          // Replaces the array type in the flags by the type of one element, and puts the
          // subscript count from bit 11 up. A float array (4) with two subscripts gives 0x0100 |
          // 0x1000.
          v.flags = static_cast<uint16_t>((v.flags & ~0x0700) | ((v.type - 3) << 8) | (n << 11));
        }
      }
      a.u16(v.flags);
      a.u32(v.key);
      a.u16(static_cast<uint16_t>(v.slot));
      break;
    }
    case VM_OPS_CALL: {
      if (!need(2)) return false;
      int64_t key, argc;
      if (is_number(t[i])) {
        if (!parse_int(t[i], &key)) return a.fail("bad key");
      } else {
        // The name is completed the same way as in .function, so a call to "foo" and a function
        // declared as "foo" get the same key.
        key = tso_name_key(tso_function_name(t[i]));
      }
      if (!parse_int(t[i + 1], &argc) || argc < 0 || argc > 32767) return a.fail("bad argument count");
      a.u32(static_cast<uint32_t>(key));
      a.u32(0);  // address cache, filled in at run time
      a.u16(static_cast<uint16_t>(argc));
      i += 2;
      break;
    }
    case VM_OPS_BCALL: {
      if (!need(2)) return false;
      int64_t key, argc;
      if (is_number(t[i])) {
        if (!parse_int(t[i], &key)) return a.fail("bad key");
      } else {
        const vm_builtin* b = builtin_named(t[i]);
        if (!b) return a.fail("unknown builtin " + t[i]);
        key = b->key;
      }
      if (!parse_int(t[i + 1], &argc) || argc < 0 || argc > 32767) return a.fail("bad argument count");
      a.u32(static_cast<uint32_t>(key));
      a.u16(static_cast<uint16_t>(argc));
      i += 2;
      break;
    }
    case VM_OPS_TYPES: {
      // The types are gathered first because their count is written ahead of them; no operands
      // give a count of 0.
      std::vector<uint8_t> types;
      for (; i < t.size(); ++i) {
        uint8_t ty;
        if (!parse_type(t[i], &ty)) return a.fail("bad type " + t[i]);
        types.push_back(ty);
      }
      a.u16(static_cast<uint16_t>(types.size()));
      for (uint8_t ty : types) a.u8(ty);
      break;
    }
    case VM_OPS_JUMP:
      if (!need(1)) return false;
      // The offset counts from the end of this field, four bytes after its start.
      if (!jump_operand(a, t[i], a.code.size() + 4)) return false;
      ++i;
      break;
    case VM_OPS_LINE: {
      int64_t v;
      if (!need(1)) return false;
      if (!parse_int(t[i], &v) || v < -32768 || v > 32767) return a.fail("bad line");
      a.u16(static_cast<uint16_t>(v));
      ++i;
      break;
    }
    case VM_OPS_TABLE: {
      size_t n = t.size() - i;
      a.u16(static_cast<uint16_t>(n));
      // Each entry is relative to its own end, not to the end of the table: entries at 4 and 8
      // count from 8 and 12.
      for (; i < t.size(); ++i)
        if (!jump_operand(a, t[i], a.code.size() + 4)) return false;
      break;
    }
  }
  if (i < t.size()) return a.fail("extra operand " + t[i]);
  return true;
}

bool directive(Asm& a, const std::vector<std::string>& t) {
  const std::string& d = t[0];
  int64_t v;
  if (d == ".entry") {
    if (t.size() != 2) return a.fail(".entry needs a label");
    a.entry_label = t[1];
    a.entry_line = a.line;
  } else if (d == ".marks") {
    if (t.size() != 2 || !parse_int(t[1], &v) || v < 0 || v > INT32_MAX) return a.fail(".marks needs a count");
    a.marks = static_cast<int32_t>(v);
  } else if (d == ".scramble") {
    a.scrambled = true;
  } else if (d == ".function") {
    if (t.size() != 2) return a.fail(".function needs a name");
    std::string name = tso_function_name(t[1]);
    if (a.labels.count(t[1])) return a.fail("label defined twice: " + t[1]);
    // A function is also a label, under the name as written and under its completed name, so jumps
    // and .entry can use either "foo" or "$foo@GLOBAL".
    a.labels[t[1]] = a.code.size();
    if (name != t[1]) a.labels[name] = a.code.size();
    a.functions.push_back({tso_name_key(name), t[1]});
  } else if (d == ".byte" || d == ".word" || d == ".dword") {
    for (size_t i = 1; i < t.size(); ++i) {
      if (!parse_int(t[i], &v)) return a.fail("bad number " + t[i]);
      if (d == ".byte") a.u8(static_cast<uint8_t>(v));
      else if (d == ".word") a.u16(static_cast<uint16_t>(v));
      else a.u32(static_cast<uint32_t>(v));
    }
  } else {
    return a.fail("unknown directive " + d);
  }
  return true;
}

}  // namespace

// Gives "$foo@GLOBAL" for "foo" and leaves "$foo@GRP" as it is.
std::string tso_function_name(std::string_view name) {
  std::string s(name);
  if (s.empty() || s[0] != '$') s = "$" + s;
  if (s.find('@') == std::string::npos) s += "@GLOBAL";
  return s;
}

// Hashes the name exactly as passed; the calls here complete it with tso_function_name first.
uint32_t tso_name_key(std::string_view utf8_full_name) {
  return crc32_string(host::utf8_to_sjis(utf8_full_name).c_str());
}

bool tso_assemble(std::string_view source, std::vector<uint8_t>* out, std::string* error) {
  Asm a;
  size_t pos = 0;
  // The <= lets a last line without a newline through; pos then becomes size + 1, which ends the
  // loop.
  while (pos <= source.size() && a.error.empty()) {
    size_t nl = source.find('\n', pos);
    std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? source.size() + 1 : nl + 1;
    ++a.line;
    std::vector<std::string> t;
    std::string err;
    if (!tokenize(line, &t, &err)) {
      a.fail(err);
      break;
    }
    // Labels: "name:" tokens at the start of the line.
    while (!t.empty() && t[0].size() > 1 && t[0].back() == ':' && t[0][0] != '"') {
      // A loop, so several labels may share a line and one offset. A label alone on its line marks
      // whatever is emitted next.
      std::string name = t[0].substr(0, t[0].size() - 1);
      if (a.labels.count(name)) {
        a.fail("label defined twice: " + name);
        break;
      }
      a.labels[name] = a.code.size();
      t.erase(t.begin());
    }
    if (!a.error.empty() || t.empty()) continue;
    if (t[0][0] == '.') {
      // The result can be ignored here and for instruction, since a failure sets a.error and the
      // loop condition stops on it.
      directive(a, t);
      continue;
    }
    const vm_opcode_info* op = vm_opcode_by_mnemonic(t[0]);
    if (!op) {
      a.fail("unknown instruction " + t[0]);
      break;
    }
    instruction(a, *op, t);
  }
  for (const auto& f : a.fixups) {
    if (!a.error.empty()) break;
    auto it = a.labels.find(f.label);
    if (it == a.labels.end()) {
      a.line = f.line;
      a.fail("unknown label " + f.label);
      break;
    }
    a.patch32(f.field, static_cast<uint32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(f.relative)));
  }
  // Stays -1, stored as 0xFFFFFFFF, when the source has no .entry.
  int32_t entry = -1;
  if (a.error.empty() && !a.entry_label.empty()) {
    auto it = a.labels.find(a.entry_label);
    if (it == a.labels.end()) {
      a.line = a.entry_line;
      a.fail("unknown entry label " + a.entry_label);
    } else {
      entry = static_cast<int32_t>(it->second);
    }
  }
  if (!a.error.empty()) {
    if (error) *error = a.error;
    return false;
  }
  // Scrambling must come after the fixups, which write plain bytes into the code. It covers the
  // whole code wherever .scramble stood in the source.
  std::vector<uint8_t> code = a.code;
  if (a.scrambled && !code.empty()) xor_buffer_fixed_key(code.data(), static_cast<uint32_t>(code.size()));
  // A second Asm serves only as a low-byte-first buffer for the file.
  Asm h;
  const char* magic = a.scrambled ? "TesselObjX1.000" : "TesselObjV1.000";
  // Fifteen characters and the terminating zero make sixteen bytes.
  for (int k = 0; k < 16; ++k) h.u8(static_cast<uint8_t>(magic[k]));
  h.u32(static_cast<uint32_t>(entry));
  h.u32(static_cast<uint32_t>(a.marks));
  h.u32(static_cast<uint32_t>(a.functions.size()));
  for (const auto& [key, label] : a.functions) {
    h.u32(key);
    // Offsets count from the start of the code, which follows 32 bytes of fixed fields and 8 per
    // function: with two functions it begins at byte 48.
    h.u32(static_cast<uint32_t>(a.labels[label]));
  }
  h.u32(static_cast<uint32_t>(code.size()));
  h.code.insert(h.code.end(), code.begin(), code.end());
  *out = std::move(h.code);
  return true;
}

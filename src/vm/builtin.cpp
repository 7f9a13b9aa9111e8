/*
 * Turns a signature string into a list of argument forms and uses that list to answer reads of
 * arguments a call did not pass. The parser walks the string once, starting each letter's form at
 * its kind's zero and letting a default after "=" overwrite it. A call record then picks between
 * the stack and these forms by comparing k with its count of given arguments. Parsing has to come
 * first, because the record's constructor already reads the signature's limit.
 */
#include "vm/builtin.h"

#include <cerrno>
#include <cstdlib>

namespace {

bool is_type(char c) { return c == 'i' || c == 'f' || c == 's' || c == 'v'; }

// A 'v' falls through to VM_INT, so an unpassed value argument reads as an int 0.
vm_value zero_of(char type) {
  vm_value v{};
  v.type = type == 'f' ? VM_FLOAT : type == 's' ? VM_STRING : VM_INT;
  v.scope = VM_LOCAL;
  return v;  // a text's record has no string: it reads as ""
}

// The default after "=": a number for i and f, a text in double quotes for s. Returns the
// position after it, or npos.
size_t parse_default(std::string_view text, size_t at, vm_arg_form* form, std::string* why) {
  if (form->type == 's') {
    if (at >= text.size() || text[at] != '"') {
      *why = "a text default is quoted";
      return std::string_view::npos;
    }
    // The next quote ends the text, with no escapes; letters, "|" and "*" inside it are plain
    // text. For "ab" in quotes at position 0, end is 3, the view covers 1 to 2, and 4 is returned.
    size_t end = text.find('"', at + 1);
    if (end == std::string_view::npos) {
      *why = "unterminated text default";
      return std::string_view::npos;
    }
    form->text = text.substr(at + 1, end - at - 1);
    return end + 1;
  }
  if (form->type == 'v') {
    *why = "a value argument has no default";
    return std::string_view::npos;
  }
  // The number runs up to the next kind letter or "*". A "|" is therefore swallowed into it and
  // then refused, because the conversion stops short of the end.
  size_t end = at;
  while (end < text.size() && !is_type(text[end]) && text[end] != '*') ++end;
  std::string number(text.substr(at, end - at));
  char* stop = nullptr;
  // The conversions set errno on overflow but do not clear it on success, so an old error would
  // refuse a good number.
  errno = 0;
  if (form->type == 'i') {
    long v = std::strtol(number.c_str(), &stop, 10);
    // Where long has 64 bits, 3000000000 converts without an error, so the int32 range needs its
    // own test.
    if (number.empty() || *stop || errno || v < INT32_MIN || v > INT32_MAX) {
      *why = "bad int default \"" + number + "\"";
      return std::string_view::npos;
    }
    form->missing.i = static_cast<int32_t>(v);
  } else {
    float v = std::strtof(number.c_str(), &stop);
    if (number.empty() || *stop || errno) {
      *why = "bad float default \"" + number + "\"";
      return std::string_view::npos;
    }
    form->missing.f = v;
  }
  return end;
}

}  // namespace

// On false, out may already hold the arguments read so far, so use it only on true. "i|ii=1" gives
// three forms, required 1 and most 3, with the third argument defaulting to 1.
bool vm_signature_parse(std::string_view text, vm_signature* out, std::string* why) {
  *out = vm_signature{};
  bool optional = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '|') {
      if (optional) {
        *why = "a second \"|\"";
        return false;
      }
      optional = true;
      ++i;
      continue;
    }
    if (c == '*') {
      // The look back at the previous character refuses "i|*", where an argument exists but "|"
      // stands between it and the star.
      if (out->args.empty() || i + 1 != text.size() || text[i - 1] == '|') {
        *why = "\"*\" follows the last argument";
        return false;
      }
      out->repeats = true;
      ++i;
      continue;
    }
    if (!is_type(c)) {
      *why = std::string("unknown argument kind '") + c + "'";
      return false;
    }
    vm_arg_form form{c, optional, zero_of(c), {}};
    ++i;
    if (i < text.size() && text[i] == '=') {
      if (!optional) {
        *why = "a default on an argument that is not optional";
        return false;
      }
      i = parse_default(text, i + 1, &form, why);
      if (i == std::string_view::npos) return false;
      if (i < text.size() && text[i] == '*') {
        *why = "a repeating argument has no default";
        return false;
      }
    }
    // Nothing turns optional off again, so the required arguments are always the leading ones.
    if (!optional) ++out->required;
    out->args.push_back(form);
  }
  // With no limit, vm_call counts every argument passed as given; otherwise the surplus is cut off
  // at the number of forms.
  out->most = out->repeats ? INT32_MAX : static_cast<int>(out->args.size());
  return true;
}

// The default is used only for an argument that was not passed: one that was passed but is no text
// gives an empty view, even if the signature names a default.
std::string_view vm_call::text_arg(int k) const {
  if (k >= 1 && k <= given_) {
    // Argument 1 is on top, so k counts downwards: with top_ at 9, argument 3 is at index 7.
    const vm_value& v = thread_->stack[static_cast<size_t>(top_ - (k - 1))];
    if (v.type != VM_STRING || !v.s) return {};
    std::string_view s = vm_string_view(v.s);
    return s.substr(0, s.find('\0'));
  }
  size_t n = sig_->args.size();
  if (k >= 1 && static_cast<size_t>(k) <= n) return sig_->args[static_cast<size_t>(k - 1)].text;
  return {};
}

// The reference points into the signature or at a static record, never at the stack. A k below 1
// gives the int 0 as well.
const vm_value& vm_call::missing(int k) const {
  static const vm_value kZero = zero_of('i');
  size_t n = sig_->args.size();
  if (k >= 1 && static_cast<size_t>(k) <= n) return sig_->args[static_cast<size_t>(k - 1)].missing;
  // Beyond the signature: a repeating argument's own zero, else an int 0.
  if (k > 0 && sig_->repeats && n > 0) return sig_->args.back().missing;
  return kZero;
}

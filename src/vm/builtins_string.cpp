// String and date builtins.
#include <string>
#include <string_view>

#include "host/system.h"
#include "vm/builtins_general.h"
#include "vm/string_ops.h"
#include "vm/thread.h"
#include "vm/value.h"

// The view points into the argument's own string and is good only while that string lives. For the
// bytes "ab", NUL, "cd" it gives "ab"; without a NUL, find returns npos and substr keeps the whole
// text.
std::string_view bi_text_arg(int k) {
  const vm_value* v = vm_arg(k);
  if (!v || v->type != VM_STRING || !v->s) return {};
  std::string_view s = vm_string_view(v->s);
  return s.substr(0, s.find('\0'));
}

// A null from vm_arg counts as 0, so a handler can read an argument without testing argc.
int bi_int_arg(int k) {
  const vm_value* v = vm_arg(k);
  return v ? v->i : 0;
}

namespace {
// Counts and positions compare as unsigned numbers.
uint32_t count_arg(int k) { return static_cast<uint32_t>(bi_int_arg(k)); }
std::string_view text_arg(int k) { return bi_text_arg(k); }
int32_t int_arg(int k) { return bi_int_arg(k); }
}  // namespace

// A count of -1 reaches mid as 4294967295, a very large count and not a negative one.
int bi_strmid(int, int) {
  vm_push_string_view(strops::mid(text_arg(1), count_arg(2), count_arg(3)));
  return 0;
}
int bi_strleft(int, int) {
  vm_push_string_view(strops::left(text_arg(1), count_arg(2)));
  return 0;
}
int bi_strright(int, int) {
  vm_push_string_view(strops::right(text_arg(1), count_arg(2)));
  return 0;
}
int bi_strlen(int, int) {
  vm_push_int(static_cast<int32_t>(strops::char_count(text_arg(1))));
  return 0;
}
int bi_strcmp(int, int) {
  vm_push_int(strops::compare(text_arg(1), text_arg(2)));
  return 0;
}
int bi_stricmp(int, int) {
  vm_push_int(strops::icompare(text_arg(1), text_arg(2)));
  return 0;
}
int bi_itoa(int, int) {
  vm_push_string_view(strops::from_int(int_arg(1)));
  return 0;
}
int bi_atoi(int, int) {
  vm_push_int(strops::to_int(text_arg(1)));
  return 0;
}
int bi_strlwr(int, int) {
  vm_push_string_view(strops::lower(text_arg(1)));
  return 0;
}
int bi_strupr(int, int) {
  vm_push_string_view(strops::upper(text_arg(1)));
  return 0;
}
int bi_strstr(int, int) {
  vm_push_int(strops::find(text_arg(1), text_arg(2)));
  return 0;
}
// A match is reported as -1, all bits set, so a bitwise NOT turns it into 0 and back.
int bi_strmatch(int, int) {
  vm_push_int(strops::match(text_arg(1), text_arg(2)) ? -1 : 0);
  return 0;
}
// The field number stays signed, unlike the counts of bi_strmid, so a negative one arrives as
// negative.
int bi_strsplit(int, int) {
  vm_push_string_view(strops::split_field(text_arg(1), int_arg(2)));
  return 0;
}
int bi_strsplit_count(int, int) {
  vm_push_int(strops::split_count(text_arg(1)));
  return 0;
}
// A hash of 0x80000000 or more shows up as a negative int with the same bits.
int bi_strhash(int, int) {
  vm_push_int(static_cast<int32_t>(strops::hash(text_arg(1))));
  return 0;
}
// Taken from the host's local time, so a freeze or scale of the script clock does not affect it.
int bi_strdate(int, int) {
  vm_push_string_view(strops::date_text(host::local_time()));
  return 0;
}
int bi_strtime(int, int) {
  vm_push_string_view(strops::time_text(host::local_time()));
  return 0;
}

// String and date builtins over the plain procedures of vm/string_ops.h.
#include "host/system.h"
#include "vm/builtins/libraries.h"
#include "vm/string_ops.h"

namespace {

// Counts and positions compare as unsigned numbers.
uint32_t count_arg(const vm_call& c, int k) { return static_cast<uint32_t>(c.int_arg(k)); }

// Both start and count go through count_arg, so a negative one arrives as a huge number: -1
// becomes 4294967295.
int bi_strmid(const vm_call& c) {
  vm_push_string_view(strops::mid(c.text_arg(1), count_arg(c, 2), count_arg(c, 3)));
  return 0;
}
int bi_strleft(const vm_call& c) {
  vm_push_string_view(strops::left(c.text_arg(1), count_arg(c, 2)));
  return 0;
}
// The count is unsigned here as well, so a negative one asks for a huge number of characters, not
// for none.
int bi_strright(const vm_call& c) {
  vm_push_string_view(strops::right(c.text_arg(1), count_arg(c, 2)));
  return 0;
}
int bi_strlen(const vm_call& c) {
  // The length is a count of characters as strops defines them, which need not equal the bytes of
  // the text.
  vm_push_int(static_cast<int32_t>(strops::char_count(c.text_arg(1))));
  return 0;
}
int bi_strcmp(const vm_call& c) {
  // The comparison's int goes to the script as it is, not reduced to a yes or no.
  vm_push_int(strops::compare(c.text_arg(1), c.text_arg(2)));
  return 0;
}
int bi_stricmp(const vm_call& c) {
  vm_push_int(strops::icompare(c.text_arg(1), c.text_arg(2)));
  return 0;
}
int bi_itoa(const vm_call& c) {
  vm_push_string_view(strops::from_int(c.int_arg(1)));
  return 0;
}
int bi_atoi(const vm_call& c) {
  vm_push_int(strops::to_int(c.text_arg(1)));
  return 0;
}
int bi_strlwr(const vm_call& c) {
  vm_push_string_view(strops::lower(c.text_arg(1)));
  return 0;
}
int bi_strupr(const vm_call& c) {
  vm_push_string_view(strops::upper(c.text_arg(1)));
  return 0;
}
int bi_strstr(const vm_call& c) {
  vm_push_int(strops::find(c.text_arg(1), c.text_arg(2)));
  return 0;
}
int bi_strmatch(const vm_call& c) {
  // A match is given as -1, all bits set, and a mismatch as 0. Scripts that test for 1 would miss
  // it.
  vm_push_int(strops::match(c.text_arg(1), c.text_arg(2)) ? -1 : 0);
  return 0;
}
int bi_strsplit(const vm_call& c) {
  // The field number stays signed, unlike the counts above, so split_field itself receives
  // negative values.
  vm_push_string_view(strops::split_field(c.text_arg(1), c.int_arg(2)));
  return 0;
}
int bi_strsplit_count(const vm_call& c) {
  vm_push_int(strops::split_count(c.text_arg(1)));
  return 0;
}
int bi_strhash(const vm_call& c) {
  // The hash keeps its 32 bits but is pushed as a signed int, so one of 0x80000000 or above shows
  // up negative: 0xFFFFFFFF reads as -1.
  vm_push_int(static_cast<int32_t>(strops::hash(c.text_arg(1))));
  return 0;
}
// The local time is read anew on each call. A script that asks for the date and then the time
// around midnight can get the two from different days.
int bi_strdate(const vm_call&) {
  vm_push_string_view(strops::date_text(host::local_time()));
  return 0;
}
int bi_strtime(const vm_call&) {
  vm_push_string_view(strops::time_text(host::local_time()));
  return 0;
}

// Names ending in $ push a string, the others an int. A new entry must keep its signature in step
// with the arguments its function reads.
constexpr vm_builtin kTable[] = {
    {"strmid$", 0x8aef9167, VM_BUILTIN_REGULAR, "sii", bi_strmid},
    {"strleft$", 0x06906970, VM_BUILTIN_REGULAR, "si", bi_strleft},
    {"strright$", 0x25401a1f, VM_BUILTIN_REGULAR, "si", bi_strright},
    {"strlen", 0xb0c8f550, VM_BUILTIN_REGULAR, "s", bi_strlen},
    {"strcmp", 0x5c823701, VM_BUILTIN_REGULAR, "ss", bi_strcmp},
    {"stricmp", 0x45815f6d, VM_BUILTIN_REGULAR, "ss", bi_stricmp},
    {"itoa$", 0x6f769889, VM_BUILTIN_REGULAR, "i", bi_itoa},
    {"atoi", 0x109ca5db, VM_BUILTIN_REGULAR, "s", bi_atoi},
    {"strlwr$", 0xad74d9ac, VM_BUILTIN_REGULAR, "s", bi_strlwr},
    {"strupr$", 0x266a3c79, VM_BUILTIN_REGULAR, "s", bi_strupr},
    {"strstr", 0x69db4512, VM_BUILTIN_REGULAR, "ss", bi_strstr},
    {"strmatch", 0x4f62152a, VM_BUILTIN_REGULAR, "ss", bi_strmatch},
    {"strsplit$", 0x3fe05b39, VM_BUILTIN_REGULAR, "si", bi_strsplit},
    {"bi_strsplit_count", 0x00d696cc, VM_BUILTIN_REGULAR, "s", bi_strsplit_count},
    {"bi_strhash", 0x4694366a, VM_BUILTIN_REGULAR, "s", bi_strhash},
    {"strdate$", 0xfed7bfe9, VM_BUILTIN_REGULAR, "", bi_strdate},
    {"strtime$", 0x0d389c2f, VM_BUILTIN_REGULAR, "", bi_strtime},
};

}  // namespace

std::span<const vm_builtin> vm_lib_strings() { return kTable; }

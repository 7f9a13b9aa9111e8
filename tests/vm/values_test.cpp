// Values, strings, arrays and the variable tables below the interpreter.
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using Values = VmTest;

TEST_F(Values, StringSizesCountTheirNul) {
  vm_string* e = vm_string_new("");
  vm_string* a = vm_string_new("abc");
  vm_string* c = vm_string_concat(a, e);
  EXPECT_EQ(e->size, 1);
  EXPECT_EQ(a->size, 4);
  EXPECT_EQ(c->size, a->size + e->size - 1);
  // Bytes without their NUL get one; a length of 0 is the empty string.
  vm_string* b = vm_string_from_bytes("xy", 2);
  vm_string* z = vm_string_from_bytes("", 0);
  EXPECT_EQ(b->size, 3);
  EXPECT_STREQ(b->text, "xy");
  EXPECT_EQ(z->size, 1);
  // The concatenation took over neither operand, so all five are released; a forgotten one fails
  // TearDown.
  for (vm_string* s : {e, a, c, b, z}) vm_string_release(s);
}

TEST_F(Values, SubscriptsWrapIntoTheirDimension) {
  vm_array* a = vm_array_new(VM_INT_ARRAY, 1, 1, 5);
  for (int i = 0; i < 5; ++i) a->elems[i].i = i * 10;
  // 7 mod 5 is 2, which holds 20; -1 counts back from the end to 4, which holds 40.
  EXPECT_EQ(vm_array_at(a, 0, 0, 7)->i, 20);
  EXPECT_EQ(vm_array_at(a, 0, 0, -1)->i, 40);
  // A dimension of 1 sends every subscript to 0, so 3 and -7 have no effect. INT_MIN is written as
  // a difference because 2147483648 does not fit an int.
  EXPECT_EQ(vm_array_at(a, 3, -7, -2147483647 - 1)->i,
            vm_array_at(a, 0, 0, 2)->i);  // INT_MIN mod 5 = -3 -> 2
  vm_array_release(a, VM_INT_ARRAY);
  // Dimensions below 1 become 1; arrays beyond the element limit are refused.
  vm_array* d = vm_array_new(VM_INT_ARRAY, 0, -4, 3);
  EXPECT_EQ(d->dim1 * d->dim2 * d->dim3, 3);
  vm_array_release(d, VM_INT_ARRAY);
  // The product is 2^48, which a 32-bit multiplication would wrap to 0, below any limit.
  EXPECT_EQ(vm_array_new(VM_INT_ARRAY, 65536, 65536, 65536), nullptr);
}

TEST_F(Values, StringArrayReleaseSkipsNullElementsAndSharedArraysLive) {
  vm_array* a = vm_array_new(VM_STRING_ARRAY, 1, 1, 3);
  EXPECT_EQ(vm_live_strings(), 3);
  vm_string_release(a->elems[1].s);
  a->elems[1].s = nullptr;
  // With two references the first release only counts down to 1; the second frees the array and
  // its two remaining strings.
  ++a->refs;
  vm_array_release(a, VM_STRING_ARRAY);
  EXPECT_EQ(vm_live_arrays(), 1);
  vm_array_release(a, VM_STRING_ARRAY);
  EXPECT_EQ(vm_live_arrays(), 0);
  EXPECT_EQ(vm_live_strings(), 0);
}

TEST_F(Values, DefineReleasesTheOldPayloadOnceAndAddsNoReference) {
  vm_value v{};
  v.key = 42;
  v.type = VM_STRING;
  v.scope = VM_GLOBAL;
  v.s = vm_string_new("old");
  vm_var_define(&v, nullptr);
  vm_string* fresh = vm_string_new("new");
  v.s = fresh;
  vm_value* e = vm_var_define(&v, nullptr);
  EXPECT_EQ(vm_live_strings(), 1);
  // Defining took over the creator's reference instead of adding one, so the test itself releases
  // neither string.
  EXPECT_EQ(fresh->refs, 1);
  EXPECT_EQ(e->s, fresh);
  EXPECT_EQ(vm_global_table()->entries.size(), 1u);
  EXPECT_EQ(vm_var_find(42), e);
  EXPECT_EQ(vm_var_find_shared(42), e);
  EXPECT_EQ(vm_var_find(43), nullptr);
}

TEST_F(Values, SlotCacheOutsideTheTableFallsBackAndIsCorrected) {
  for (uint32_t k = 1; k <= 3; ++k) {
    vm_value v{};
    v.key = k;
    v.type = VM_INT;
    v.scope = VM_ETERNAL;
    v.i = static_cast<int32_t>(k * 100);
    vm_var_define(&v, nullptr);
  }
  // Key 2 sits at index 1. -1, 3 and 32767 lie outside the three entries, while 0 is a valid index
  // holding key 1, so the lookup must compare keys as well as check the range.
  for (int16_t stale : {int16_t(-1), int16_t(3), int16_t(0), int16_t(32767)}) {
    uint8_t slot[2];
    vm_slot_put(slot, stale);
    vm_value* e = vm_var_lookup(2, VM_ETERNAL, slot);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->i, 200);
    EXPECT_EQ(vm_slot_get(slot), 1) << stale;
  }
  uint8_t slot[2];
  vm_slot_put(slot, 7);
  EXPECT_EQ(vm_var_lookup(99, VM_ETERNAL, slot), nullptr);
  EXPECT_EQ(vm_slot_get(slot), 7);  // a miss leaves the cache alone
  EXPECT_EQ(vm_var_lookup(2, 6, nullptr), nullptr);
}

// The row with "_" fixes the direction of folding: 0x5F is below "a" (0x61) but above "A" (0x41),
// so letters compare as lower case.
TEST_F(Values, TextComparisonIsCaseInsensitiveAndMultibyteAware) {
  struct Row {
    const char* a;
    const char* b;
    int sign;
  } rows[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"b", "A", 1},
      {"", "", 0},
      {"a", "", 1},
      {"_", "a", -1},
      {"Ａ", "ａ", -1},
      {"あ", "い", -1},
      // The trail byte 0x5C (as in "ソ") and a trail byte in the letter range compare as part of
      // their character, never as "\" or as a letter.
      {"ソ", "\x83\x5D", -1},
      {"\x82\x61", "\x82\x41", 1},
      {"z", "\x82\xA0", -1},
  };
  for (const auto& r : rows) {
    int c = vm_text_compare(r.a, r.b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " " << r.b;
  }
}

TEST_F(Values, TruthOfEachType) {
  vm_value v{};
  v.type = VM_FLOAT;
  // Negative zero has its sign bit set, so a test of the raw bits would call it true.
  v.f = -0.0f;
  EXPECT_FALSE(vm_value_truth(&v));
  v.type = VM_STRING;
  v.s = vm_string_new("");
  EXPECT_FALSE(vm_value_truth(&v));
  vm_value_release(&v);
  v.s = vm_string_new("x");
  EXPECT_TRUE(vm_value_truth(&v));
  vm_value_release(&v);
  v.type = VM_FLOAT_ARRAY;
  vm_value_init(&v);
  EXPECT_TRUE(vm_value_truth(&v));
  // w may hold anything: the copy must overwrite it without releasing. Both values then share one
  // array with two references.
  vm_value w;
  vm_value_copy(&w, &v);
  EXPECT_EQ(v.a->refs, 2);
  vm_value_release(&w);
  vm_value_release(&v);
}

}  // namespace
}  // namespace vmtest

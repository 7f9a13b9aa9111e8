// The bridge over the script machine's own variable tables.
#include <gtest/gtest.h>

#include <cstring>

#include "mahjong/memory_variables.h"
#include "mahjong/scoring.h"
#include "mahjong/shape.h"
#include "mahjong/variables.h"
#include "mahjong/vm_variables.h"
#include "platform/hash.h"
#include "support/test_support.h"
#include "vm/error.h"
#include "vm/value.h"

namespace {

// The scope chooses the variable table, so a later lookup has to pass the same scope along with
// the CRC of the name.
vm_value* define_int(const char* name, int32_t scope, int32_t value) {
  vm_value v{};
  v.key = crc32_string(name);
  v.type = VM_INT;
  v.scope = scope;
  v.i = value;
  return vm_var_define(&v, nullptr);
}

// Elements are numbered upward from `first` in storage order, row by row, so a value read back
// shows which flat index it came from.
vm_value* define_array(const char* name, int32_t dim1, int32_t dim2, int32_t dim3, int32_t first) {
  vm_value v{};
  v.key = crc32_string(name);
  v.type = VM_INT_ARRAY;
  v.scope = VM_GLOBAL;
  v.a = vm_array_new(VM_INT_ARRAY, dim1, dim2, dim3);
  for (int64_t i = 0; i < vm_array_count(v.a); ++i)
    v.a->elems[i].i = first + static_cast<int32_t>(i);
  return vm_var_define(&v, nullptr);
}

// Fixture that defines a script variable for every entry of the bridge's own list, so an import
// finds them all. The values follow the list position, which means that inserting or reordering
// entries shifts the numbers the tests expect.
class VmBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    capture_mahjong_reports();
    auto set = mah_variable_set();
    mah_table_state sizes;
    for (size_t i = 0; i < set.size(); ++i) {
      const mah_variable_info& info = set[i];
      int32_t number = static_cast<int32_t>(i) + 1;
      if (info.shape == mah_var_shape::scalar) {
        // The first character of the name picks the table: names such as @M_my_score@GLOBAL go to
        // the global one, names such as #kuitan@CONFIG to the eternal one.
        define_int(info.name, info.name[0] == '@' ? VM_GLOBAL : VM_ETERNAL, number);
      } else {
        // The default-built table state serves only to give the length of a native array. Any
        // other shape gets three elements, which is why ply_unluck_seed is expected to hold
        // exactly three.
        size_t n = info.shape == mah_var_shape::array ? info.native(sizes).size() : 3;
        // Per-opponent rows are declared as two-dimensional script arrays.
        int32_t rows = (n == 42 || n == 120) ? 3 : 1;
        // Blocks of 1000 keep the arrays apart: 34041 is element 41 of the 34th variable.
        define_array(info.name, 1, rows, static_cast<int32_t>(n) / rows, 1000 * number);
      }
    }
  }
  void TearDown() override { engine_test_reset(); }
};

TEST_F(VmBridge, IsTheDefaultAccess) {
  EXPECT_EQ(mah_get_variable_access(), mah_vm_variable_access());
}

TEST_F(VmBridge, RoundTripThroughTheTables) {
  mah_vars_import();
  EXPECT_TRUE(take_error_boxes().empty());
  const mah_table_state& t = mah_table();
  EXPECT_EQ(t.my_score, 1);
  EXPECT_EQ(t.kuitan, 56);  // eternal table
  EXPECT_EQ(t.con_en, 65);  // global table
  // The native side is flat: opponent 2, slot 13 is 14 * 2 + 13 = 41, matching row 2, column 13 of
  // the script array.
  EXPECT_EQ(t.com_pre_te[14 * 2 + 13], 34000 + 41);
  EXPECT_EQ(t.com_sute[119], 31000 + 119);
  EXPECT_EQ(t.ply_unluck_seed, (std::vector<int32_t>{45000, 45001, 45002}));

  // These changes touch only the native table, so the new numbers can reach the script variables
  // only through the export below.
  mah_table().my_score = -300;
  mah_table().com_pre_te[14 + 1] = 77;
  mah_table().yaku_no.fill(5);
  mah_table().yaku_score = 160;
  mah_table().kuitan = 0;  // in-only: never written back
  mah_vars_export();
  EXPECT_TRUE(take_error_boxes().empty());
  EXPECT_EQ(vm_var_lookup(crc32_string("@M_my_score@GLOBAL"), VM_GLOBAL, nullptr)->i, -300);
  vm_value* com = vm_var_lookup(crc32_string("@M_com_pre_te#@GLOBAL"), VM_GLOBAL, nullptr);
  EXPECT_EQ(vm_array_at(com->a, 0, 1, 1)->i, 77);  // row 1, slot 1
  EXPECT_EQ(vm_array_at(com->a, 0, 2, 13)->i, 34041);
  EXPECT_EQ(vm_var_lookup(crc32_string("#kuitan@CONFIG"), VM_ETERNAL, nullptr)->i, 56);
  EXPECT_EQ(vm_var_lookup(crc32_string("@M_yaku_score@GLOBAL"), VM_GLOBAL, nullptr)->i, 160);
  vm_value* yaku = vm_var_lookup(crc32_string("@M_yaku_no#@GLOBAL"), VM_GLOBAL, nullptr);
  EXPECT_EQ(yaku->a->elems[7].i, 5);
}

// A variable of the wrong type makes the access return false, raises one error box per call and
// leaves the script value as it was. The three refused calls are an int read of a string, an int
// write to it, and an int array write to a float array.
TEST_F(VmBridge, OtherTypesAreReportedAndKept) {
  engine_test_reset();  // empty variable tables
  capture_mahjong_reports();
  vm_value s{};
  s.key = crc32_string("@M_my_score@GLOBAL");
  s.type = VM_STRING;
  s.scope = VM_GLOBAL;
  s.s = vm_string_new("text");
  vm_var_define(&s, nullptr);
  vm_value f{};
  f.key = crc32_string("@M_my_pre_te#@GLOBAL");
  f.type = VM_FLOAT_ARRAY;
  f.scope = VM_GLOBAL;
  f.a = vm_array_new(VM_FLOAT_ARRAY, 1, 1, 14);
  vm_var_define(&f, nullptr);
  mah_table().my_score = 9;
  int32_t value = 0;
  EXPECT_FALSE(mah_var_get_int("@M_my_score@GLOBAL", &value));
  EXPECT_FALSE(mah_var_set_int("@M_my_score@GLOBAL", 123));
  EXPECT_FALSE(mah_var_set_array("@M_my_pre_te#@GLOBAL", mah_table().my_pre_te));
  EXPECT_EQ(take_error_boxes().size(), 3u);
  vm_value* after = vm_var_lookup(s.key, VM_GLOBAL, nullptr);
  ASSERT_EQ(after->type, VM_STRING);
  EXPECT_EQ(vm_string_view(after->s), "text");
  EXPECT_EQ(vm_var_lookup(f.key, VM_GLOBAL, nullptr)->a->elems[0].bits, 0u);
}

// The fixture has already defined this name, and the 2 x 2 x 6 array takes its place. Elements
// 0-11 form the first plane, so index 11 is the last one copied and index 12 the first one left
// alone.
TEST_F(VmBridge, ThreeDimensionalArraysCopyTheirFirstPlane) {
  define_array("@M_dora#@GLOBAL", 2, 2, 6, 0);  // 24 elements, the first plane 12
  mah_vars_import();
  EXPECT_EQ(mah_table().dora[11], 11);
  mah_table().dora.fill(-1);
  mah_vars_export();
  vm_value* v = vm_var_lookup(crc32_string("@M_dora#@GLOBAL"), VM_GLOBAL, nullptr);
  EXPECT_EQ(v->a->elems[11].i, -1);
  EXPECT_EQ(v->a->elems[12].i, 12);  // second plane untouched
}

}  // namespace

namespace {

// This test stands outside the fixture and does not capture the reports, so they arrive at the
// script machine's error list. Each bad player number returns 0 and adds one report, in call
// order.
TEST(MahjongReports, BadPlayerGoesToTheScriptErrorReporter) {
  engine_test_reset();
  EXPECT_EQ(mah_evaluate_hand(9), 0);
  EXPECT_EQ(mah_is_furiten(-2), 0);
  std::vector<std::string> reports = vm_error_take();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "mahjong: player 9 is out of range");
  engine_test_reset();
}

}  // namespace

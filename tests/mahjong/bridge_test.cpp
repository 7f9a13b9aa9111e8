// The variable bridge: the walk over the 77 script variables, scopes, missing and mistyped
// variables, and arrays whose length differs from the native one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "mahjong/memory_variables.h"
#include "mahjong/variables.h"
#include "support/test_support.h"

namespace {

// Runs the bridge against an in-memory variable table. With seed 0, scalar number n holds n and
// element e of array number n holds 1000 * n + e, which is where the expected numbers in the tests
// come from.
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the install, so that the access set by vars.install is the one in
    // force during the test.
    engine_test_reset();
    capture_mahjong_reports();
    vars.define_all(0);
    vars.install();
  }
  void TearDown() override { engine_test_reset(); }
  memory_variables vars;
};

// The message expected for a variable that can't be used, with the full name including its scope
// suffix. The same text is expected for a variable of the wrong type.
std::string box_for(const char* name) {
  return std::string("item[") + name + "]が発見できませんでした";
}

TEST(BridgeTable, HoldsTheSeventySevenVariablesInOrder) {
  auto set = mah_variable_set();
  ASSERT_EQ(set.size(), 77u);
  EXPECT_STREQ(set[0].name, "@M_my_score@GLOBAL");
  EXPECT_STREQ(set[54].name, "@M_last_sute_pl@GLOBAL");
  EXPECT_STREQ(set[55].name, "#kuitan@CONFIG");
  EXPECT_STREQ(set[64].name, "@ConEn@GLOBAL");
  EXPECT_STREQ(set[65].name, "@InSuv@GLOBAL");
  EXPECT_STREQ(set[66].name, "@M_yaku_no#@GLOBAL");
  EXPECT_STREQ(set[76].name, "@M_yaku_my_kaze@GLOBAL");
  mah_table_state s;
  // Indexes 0-54 go both ways, 55-65 are only imported and 66-76 only exported: 55 + 11 + 11 = 77.
  // The walk tests below count on these borders.
  for (size_t i = 0; i < set.size(); ++i) {
    auto expected = i < 55   ? mah_var_direction::both
                    : i < 66 ? mah_var_direction::in
                             : mah_var_direction::out;
    EXPECT_EQ(set[i].direction, expected) << set[i].name;
  }
  // Native capacities: rows of 14 and 40 per opponent.
  EXPECT_EQ(set[21].native(s).size(), 42u);   // @M_com_end#
  // Three opponents share one flat array: 3 * 14 = 42 hand slots and 3 * 40 = 120 discards.
  EXPECT_EQ(set[30].native(s).size(), 120u);  // @M_com_sute#
  EXPECT_EQ(set[4].native(s).size(), 40u);    // @M_my_sute#
  EXPECT_EQ(set[16].native(s).size(), 12u);   // @M_dora#
  EXPECT_EQ(set[66].native(s).size(), 8u);    // @M_yaku_no#
  EXPECT_EQ(set[43].shape, mah_var_shape::carried_array);
  EXPECT_EQ(set[44].shape, mah_var_shape::carried_array);
}

TEST_F(Bridge, ImportCopiesEveryVariableFromItsScope) {
  mah_vars_import();
  EXPECT_TRUE(take_error_boxes().empty());
  EXPECT_EQ(vars.key_mismatches, 0);
  const mah_table_state& t = mah_table();
  EXPECT_EQ(t.my_score, 1);
  EXPECT_EQ(t.my_pre_te[0], 2000);
  EXPECT_EQ(t.my_pre_te[13], 2013);
  // The array is number 34, so its elements start at 34000; row 1 begins at slot 14, and 14 + 3 =
  // 17.
  EXPECT_EQ(t.com_pre_te[14 + 3], 34000 + 17);  // opponent 1, slot 3
  EXPECT_EQ(t.com_sute[40 * 2 + 39], 31000 + 119);
  EXPECT_EQ(t.kuitan, 56);  // "#kuitan@CONFIG" from the eternal table
  EXPECT_EQ(t.con_en, 65);  // "@ConEn@GLOBAL" from the global table
  EXPECT_EQ(t.in_suv, 66);
  // A carried array takes its length from the script side. define_all gives it five elements, and
  // as number 44 it starts at 44000.
  EXPECT_EQ(t.ply_luck_seed, (std::vector<int32_t>{44000, 44001, 44002, 44003, 44004}));
  // The export-only result is never read.
  EXPECT_EQ(vars.get("@M_yaku_score@GLOBAL", 1)->reads, 0);
  EXPECT_EQ(t.yaku_score, 0);
  // The walk follows the table order: one find per variable 1-66.
  std::vector<std::string> finds;
  // The log mixes lookups with reads and writes; only the entries starting with "find:" are kept,
  // with those five characters cut off.
  for (const std::string& entry : vars.log)
    if (entry.rfind("find:", 0) == 0) finds.push_back(entry.substr(5));
  // 55 two-way variables and 11 import-only ones make 66 lookups.
  ASSERT_EQ(finds.size(), 66u);
  for (size_t i = 0; i < finds.size(); ++i) EXPECT_EQ(finds[i], mah_variable_set()[i].name);
}

// A scalar whose name starts with "#" is looked up in scope 0 and one starting with "@" in scope
// 1. Each variable is moved to the other scope, so a lookup that tried both would wrongly find it.
TEST_F(Bridge, EternalNamesAreNotFoundInTheGlobalTable) {
  vars.remove("#kuitan@CONFIG", 0);
  vars.define_int("#kuitan@CONFIG", 1, 7);  // wrong scope for a "#" name
  vars.remove("@ConEn@GLOBAL", 1);
  vars.define_int("@ConEn@GLOBAL", 0, 7);
  // Values that no script variable holds, so an unchanged field proves that the failed import
  // wrote nothing.
  mah_table().kuitan = -5;
  mah_table().con_en = -6;
  mah_vars_import();
  EXPECT_EQ(take_error_boxes(),
            (std::vector<std::string>{box_for("#kuitan@CONFIG"), box_for("@ConEn@GLOBAL")}));
  EXPECT_EQ(mah_table().kuitan, -5);
  EXPECT_EQ(mah_table().con_en, -6);
}

TEST_F(Bridge, RoundTripLeavesTheTableStateAndSetsTheResult) {
  mah_vars_import();
  // Native result values as the yaku export would leave them.
  mah_table_state& t = mah_table();
  // Every result field gets a value of its own where possible, so that two swapped fields would
  // show up in the comparison below.
  for (int i = 0; i < 8; ++i) t.yaku_no[i] = 40 + i, t.yaku_han[i] = i;
  t.yaku_fu_total = 30, t.yaku_han_total = 4, t.yaku_man_total = 1, t.yaku_score = 77;
  t.yaku_score_ko = 20, t.yaku_score_oya = 39, t.yaku_is_tumo = 1, t.yaku_is_reach = 2,
  t.yaku_my_kaze = 3;
  // Scripts changed the in-only switches between builtins: export must not touch them.
  vars.get("#kuitan@CONFIG", 0)->value = 1234;
  // Drops the lookups made by the import, leaving only those of the export to be counted at the
  // end.
  vars.log.clear();
  mah_vars_export();
  EXPECT_TRUE(take_error_boxes().empty());

  // A second table with the same seed serves as the expected content: after import and export the
  // 55 two-way variables must equal what they held at the start.
  memory_variables fresh;
  fresh.define_all(0);
  auto set = mah_variable_set();
  for (size_t i = 0; i < 55; ++i) {
    const memory_record* now = vars.get(set[i].name, memory_variables::scope_of(set[i]));
    const memory_record* before = fresh.get(set[i].name, memory_variables::scope_of(set[i]));
    EXPECT_EQ(now->value, before->value) << set[i].name;
    EXPECT_EQ(now->elements, before->elements) << set[i].name;
    // An array counts as one write however many elements it has, because the table counts only at
    // element 0.
    EXPECT_EQ(now->writes, 1) << set[i].name;
  }
  for (size_t i = 55; i < 66; ++i)
    EXPECT_EQ(vars.get(set[i].name, memory_variables::scope_of(set[i]))->writes, 0) << set[i].name;
  EXPECT_EQ(vars.get("#kuitan@CONFIG", 0)->value, 1234);
  EXPECT_EQ(vars.get("@M_yaku_no#@GLOBAL", 1)->elements,
            (std::vector<int32_t>{40, 41, 42, 43, 44, 45, 46, 47}));
  EXPECT_EQ(vars.get("@M_yaku_han#@GLOBAL", 1)->elements,
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // In table order from index 68 to 76, after the two result arrays at 66 and 67: fu, han and man
  // totals, score, ko, oya, tumo, reach, own wind.
  const int32_t expected[] = {30, 4, 1, 77, 20, 39, 1, 2, 3};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(vars.get(set[68 + i].name, 1)->value, expected[i]) << set[68 + i].name;

  // Export walks 1-55, then 67-77.
  std::vector<std::string> finds;
  for (const std::string& entry : vars.log)
    if (entry.rfind("find:", 0) == 0) finds.push_back(entry.substr(5));
  // Again 66, but a different set: 55 two-way variables plus the 11 results, with the import-only
  // ones left out. Index 55 is therefore the first result.
  ASSERT_EQ(finds.size(), 66u);
  EXPECT_EQ(finds[54], "@M_last_sute_pl@GLOBAL");
  EXPECT_EQ(finds[55], "@M_yaku_no#@GLOBAL");
  EXPECT_EQ(finds[65], "@M_yaku_my_kaze@GLOBAL");
}

// A missing variable must not stop the walk, change the native field or be created by the export.
// It gets one box for each walk, so import and export report it separately.
TEST_F(Bridge, MissingVariableIsReportedOncePerWalkAndKeepsItsValue) {
  vars.remove("@M_ba_kaze@GLOBAL", 1);
  mah_table().ba_kaze = 3;
  mah_vars_import();
  EXPECT_EQ(take_error_boxes(), std::vector<std::string>{box_for("@M_ba_kaze@GLOBAL")});
  EXPECT_EQ(mah_table().ba_kaze, 3);
  // Number 13 comes after the removed variable, so its value shows that the import continued.
  EXPECT_EQ(mah_table().ba_mawari, 13);  // the walk went on
  EXPECT_EQ(mah_table().in_suv, 66);
  mah_vars_export();
  EXPECT_EQ(take_error_boxes(), std::vector<std::string>{box_for("@M_ba_kaze@GLOBAL")});
  EXPECT_EQ(vars.get("@M_ba_kaze@GLOBAL", 1), nullptr);  // never created
}

// The type is checked in both directions: an import keeps the native value and an export keeps the
// script's record. Int and float records are interchangeable, since both carry 32 bits.
TEST_F(Bridge, VariableOfAnotherTypeIsReportedAndNeverOverwritten) {
  vars.define_string("@M_my_score@GLOBAL", 1, "keep me");
  vars.define_int("@M_my_pre_te#@GLOBAL", 1, 99);         // an int where an array belongs
  vars.define_array("@M_tes_mode@GLOBAL", 1, {1, 2, 3});  // an array where an int belongs
  memory_record& floaty = vars.define_int("@M_my_kaze@GLOBAL", 1, 0x3f800000);
  // define_int starts the record afresh as an int, so the type has to be changed afterwards.
  floaty.type = mah_var_type::float_value;
  mah_table().my_score = 5;
  mah_table().my_pre_te.fill(7);
  mah_table().tes_mode = 4;
  mah_table().my_kaze = 2;
  mah_vars_import();
  EXPECT_EQ(take_error_boxes(), (std::vector<std::string>{box_for("@M_my_score@GLOBAL"),
                                                          box_for("@M_my_pre_te#@GLOBAL"),
                                                          box_for("@M_tes_mode@GLOBAL")}));
  EXPECT_EQ(mah_table().my_score, 5);
  EXPECT_EQ(mah_table().my_pre_te[0], 7);
  EXPECT_EQ(mah_table().tes_mode, 4);
  // A float record is a 32-bit number too: its payload is copied as it is.
  EXPECT_EQ(mah_table().my_kaze, 0x3f800000);
  mah_table().my_kaze = 2;
  mah_vars_export();
  // The same three variables fail again on export; the float record is accepted and takes the 2.
  EXPECT_EQ(take_error_boxes().size(), 3u);
  EXPECT_EQ(vars.get("@M_my_score@GLOBAL", 1)->text, "keep me");
  EXPECT_EQ(vars.get("@M_my_score@GLOBAL", 1)->writes, 0);
  EXPECT_EQ(vars.get("@M_my_pre_te#@GLOBAL", 1)->value, 99);
  EXPECT_EQ(vars.get("@M_tes_mode@GLOBAL", 1)->elements, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(vars.get("@M_my_kaze@GLOBAL", 1)->value, 2);
}

// For fixed arrays only the shorter of the two lengths is copied and neither side is resized.
// Carried arrays adopt the script's length, even when it is 0.
TEST_F(Bridge, ArraysOfAnotherLengthCopyTheCommonPart) {
  vars.define_array("@M_my_pre_te#@GLOBAL", 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // shorter than 14
  std::vector<int32_t> long_discards(50);
  for (int i = 0; i < 50; ++i) long_discards[i] = 500 + i;
  vars.define_array("@M_my_sute#@GLOBAL", 1, long_discards);  // longer than 40
  vars.define_array("@ply_luck_seed#@GLOBAL", 1, {});         // carried, empty
  // Marks the native slots first: the script has 10 elements, so slots 0-9 are replaced and slots
  // 10-13 keep 600.
  mah_table().my_pre_te.fill(600);
  mah_vars_import();
  EXPECT_TRUE(take_error_boxes().empty());
  const mah_table_state& t = mah_table();
  EXPECT_EQ(t.my_pre_te[9], 10);
  EXPECT_EQ(t.my_pre_te[10], 600);
  EXPECT_EQ(t.my_sute[39], 539);
  EXPECT_TRUE(t.ply_luck_seed.empty());

  mah_table().my_pre_te.fill(42);
  mah_table().my_sute.fill(-1);
  mah_vars_export();
  // The script array still has 10 elements after the export; the last four native slots have
  // nowhere to go.
  EXPECT_EQ(vars.get("@M_my_pre_te#@GLOBAL", 1)->elements, std::vector<int32_t>(10, 42));
  const auto& sute = vars.get("@M_my_sute#@GLOBAL", 1)->elements;
  EXPECT_EQ(sute[39], -1);
  EXPECT_EQ(sute[40], 540);  // past the native capacity: untouched
  EXPECT_EQ(sute[49], 549);
}

// The accessors that take one name follow the same lookup and reporting as the walks, and also
// tell by their result whether the variable was found.
TEST_F(Bridge, SingleVariableAccessors) {
  int32_t value = 0;
  EXPECT_TRUE(mah_var_get_int("@M_ba_mawari@GLOBAL", &value));
  // The variable is number 13 in the table, and the array read below is number 40.
  EXPECT_EQ(value, 13);
  EXPECT_TRUE(mah_var_set_int("@M_ba_mawari@GLOBAL", -4));
  EXPECT_EQ(vars.get("@M_ba_mawari@GLOBAL", 1)->value, -4);
  std::array<int32_t, 3> row{};
  EXPECT_TRUE(mah_var_get_array("@com_lvl#@GLOBAL", row));
  EXPECT_EQ(row, (std::array<int32_t, 3>{40000, 40001, 40002}));
  // Arrays are looked up in the global table whatever the name's sigil.
  vars.define_array("#odd#@CONFIG", 1, {9});
  // One script element against a row of three still succeeds; just row[0] is replaced.
  EXPECT_TRUE(mah_var_get_array("#odd#@CONFIG", row));
  EXPECT_EQ(row[0], 9);
  EXPECT_FALSE(mah_var_get_int("@nothing@GLOBAL", &value));
  EXPECT_EQ(take_error_boxes(), std::vector<std::string>{box_for("@nothing@GLOBAL")});
}

// With no access set, an import reports each of its 66 variables rather than failing at the first.
TEST_F(Bridge, WithoutAccessEveryVariableIsMissing) {
  mah_set_variable_access(nullptr);
  mah_vars_import();
  EXPECT_EQ(take_error_boxes().size(), 66u);
}

// Players 0-2 are the opponents, with their rows in the com_ arrays; player 3 reads the my_
// arrays. Numbers outside 0-3 give an invalid hand or an empty discard list.
TEST(BridgePlayers, HandsAndDiscardsOfEachPlayer) {
  engine_test_reset();
  // Row 2, slot 5 of the 14-slot rows, which is flat index 33.
  mah_table().com_pre_te[2 * 14 + 5] = 123;
  mah_table().my_naki_flag[4] = 4;
  mah_table().com_sute[40 + 1] = 77;
  EXPECT_EQ(mah_player_hand(2).tiles[5], 123);
  EXPECT_EQ(mah_player_hand(3).flags[4], 4);
  EXPECT_EQ(mah_player_discards(1)[1], 77);
  EXPECT_EQ(mah_player_discards(3).size(), 40u);
  EXPECT_FALSE(mah_player_hand(4).valid());
  EXPECT_FALSE(mah_player_hand(-1).valid());
  EXPECT_TRUE(mah_player_discards(-1).empty());
  engine_test_reset();
}

}  // namespace

namespace {

TEST(BridgeBox, MissingVariableShowsTheErrorBox) {
  engine_test_reset();
  host::set_box_answers({});
  // Empties the box log, so that the count below covers this lookup alone.
  host::take_box_log();
  int32_t value = 0;
  EXPECT_FALSE(mah_var_get_int("@M_my_score@GLOBAL", &value));
  std::vector<std::string> boxes = host::take_box_log();
  ASSERT_EQ(boxes.size(), 1u);
  // The message follows the first '|' of a log entry. Were there no '|', find would return npos,
  // and adding 1 wraps to 0, which keeps the whole entry.
  std::string text = boxes[0].substr(boxes[0].find('|') + 1);
  EXPECT_EQ(text, "item[@M_my_score@GLOBAL]が発見できませんでした");
}

}  // namespace

// Hand shape: the completeness test, the wait search, furiten, arrangements and fu.
// Expected values are worked out by hand from the rules, not taken from the code.
#include <gtest/gtest.h>

#include <vector>

#include "mahjong/hand_notation.h"
#include "mahjong/memory_variables.h"
#include "mahjong/shape.h"
#include "mahjong/variables.h"
#include "support/test_support.h"

namespace {

parsed_hand parse(const std::string& text) {
  parsed_hand hand;
  std::string error;
  EXPECT_TRUE(parse_hand(text, &hand, &error)) << text << ": " << error;
  return hand;
}

mah_hand view(parsed_hand& hand) {
  return {hand.tiles.data(), hand.flags.data(), hand.marks.data()};
}

TEST(HandNotation, LaysOutMeldsLooseTilesAndTheDrawnTile) {
  parsed_hand h = parse("(444z)(123m) 99p 5p 0p 11s +9p");
  // Melds first in the order written, a chi sorted with flags 1,2,3, loose tiles ascending.
  EXPECT_EQ(h.tiles, (std::array<int32_t, 14>{340, 341, 342, 10, 20, 30, 150, 152, 190, 191, 210,
                                              211, 600, 192}));
  EXPECT_EQ(h.flags, (std::array<int32_t, 14>{4, 4, 4, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(h.marks[0], 1);
  EXPECT_EQ(h.marks[3], 1);
  parsed_hand q = parse("[1111m](5555p) 1z");
  EXPECT_EQ(q.flags[0], -1);
  EXPECT_EQ(q.flags[5], 5);
  EXPECT_EQ(q.tiles[3], 150);  // a quad's three slots hold copies 0-2
  EXPECT_EQ(q.tiles[13], 600);
  parsed_hand bad;
  std::string error;
  EXPECT_FALSE(parse_hand("11111m", &bad, &error));
  EXPECT_FALSE(parse_hand("(124m)", &bad, &error));
  EXPECT_FALSE(parse_hand("8z", &bad, &error));
  EXPECT_FALSE(parse_hand("12", &bad, &error));
}

TEST(HandShape, CompletenessForms) {
  struct row {
    const char* hand;
    int form;
  } rows[] = {
      {"123m456m789p234s99s", MAH_FORM_STANDARD},
      {"19m19p19s1234567z +1z", MAH_FORM_THIRTEEN_ORPHANS},
      {"19m19p19s1234567z +2m", MAH_FORM_NONE},
      {"1122m3344p5566s77z", MAH_FORM_SEVEN_PAIRS},
      {"11223344556677m", MAH_FORM_SEVEN_PAIRS},  // seven pairs is tested before the standard form
      {"1122334455667z +7z", MAH_FORM_SEVEN_PAIRS},
      {"111222333z44z555m", MAH_FORM_STANDARD},
      {"11z22z123m456p789s", MAH_FORM_NONE},                 // an honour pair left over
      {"8m9m 1p 456p 789s 123s 99s", MAH_FORM_NONE},         // no run across suits
      {"(123m)(555z) 456p 78s 99s +9s", MAH_FORM_STANDARD},  // melds are not counted
      {"123m456m789p234s9s", MAH_FORM_NONE},                 // 13 tiles, slot 13 empty
  };
  for (const row& r : rows) {
    parsed_hand h = parse(r.hand);
    mah_hand v = view(h);
    EXPECT_EQ(mah_hand_form(&v), r.form) << r.hand;
  }
}

TEST(HandShape, NonexistentKindsNeverCompleteAHand) {
  // Tiles of kinds 10 and 38 come only from damaged script data.
  parsed_hand h = parse("89m 456p 789s 123s 99s +1p");
  h.tiles[0] = 100;  // kind 10 in place of 8m: "10 11 9" must not pass as a run
  mah_hand v = view(h);
  EXPECT_EQ(mah_hand_form(&v), MAH_FORM_NONE);
  parsed_hand g = parse("123m456p789s123s 9s +9s");
  g.tiles[12] = 380;
  g.tiles[13] = 381;
  mah_hand w = view(g);
  EXPECT_EQ(mah_hand_form(&w), MAH_FORM_NONE);
}

TEST(HandShape, WaitSearch) {
  struct row {
    const char* hand;
    std::vector<int32_t> waits;
  } rows[] = {
      {"1112345678999m", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"19m19p19s1234567z", {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37}},
      {"1111m234p567s999s", {}},  // the only wait, 1m, is all in hand
      {"23m456p789s111z99s", {1, 4}},
      {"23m456p789s111z99s +5z", {1, 4}},    // slot 13 is set aside
      {"11z99s123m456p789s", {26, 29, 31}},  // 7899s also waits on 6s
      {"1122m3344p5566s7z", {37}},
      {"(123m)(555z) 456p 78s 99s", {26, 29}},
      {"(123m)(555z)(456p) 79s 11p", {28}},
      {"(123m)(555z)(456p)(789s) 5s", {25}},
  };
  for (const row& r : rows) {
    parsed_hand h = parse(r.hand);
    int n = mah_find_waits(view(h));
    std::vector<int32_t> expected = r.waits;
    expected.push_back(-1);
    while (expected.size() < 14) expected.push_back(0);
    EXPECT_EQ(n, static_cast<int>(r.waits.size())) << r.hand;
    EXPECT_EQ(std::vector<int32_t>(mah_wait_list(), mah_wait_list() + 14), expected) << r.hand;
  }
  // Slot 13 is put back untouched.
  parsed_hand h = parse("23m456p789s111z99s +5z");
  mah_find_waits(view(h));
  EXPECT_EQ(h.tiles[13], 350);
}

TEST(HandShape, Furiten) {
  engine_test_reset();
  capture_mahjong_reports();
  mah_table_state& t = mah_table();
  parsed_hand h = parse("23m456p789s111z99s");
  t.my_pre_te = h.tiles;
  t.my_naki_flag = h.flags;
  t.my_sute.fill(-1);
  t.my_sute[0] = 352;
  EXPECT_EQ(mah_is_furiten(3), 0);
  t.my_sute[1] = 41;  // a 4m among the discards
  EXPECT_EQ(mah_is_furiten(3), 1);
  t.my_sute[1] = -1;
  t.my_sute[2] = 41;  // after the terminator: not read
  EXPECT_EQ(mah_is_furiten(3), 0);
  // Forty discards without a terminator: the walk stops at the end of the row.
  t.my_sute.fill(352);
  EXPECT_EQ(mah_is_furiten(3), 0);
  t.my_sute[39] = 12;
  EXPECT_EQ(mah_is_furiten(3), 1);
  // An opponent's row.
  std::copy(h.tiles.begin(), h.tiles.end(), t.com_pre_te.begin() + 14);
  std::fill(t.com_sute.begin() + 40, t.com_sute.begin() + 80, -1);
  t.com_sute[40] = 13;
  EXPECT_EQ(mah_is_furiten(1), 1);
  EXPECT_EQ(mah_is_furiten(0), 0);  // opponent 0 holds nothing
  EXPECT_TRUE(take_script_errors().empty());
  EXPECT_EQ(mah_is_furiten(4), 0);
  EXPECT_EQ(mah_is_furiten(-1), 0);
  EXPECT_EQ(take_script_errors().size(), 2u);
  engine_test_reset();
}

struct expected_group {
  int kind, type, mark, fu;
};

struct arrangement_row {
  const char* label;
  const char* hand;
  bool tsumo;
  int seat, round;
  int form;
  int pair, pair_fu;
  std::vector<expected_group> groups;
  int fu;  // before rounding
};

// One row per arrangement; rows with the same hand follow each other in arrangement order.
TEST(HandShape, ArrangementsAndFu) {
  const int T = MAH_GROUP_TRIPLET, R = MAH_GROUP_RUN;
  const arrangement_row rows[] = {
      // Closed discard win: base 30; two-sided wait on 4m earns nothing.
      {"two-sided",
       "123m56m789p234s99s +4m",
       false,
       1,
       0,
       0,
       29,
       0,
       {{1, R, 0, 0}, {4, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}},
       30},
      // Self-draw base 22.
      {"self-draw",
       "123m56m789p234s99s +4m",
       true,
       1,
       0,
       0,
       29,
       0,
       {{1, R, 0, 0}, {4, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}},
       22},
      // Edge wait on 3 (1-2-3) earns 2.
      {"edge 3",
       "12m456p789s234s55p +3m",
       false,
       1,
       0,
       0,
       15,
       0,
       {{1, R, 0, 0}, {14, R, 0, 0}, {22, R, 0, 0}, {27, R, 0, 0}},
       32},
      // A 3 completing 3-4-5 is two-sided.
      {"two-sided 3",
       "45m456p789s234s55p +3m",
       false,
       1,
       0,
       0,
       15,
       0,
       {{3, R, 0, 0}, {14, R, 0, 0}, {22, R, 0, 0}, {27, R, 0, 0}},
       30},
      // Edge wait on 7 (7-8-9) earns 2.
      {"edge 7",
       "89m456p789s234s55p +7m",
       false,
       1,
       0,
       0,
       15,
       0,
       {{7, R, 0, 0}, {14, R, 0, 0}, {22, R, 0, 0}, {27, R, 0, 0}},
       32},
      // Closed wait (a run starting at w - 1).
      {"closed wait",
       "13m456p789s234s55p +2m",
       false,
       1,
       0,
       0,
       15,
       0,
       {{1, R, 0, 0}, {14, R, 0, 0}, {22, R, 0, 0}, {27, R, 0, 0}},
       32},
      // Single wait on the pair.
      {"pair wait",
       "123m456p789s234s5p +5p",
       false,
       1,
       0,
       0,
       15,
       0,
       {{1, R, 0, 0}, {14, R, 0, 0}, {22, R, 0, 0}, {27, R, 0, 0}},
       32},
      // Dual-pair wait won on a discard: the triplet is completed by the discard (mark 99, half
      // its fu) and the wait still earns 2. 30 + 2 + 8 + 4 + 4 + (4 / 2) = 50.
      {"dual pair ron",
       "111m333p555s77s99p +7s",
       false,
       1,
       0,
       0,
       19,
       0,
       {{1, T, 0, 8}, {13, T, 0, 4}, {25, T, 0, 4}, {27, T, 99, 2}},
       50},
      // The same won by self-draw: every triplet stays concealed. 22 + 2 + 8 + 4 + 4 + 4.
      {"dual pair tsumo",
       "111m333p555s77s99p +7s",
       true,
       1,
       0,
       0,
       19,
       0,
       {{1, T, 0, 8}, {13, T, 0, 4}, {25, T, 0, 4}, {27, T, 0, 4}},
       44},
      // A run containing the winning 5 keeps the 5-5-5 concealed: 30 + 2 + 4.
      {"run keeps triplet",
       "34555m678p234s99s +5m",
       false,
       1,
       0,
       0,
       29,
       0,
       {{3, R, 0, 0}, {5, T, 0, 4}, {16, R, 0, 0}, {22, R, 0, 0}},
       36},
      // Open hand won on a discard: base 20; pon of 中 4, chi 0; the pair is of the winning
      // kind, which earns the wait 2 although the 9 completed 7-8-9.
      {"open",
       "(123m)(777z) 456p 78s 99s +9s",
       false,
       1,
       0,
       0,
       29,
       0,
       {{1, R, 1, 0}, {37, T, 2, 4}, {14, R, 0, 0}, {27, R, 0, 0}},
       26},
      // An open chi 1-2-3 beside a winning 3 that completes the concealed 3-4-5: the chi was made
      // before the win, so it is no edge wait. Open discard win: 20, nothing more.
      {"open chi is no edge wait",
       "(123m) 45m 456p 789s 55p +3m",
       false,
       1,
       0,
       0,
       15,
       0,
       {{1, R, 1, 0}, {3, R, 0, 0}, {14, R, 0, 0}, {27, R, 0, 0}},
       20},
      // An open chi 4-5-6 holds a 5 too, but the winning 5 can only have completed the concealed
      // 5-5-5: it is completed on the discard. 20 + 2 (wait) + 4 / 2.
      {"open chi keeps no triplet concealed",
       "(456m) 55m 456p 789s 99p +5m",
       false,
       1,
       0,
       0,
       19,
       0,
       {{4, R, 1, 0}, {5, T, 99, 2}, {14, R, 0, 0}, {27, R, 0, 0}},
       24},
      // Quads: concealed simple 16, open terminal 16, open simple 8, pon terminal 4; pair of
      // the seat wind (South for seat 1) 2, single wait 2. Open, discard win: 20 + 2 + 2 + 44.
      {"quads",
       "[2222m](9999p)(3333s)(111s) 2z +2z",
       false,
       1,
       0,
       0,
       32,
       2,
       {{2, T, -2, 16}, {19, T, 2, 16}, {23, T, 3, 8}, {21, T, 4, 4}},
       68},
      // A dragon pair with seat = round wind: 2 for the dragon only.
      {"dragon pair",
       "123m56m789p234s55z +4m",
       false,
       0,
       0,
       0,
       35,
       2,
       {{1, R, 0, 0}, {4, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}},
       32},
      // A pair of the wind that is both seat and round wind earns 2, not 4.
      {"double wind pair",
       "123m56m789p234s11z +4m",
       false,
       0,
       0,
       0,
       31,
       2,
       {{1, R, 0, 0}, {4, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}},
       32},
      // Round wind pair for a non-dealer; honour triplets come last among the groups.
      {"round wind pair",
       "111z23m789p234s11m +4m",
       false,
       1,
       0,
       0,
       1,
       0,
       {{2, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}, {31, T, 0, 8}},
       38},
      {"round wind pair 2",
       "123m56m789p234s11z +4m",
       false,
       1,
       0,
       0,
       31,
       2,
       {{1, R, 0, 0}, {4, R, 0, 0}, {17, R, 0, 0}, {22, R, 0, 0}},
       32},
      // Nine-sided shape: one arrangement (pair 5) for the win on 5m.
      {"nine gates",
       "1112345678999m +5m",
       false,
       1,
       0,
       0,
       5,
       0,
       {{1, T, 0, 8}, {2, R, 0, 0}, {6, R, 0, 0}, {9, T, 0, 8}},
       48},
      // 1122334455669 9: the standard split with pair 9 9, then seven pairs (25).
      {"pairs std",
       "1122334455669s +9s",
       false,
       1,
       0,
       0,
       29,
       0,
       {{21, R, 0, 0}, {21, R, 0, 0}, {24, R, 0, 0}, {24, R, 0, 0}},
       32},
      {"pairs 7p", "1122334455669s +9s", false, 1, 0, 1, 0, 0, {}, 25},
      // 11223344556677: three standard arrangements, pairs 1, 4, 7, and no seven pairs.
      {"three 1",
       "1122334455667m +7m",
       false,
       1,
       0,
       0,
       1,
       0,
       {{2, R, 0, 0}, {2, R, 0, 0}, {5, R, 0, 0}, {5, R, 0, 0}},
       30},
      {"three 4",
       "1122334455667m +7m",
       false,
       1,
       0,
       0,
       4,
       0,
       {{1, R, 0, 0}, {1, R, 0, 0}, {5, R, 0, 0}, {5, R, 0, 0}},
       30},
      {"three 7",
       "1122334455667m +7m",
       false,
       1,
       0,
       0,
       7,
       0,
       {{1, R, 0, 0}, {1, R, 0, 0}, {4, R, 0, 0}, {4, R, 0, 0}},
       32},
      {"orphans", "19m19p19s1234567z +1z", false, 1, 0, 2, 0, 0, {}, 30},
  };
  std::string last;
  int index = 0;
  for (const arrangement_row& r : rows) {
    SCOPED_TRACE(r.label);
    std::string key = std::string(r.hand) + (r.tsumo ? "/t" : "/r") + std::to_string(r.seat) +
                      std::to_string(r.round);
    if (last != key) {
      parsed_hand h = parse(r.hand);
      mah_arrangement_fu(view(h), r.tsumo, r.seat, r.round);
      index = 0;
      last = key;
      // Count the rows of this hand.
      int rows_of_hand = 0;
      for (const arrangement_row& o : rows)
        if (std::string(o.hand) == r.hand && o.tsumo == r.tsumo && o.seat == r.seat &&
            o.round == r.round)
          ++rows_of_hand;
      EXPECT_EQ(mah_arrangement_count(), rows_of_hand);
      EXPECT_EQ(mah_arrangements()[rows_of_hand].form, MAH_ARRANGEMENT_END);
    }
    const mah_arrangement& a = mah_arrangements()[index++];
    EXPECT_EQ(a.form, r.form);
    EXPECT_EQ(a.fu, r.fu);
    if (r.form != MAH_ARRANGEMENT_STANDARD) continue;
    EXPECT_EQ(a.pair, r.pair);
    EXPECT_EQ(a.pair_fu, r.pair_fu);
    ASSERT_EQ(r.groups.size(), 4u);
    for (int g = 0; g < 4; ++g) {
      EXPECT_EQ(a.group_kind[g], r.groups[g].kind) << "group " << g;
      EXPECT_EQ(a.group_type[g], r.groups[g].type) << "group " << g;
      EXPECT_EQ(a.group_mark[g], r.groups[g].mark) << "group " << g;
      EXPECT_EQ(a.group_fu[g], r.groups[g].fu) << "group " << g;
    }
  }
}

TEST(HandShape, GroupCounts) {
  parsed_hand h = parse("(123m)[5555p] 123m 777s 9s +9s");
  mah_arrangement_fu(view(h), false, 1, 0);
  ASSERT_EQ(mah_arrangement_count(), 1);
  const mah_arrangement& a = mah_arrangements()[0];
  EXPECT_EQ(mah_count_runs(a, 1, false), 1);  // the open chi is not concealed
  EXPECT_EQ(mah_count_runs(a, 1, true), 2);
  EXPECT_EQ(mah_count_triplets(a, 15, false), 1);  // a concealed quad (mark -2)
  EXPECT_EQ(mah_count_triplets(a, 27, false), 1);
  EXPECT_FALSE(mah_arrangement_is_closed(a));
  mah_arrangement closed{};
  closed.group_mark[0] = 99;
  closed.group_mark[1] = -2;
  EXPECT_TRUE(mah_arrangement_is_closed(closed));
  closed.group_type[0] = MAH_GROUP_TRIPLET;
  closed.group_kind[0] = 5;
  EXPECT_EQ(mah_count_triplets(closed, 5, false), 0);  // completed on a discard: not concealed
  EXPECT_EQ(mah_count_triplets(closed, 5, true), 1);
}

TEST(HandShape, DamagedMeldsGiveNoArrangement) {
  parsed_hand h = parse("(123m)(555z) 456p 78s 99s +9s");
  h.tiles[3] = 600;  // a pon slot without a tile
  EXPECT_EQ(mah_decompose(view(h)), 0);
  parsed_hand g = parse("(789m)(555z) 456p 78s 99s +9s");
  g.tiles[0] = 80;  // a chi starting at 9m
  EXPECT_EQ(mah_decompose(view(g)), 0);
}

}  // namespace

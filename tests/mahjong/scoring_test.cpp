// Yaku, han, dora and points: a table of hands written tile by tile (see hand_notation.h),
// each with its win and situation and the result worked out by hand from the rules.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mahjong/hand_notation.h"
#include "mahjong/memory_variables.h"
#include "mahjong/reset.h"
#include "mahjong/scoring.h"
#include "mahjong/variables.h"
#include "support/test_support.h"

namespace {

struct situation {
  bool tsumo = false;
  int seat = 1;   // the human's seat wind; 0 is the dealer
  int round = 0;  // round wind
  int riichi = 0;
  bool ippatsu = false;
  bool first_turn = false;
  bool haitei = false;
  bool after_kan = false;
  const char* dora = "";  // indicators
  const char* ura = "";
  int players = 4;
  int con_en = 1;
  int kuitan = 1, tumopin = 1, uradora = 1, kandora = 1, akau = 0;
};

struct yaku {
  const char* name;
  int han;
};

struct score_case {
  const char* label;
  const char* hand;
  situation s;
  int fu, han, total, dealer, non_dealer, level;
  std::vector<yaku> yaku_list;
};

void fill_indicators(const char* text, std::array<int32_t, 12>* out) {
  out->fill(-1);
  std::vector<int32_t> tiles;
  std::string error;
  ASSERT_TRUE(parse_tiles(text, &tiles, &error)) << text << ": " << error;
  ASSERT_LE(tiles.size(), 12u);
  std::copy(tiles.begin(), tiles.end(), out->begin());
}

void set_up_table(const std::string& hand_text, const situation& s) {
  mahjong_reset_all();
  mah_table_state& t = mah_table();
  parsed_hand h;
  std::string error;
  ASSERT_TRUE(parse_hand(hand_text, &h, &error)) << hand_text << ": " << error;
  t.my_pre_te = h.tiles;
  t.my_naki_flag = h.flags;
  t.my_naki_flag2 = h.marks;
  t.my_kaze = s.seat;
  t.ba_kaze = s.round;
  t.my_is_reach = s.riichi;
  t.my_reach_cyokugo = s.ippatsu;
  t.o_is_tumo = s.tsumo;
  t.o_is_tenho = s.first_turn;
  t.o_is_haitei = s.haitei;
  t.o_is_kan_cyokugo = s.after_kan;
  t.tes_mode = s.players;
  t.con_en = s.con_en;
  t.kuitan = s.kuitan;
  t.tumopin = s.tumopin;
  t.uradora = s.uradora;
  t.kandora = s.kandora;
  t.akau = s.akau;
  fill_indicators(s.dora, &t.dora);
  fill_indicators(s.ura, &t.dora_ura);
}

std::vector<std::pair<std::string, int>> slots_of(const mah_eval_context& c) {
  std::vector<std::pair<std::string, int>> out;
  for (const mah_yaku_slot& slot : c.yaku) {
    if (slot.name[0] == '\0') break;
    out.emplace_back(slot.name, slot.han);
  }
  return out;
}

// Failures name the case instead of dumping its bytes.
void PrintTo(const score_case& c, std::ostream* os) { *os << c.label << " [" << c.hand << "]"; }

constexpr situation ron{};
constexpr situation tsumo{.tsumo = true};
constexpr situation dealer{.seat = 0};

const score_case kCases[] = {
    // ---- Fu and points of ordinary hands --------------------------------------------------
    // Pinfu on a discard: 30 fu 1 han, base 240: 1000 for a non-dealer, 1500 for a dealer.
    {"pinfu ron", "123m56m789p234s99s +4m", ron, 30, 1, 10, 5, 3, 0, {{"平和", 1}}},
    {"pinfu ron dealer", "123m56m789p234s99s +4m", dealer, 30, 1, 15, 5, 5, 0, {{"平和", 1}}},
    // Self-draw pinfu keeps 20 fu: base 320, 400/700.
    {"pinfu tsumo",
     "123m56m789p234s99s +4m",
     tsumo,
     20,
     2,
     13,
     7,
     4,
     0,
     {{"平和", 1}, {"自摸", 1}}},
    // Self-draw pinfu switched off: only 自摸, 22 fu rounds to 30.
    {"pinfu tsumo off",
     "123m56m789p234s99s +4m",
     {.tsumo = true, .tumopin = 0},
     30,
     1,
     10,
     5,
     3,
     0,
     {{"自摸", 1}}},
    // With @ConEn 0 every switch counts as on.
    {"pinfu tsumo ConEn 0",
     "123m56m789p234s99s +4m",
     {.tsumo = true, .con_en = 0, .tumopin = 0},
     20,
     2,
     13,
     7,
     4,
     0,
     {{"平和", 1}, {"自摸", 1}}},
    {"riichi ippatsu tsumo",
     "123m56m789p234s99s +4m",
     {.tsumo = true, .riichi = 1, .ippatsu = true},
     20,
     4,
     52,
     26,
     13,
     0,
     {{"立直", 1}, {"一発", 1}, {"平和", 1}, {"自摸", 1}}},
    // Double riichi: 30 fu 3 han, base 960: 3900.
    {"double riichi",
     "123m56m789p234s99s +4m",
     {.riichi = 2},
     30,
     3,
     39,
     20,
     10,
     0,
     {{"ダブル立直", 2}, {"平和", 1}}},
    // ハイテイ on a last-tile discard win too.
    {"haitei ron",
     "123m56m789p234s99s +4m",
     {.haitei = true},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"平和", 1}, {"ハイテイ", 1}}},
    // Open tanyao with no extra fu: 20 fu and one yaku han become 30.
    {"open tanyao", "(234m) 67m 345p 678s 88p +5m", ron, 30, 1, 10, 5, 3, 0, {{"タンヤオ", 1}}},
    {"open tanyao ConEn 0",
     "(234m) 67m 345p 678s 88p +5m",
     {.con_en = 0, .kuitan = 0},
     30,
     1,
     10,
     5,
     3,
     0,
     {{"タンヤオ", 1}}},
    // Open 20 fu with two yaku han stays 20: base 320.
    {"open 20 fu",
     "(234m) 234p 23s 567s 88p +4s",
     ron,
     20,
     2,
     13,
     7,
     4,
     0,
     {{"三色同順", 1}, {"タンヤオ", 1}}},
    // 40 fu 4 han: base 2560 capped at 2000.
    {"capped",
     "222m444p34m678s88s +5m",
     {.riichi = 1, .ippatsu = true, .dora = "2m"},
     40,
     4,
     80,
     40,
     20,
     1,
     {{"立直", 1}, {"一発", 1}, {"タンヤオ", 1}, {"ドラ", 1}}},
    // Dual-pair wait on a discard: the completed triplet is open for 三暗刻 and 四暗刻.
    {"dual pair ron",
     "111m333p555s77s99p +7s",
     ron,
     50,
     4,
     80,
     40,
     20,
     1,
     {{"三暗刻", 2}, {"対々和", 2}}},
    // ---- Limit hands ------------------------------------------------------------------------
    {"four concealed tsumo",
     "111m333p555s77s99p +7s",
     tsumo,
     50,
     100,
     320,
     160,
     80,
     5,
     {{"四暗刻", 100}}},
    // 四暗刻単騎 with a dora: 200 han, no dora added; 64000, level 6.
    {"four concealed single",
     "111m333p555s777s9p +9p",
     {.dora = "8p"},
     60,
     200,
     640,
     320,
     160,
     6,
     {{"四暗刻単騎", 200}}},
    {"all honours", "111z222z333z55z66z +5z", ron, 70, 100, 320, 160, 80, 5, {{"字一色", 100}}},
    // Limit yaku add up: 字一色 and 四暗刻 make 200.
    {"all honours concealed",
     "111z222z333z55z66z +5z",
     tsumo,
     60,
     200,
     640,
     320,
     160,
     6,
     {{"字一色", 100}, {"四暗刻", 100}}},
    {"big dragons", "555z666z777z23m99p +4m", ron, 60, 100, 320, 160, 80, 5, {{"大三元", 100}}},
    {"four consecutive triplets",
     "(222m) 333m444m555m 9p +9p",
     ron,
     40,
     100,
     320,
     160,
     80,
     5,
     {{"四連刻", 100}}},
    {"four quads",
     "[1111m](2222p)[3333s](4444s) 5z +5z",
     ron,
     90,
     100,
     320,
     160,
     80,
     5,
     {{"四槓子", 100}}},
    {"big winds", "(111z) 222z333z444z 9m +9m", ron, 50, 200, 640, 320, 160, 6, {{"大四喜", 200}}},
    {"little winds",
     "(111z) 222z333z44z 12m +3m",
     ron,
     50,
     100,
     320,
     160,
     80,
     5,
     {{"小四喜", 100}}},
    {"terminals", "(111m) 999m111p999p 1s +1s", ron, 50, 100, 320, 160, 80, 5, {{"清老頭", 100}}},
    {"all green", "234s234s666s88s66z +8s", ron, 40, 100, 320, 160, 80, 5, {{"緑一色", 100}}},
    // Three arrangements (pairs 2p, 5p, 8p); the first, 大車輪, has the highest value.
    {"big wheels", "2233445566778p +8p", ron, 30, 100, 320, 160, 80, 5, {{"大車輪", 100}}},
    {"nine gates", "1112345678999m +5m", ron, 50, 100, 320, 160, 80, 5, {{"九連宝燈", 100}}},
    {"million stones",
     "(777m) 888m999m66m78m +9m",
     ron,
     40,
     100,
     320,
     160,
     80,
     5,
     {{"百万石", 100}}},
    {"thirteen orphans",
     "19m19p19s1234567z +1m",
     ron,
     30,
     100,
     320,
     160,
     80,
     5,
     {{"国士無双", 100}}},
    {"thirteen orphans heaven",
     "19m19p19s1234567z +1m",
     {.tsumo = true, .seat = 0, .first_turn = true},
     30,
     200,
     960,
     320,
     320,
     6,
     {{"天和", 100}, {"国士無双", 100}}},
    {"heaven",
     "123m56m789p234s99s +4m",
     {.tsumo = true, .seat = 0, .first_turn = true},
     30,
     100,
     480,
     160,
     160,
     5,
     {{"天和", 100}}},
    {"earth",
     "123m56m789p234s99s +4m",
     {.tsumo = true, .first_turn = true},
     30,
     100,
     320,
     160,
     80,
     5,
     {{"地和", 100}}},
    {"man",
     "123m56m789p234s99s +4m",
     {.first_turn = true},
     30,
     100,
     320,
     160,
     80,
     5,
     {{"人和", 100}}},
    // A dealer's first-turn discard win scores none of the three.
    {"dealer first ron",
     "123m56m789p234s99s +4m",
     {.seat = 0, .first_turn = true},
     30,
     1,
     15,
     5,
     5,
     0,
     {{"平和", 1}}},
    // ---- Ordinary yaku ---------------------------------------------------------------------
    {"little dragons",
     "555z666z77z234m56p +7p",
     ron,
     50,
     4,
     80,
     40,
     20,
     1,
     {{"小三元", 2}, {"白", 1}, {"発", 1}}},
    {"open full flush", "(123p) 345p678p999p5p +5p", ron, 30, 5, 80, 40, 20, 1, {{"清一色", 5}}},
    // A standard arrangement (9 han) and seven pairs (8 han) of equal value: the one with
    // more han stays.
    {"closed full flush",
     "1122334455669s +9s",
     ron,
     40,
     9,
     160,
     80,
     40,
     3,
     {{"清一色", 6}, {"二盃口", 3}}},
    {"open half flush", "(333z) 234m678m999m 5m +5m", ron, 40, 2, 26, 13, 7, 0, {{"混一色", 2}}},
    {"seven pairs half flush",
     "11223399m44557z +7z",
     ron,
     25,
     5,
     80,
     40,
     20,
     1,
     {{"混一色", 3}, {"七対子", 2}}},
    // 25 fu is never rounded: base 1600, 6400.
    {"seven pairs",
     "2255m3377p4466s8m +8m",
     {.riichi = 1},
     25,
     4,
     64,
     32,
     16,
     0,
     {{"立直", 1}, {"七対子", 2}, {"タンヤオ", 1}}},
    {"seven pairs honours", "1122334455667z +7z", ron, 25, 100, 320, 160, 80, 5, {{"字一色", 100}}},
    {"three quads", "[2222m](3333p)[4444s] 567s9m +9m", ron, 70, 2, 45, 23, 12, 0, {{"三槓子", 2}}},
    {"triple triplets",
     "222m222p222s34m99s +5m",
     ron,
     50,
     4,
     80,
     40,
     20,
     1,
     {{"三色同刻", 2}, {"三暗刻", 2}}},
    {"triple runs",
     "123m123p123s78m55p +9m",
     ron,
     30,
     3,
     39,
     20,
     10,
     0,
     {{"平和", 1}, {"三色同順", 2}}},
    {"three consecutive triplets",
     "(222p) 333p444p567s9m +9m",
     ron,
     40,
     2,
     26,
     13,
     7,
     0,
     {{"三連刻", 2}}},
    {"pure double run", "112233m456p789s5s +5s", ron, 40, 1, 13, 7, 4, 0, {{"一盃口", 1}}},
    {"straight closed",
     "123456789p23m11s +4m",
     ron,
     30,
     3,
     39,
     20,
     10,
     0,
     {{"平和", 1}, {"一気通貫", 2}}},
    {"straight open", "(123p) 456p789p234m1s +1s", ron, 30, 1, 10, 5, 3, 0, {{"一気通貫", 1}}},
    {"outside hand", "123m789p999s333z9m +9m", ron, 50, 2, 32, 16, 8, 0, {{"チャンタ", 2}}},
    {"terminal outside open",
     "(123m) 789p999s78s11p +9s",
     ron,
     30,
     2,
     20,
     10,
     5,
     0,
     {{"ジュンチャン", 2}}},
    // 混老頭 takes the slot チャンタ had.
    {"all terminals and honours",
     "(111m) 999p111s333z9m +9m",
     ron,
     50,
     6,
     120,
     60,
     30,
     2,
     {{"三暗刻", 2}, {"対々和", 2}, {"混老頭", 2}}},
    {"after a quad",
     "[2222m] 345p678s99p45s +3s",
     {.tsumo = true, .after_kan = true},
     40,
     2,
     26,
     13,
     7,
     0,
     {{"嶺上開花", 1}, {"自摸", 1}}},
    {"double east", "111z234m567p789s5s +5s", dealer, 40, 2, 39, 13, 13, 0, {{"ダブ東", 2}}},
    // Seat South, round East: the smaller wind first.
    {"east and south", "111z222z345m678p9s +9s", ron, 50, 2, 32, 16, 8, 0, {{"東", 1}, {"南", 1}}},
    {"double south",
     "222z345m678p789s5s +5s",
     {.seat = 1, .round = 1},
     40,
     2,
     26,
     13,
     7,
     0,
     {{"ダブ南", 2}}},
    {"double west",
     "333z345m678p789s5s +5s",
     {.seat = 2, .round = 2},
     40,
     2,
     26,
     13,
     7,
     0,
     {{"ダブ西", 2}}},
    {"double north",
     "444z345m678p789s5s +5s",
     {.seat = 3, .round = 3},
     40,
     2,
     26,
     13,
     7,
     0,
     {{"ダブ北", 2}}},
    // West and North in both seat orders: always the smaller wind first.
    {"west seat north round",
     "333z444z345m678p9s +9s",
     {.seat = 2, .round = 3},
     50,
     2,
     32,
     16,
     8,
     0,
     {{"西", 1}, {"北", 1}}},
    {"north seat west round",
     "333z444z345m678p9s +9s",
     {.seat = 3, .round = 2},
     50,
     2,
     32,
     16,
     8,
     0,
     {{"西", 1}, {"北", 1}}},
    {"closed half flush", "123m567m999m333z5m +5m", ron, 50, 3, 64, 32, 16, 0, {{"混一色", 3}}},
    {"terminal outside closed",
     "123m789m123p789s1s +1s",
     ron,
     40,
     3,
     52,
     26,
     13,
     0,
     {{"ジュンチャン", 3}}},
    {"outside hand open", "(333z) 123m789p99s78m +9m", ron, 30, 1, 10, 5, 3, 0, {{"チャンタ", 1}}},
    {"open all triplets",
     "(222m)(333p) 555s777s 9p +9p",
     ron,
     40,
     2,
     26,
     13,
     7,
     0,
     {{"対々和", 2}}},
    {"seven pairs full flush",
     "1122m4455m7788m9m +9m",
     ron,
     25,
     8,
     160,
     80,
     40,
     3,
     {{"清一色", 6}, {"七対子", 2}}},
    {"seven pairs terminals",
     "11m99m11p99p11s11z2z +2z",
     {.tsumo = true, .haitei = true},
     25,
     6,
     120,
     60,
     30,
     2,
     {{"混老頭", 2}, {"七対子", 2}, {"ハイテイ", 1}, {"自摸", 1}}},
    // ---- Dora ------------------------------------------------------------------------------
    // North indicates East.
    {"dora three",
     "111z222z345m678p9s +9s",
     {.dora = "4z"},
     50,
     5,
     80,
     40,
     20,
     1,
     {{"東", 1}, {"南", 1}, {"ドラ３", 3}}},
    // An open quad of the dora kind counts 4.
    {"dora quad",
     "(5555s) 777z 234m678p2s +2s",
     {.dora = "4s"},
     40,
     5,
     80,
     40,
     20,
     1,
     {{"中", 1}, {"ドラ４", 4}}},
    // 9 of circles indicates the 1 of circles.
    {"dora wraps",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p"},
     30,
     4,
     77,
     39,
     20,
     0,
     {{"立直", 1}, {"平和", 1}, {"ドラドラ", 2}}},
    {"dora bomb",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p9p9p"},
     30,
     8,
     160,
     80,
     40,
     3,
     {{"立直", 1}, {"平和", 1}, {"ドラ爆", 6}}},
    // 10 han is still a double mangan (v = 80): non-dealer 16000.
    {"ten han",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p9p9p9p"},
     30,
     10,
     160,
     80,
     40,
     3,
     {{"立直", 1}, {"平和", 1}, {"ドラ爆", 8}}},
    {"later indicators off",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p9p9p", .kandora = 0},
     30,
     4,
     77,
     39,
     20,
     0,
     {{"立直", 1}, {"平和", 1}, {"ドラドラ", 2}}},
    {"ura dora",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .ura = "9p"},
     30,
     4,
     77,
     39,
     20,
     0,
     {{"立直", 1}, {"平和", 1}, {"ドラドラ", 2}}},
    {"ura dora off",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .ura = "9p", .uradora = 0},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"立直", 1}, {"平和", 1}}},
    {"ura dora without riichi",
     "123m56m789p234s11p +4m",
     {.ura = "9p"},
     30,
     1,
     10,
     5,
     3,
     0,
     {{"平和", 1}}},
    {"switches ConEn 0",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p9p", .ura = "9p", .con_en = 0, .uradora = 0, .kandora = 0},
     30,
     8,
     160,
     80,
     40,
     3,
     {{"立直", 1}, {"平和", 1}, {"ドラ爆", 6}}},
    {"first ura only",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "5z", .ura = "9p9p", .kandora = 0},
     30,
     4,
     77,
     39,
     20,
     0,
     {{"立直", 1}, {"平和", 1}, {"ドラドラ", 2}}},
    {"dora capped at 13",
     "123m56m789p234s11p +4m",
     {.riichi = 1, .dora = "9p9p9p9p", .ura = "9p9p9p"},
     30,
     15,
     320,
     160,
     80,
     5,
     {{"立直", 1}, {"平和", 1}, {"ドラ爆", 13}}},
    {"one dora",
     "123m56m789p234s99s +4m",
     {.dora = "3m"},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"平和", 1}, {"ドラ", 1}}},
    {"red five",
     "123m56m340p234s99s +4m",
     {.akau = 1},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"平和", 1}, {"ドラ", 1}}},
    {"red five ConEn 0",
     "123m56m340p234s99s +4m",
     {.con_en = 0, .akau = 1},
     30,
     1,
     10,
     5,
     3,
     0,
     {{"平和", 1}}},
    {"red five off", "123m56m340p234s99s +4m", ron, 30, 1, 10, 5, 3, 0, {{"平和", 1}}},
    {"red five two players",
     "123m56m340p234s99s +4m",
     {.players = 2},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"平和", 1}, {"ドラ", 1}}},
    // Two players count red fives whatever the switches say.
    {"red five two players ConEn 0",
     "123m56m340p234s99s +4m",
     {.players = 2, .con_en = 0},
     30,
     2,
     20,
     10,
     5,
     0,
     {{"平和", 1}, {"ドラ", 1}}},
    {"red five three players ConEn 0",
     "123m56m340p234s99s +4m",
     {.players = 3, .con_en = 0, .akau = 1},
     30,
     1,
     10,
     5,
     3,
     0,
     {{"平和", 1}}},
    // Nine yaku: the eighth slot becomes その他 with the han of its yaku and the ninth.
    {"nine yaku",
     "223344m234p23s55p +4s",
     {.tsumo = true, .riichi = 1, .ippatsu = true, .haitei = true, .dora = "4p"},
     20,
     11,
     240,
     120,
     60,
     4,
     {{"立直", 1},
      {"一発", 1},
      {"平和", 1},
      {"三色同順", 2},
      {"一盃口", 1},
      {"タンヤオ", 1},
      {"ハイテイ", 1},
      {"その他", 3}}},
};

class Scoring : public ::testing::TestWithParam<score_case> {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
};

TEST_P(Scoring, HandTable) {
  const score_case& c = GetParam();
  set_up_table(c.hand, c.s);
  int total = mah_evaluate_hand(3);
  const mah_eval_context& ctx = mah_context();
  EXPECT_EQ(total, c.total);
  EXPECT_EQ(ctx.total, c.total);
  EXPECT_EQ(ctx.fu, c.fu);
  EXPECT_EQ(ctx.han, c.han);
  EXPECT_EQ(ctx.dealer_payment, c.dealer);
  EXPECT_EQ(ctx.non_dealer_payment, c.non_dealer);
  std::vector<std::pair<std::string, int>> expected;
  for (const yaku& y : c.yaku_list) expected.emplace_back(y.name, y.han);
  EXPECT_EQ(slots_of(ctx), expected);
  mah_yaku_result_fill();
  EXPECT_EQ(mah_table().yaku_man_total, c.level);
}

INSTANTIATE_TEST_SUITE_P(Hands, Scoring, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.label; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST(ScoringRules, HandsWithoutAWinLeaveTheYakuSlots) {
  set_up_table("123m56m789p234s99s +4m", ron);
  ASSERT_EQ(mah_evaluate_hand(3), 10);
  // Open tanyao not allowed: complete but without yaku. Fu, han and points go to 0, the
  // slots keep the last hand's yaku.
  situation no_kuitan{.kuitan = 0};
  parsed_hand h;
  std::string error;
  ASSERT_TRUE(parse_hand("(234m) 67m 345p 678s 88p +5m", &h, &error));
  mah_table_state& t = mah_table();
  t.my_pre_te = h.tiles;
  t.my_naki_flag = h.flags;
  t.kuitan = no_kuitan.kuitan;
  EXPECT_EQ(mah_evaluate_hand(3), 0);
  const mah_eval_context& c = mah_context();
  EXPECT_EQ(c.fu, 0);
  EXPECT_EQ(c.han, 0);
  EXPECT_EQ(c.total, 0);
  EXPECT_EQ(c.dealer_payment, 0);
  EXPECT_STREQ(c.yaku[0].name, "平和");
  // An incomplete hand leaves the whole result as it was.
  set_up_table("123m56m789p234s99s +4m", ron);
  ASSERT_EQ(mah_evaluate_hand(3), 10);
  t.my_pre_te[13] = 600;
  EXPECT_EQ(mah_evaluate_hand(3), 0);
  EXPECT_EQ(c.total, 10);
  EXPECT_EQ(c.fu, 30);
  engine_test_reset();
}

TEST(ScoringRules, OpponentsAreScoredFromTheirRows) {
  capture_mahjong_reports();
  set_up_table("", ron);
  parsed_hand h;
  std::string error;
  ASSERT_TRUE(parse_hand("123m56m789p234s99s +4m", &h, &error));
  mah_table_state& t = mah_table();
  std::copy(h.tiles.begin(), h.tiles.end(), t.com_pre_te.begin() + 28);
  std::copy(h.flags.begin(), h.flags.end(), t.com_naki_flag.begin() + 28);
  t.com_kaze = {1, 1, 0};  // opponent 2 is the dealer
  t.com_is_reach = {0, 0, 1};
  EXPECT_EQ(mah_evaluate_hand(2), 29);  // 立直 平和 as dealer: 30 fu 2 han, base 480
  EXPECT_EQ(mah_context().dealer_payment, 10);
  EXPECT_EQ(mah_evaluate_hand(1), 0);  // an empty row
  EXPECT_TRUE(take_script_errors().empty());
  EXPECT_EQ(mah_evaluate_hand(4), 0);
  EXPECT_EQ(mah_evaluate_hand(-1), 0);
  EXPECT_EQ(take_script_errors().size(), 2u);
  engine_test_reset();
}

TEST(ScoringRules, AddYakuMergesPastTheEighthSlot) {
  engine_test_reset();
  // Through a fresh evaluation the live slots are private; check the merge through a hand
  // with exactly eight yaku instead: no "その他" and no end entry in the result.
  set_up_table("223344m234p23s55p +4s",
               {.tsumo = true, .riichi = 1, .ippatsu = true, .haitei = true});
  ASSERT_EQ(mah_evaluate_hand(3), 160);  // 9 han: v = 80
  mah_yaku_result_fill();
  const mah_table_state& t = mah_table();
  EXPECT_EQ(t.yaku_no, (std::array<int32_t, 8>{39, 40, 37, 31, 38, 36, 34, 41}));
  EXPECT_EQ(t.yaku_han, (std::array<int32_t, 8>{1, 1, 1, 2, 1, 1, 1, 1}));
  EXPECT_EQ(t.yaku_han_total, 9);
  EXPECT_EQ(t.yaku_fu_total, 20);
  EXPECT_EQ(t.yaku_score, 160);
  EXPECT_EQ(t.yaku_score_oya, 80);
  EXPECT_EQ(t.yaku_score_ko, 40);
  EXPECT_EQ(t.yaku_is_tumo, 1);
  EXPECT_EQ(t.yaku_is_reach, 1);
  EXPECT_EQ(t.yaku_my_kaze, 1);
  EXPECT_EQ(t.yaku_man_total, 3);
  engine_test_reset();
}

TEST(ScoringRules, ResultRecordEndsTheYakuList) {
  set_up_table("123m56m789p234s99s +4m", {.dora = "3m"});
  mah_table().yaku_no.fill(77);
  mah_table().yaku_han.fill(77);
  ASSERT_EQ(mah_evaluate_hand(3), 20);
  mah_yaku_result_fill();
  const mah_table_state& t = mah_table();
  EXPECT_EQ(t.yaku_no[0], 37);  // 平和
  EXPECT_EQ(t.yaku_no[1], 61);  // ドラ
  EXPECT_EQ(t.yaku_no[2], -1);
  EXPECT_EQ(t.yaku_han[2], -1);
  EXPECT_EQ(t.yaku_no[3], 77);  // past the end entry: untouched
  engine_test_reset();
}

TEST(ScoringRules, NameTableAndLimitLevels) {
  EXPECT_EQ(mah_yaku_index("その他"), 0);
  EXPECT_EQ(mah_yaku_index("四暗刻単騎"), 15);
  EXPECT_EQ(mah_yaku_index("国士無双"), 17);
  EXPECT_EQ(mah_yaku_index("ドラ爆"), 60);
  EXPECT_EQ(mah_yaku_index("役牌"), 62);
  EXPECT_EQ(mah_yaku_index("nothing"), -1);
  struct row {
    int total, seat, level;
  } rows[] = {{79, 1, 0},  {80, 1, 1},   {119, 0, 0}, {120, 0, 1}, {120, 1, 2},
              {160, 1, 3}, {240, 1, 4},  {320, 1, 5}, {480, 0, 5}, {640, 1, 6},
              {960, 1, 7}, {1440, 0, 7}, {0, 0, 0}};
  for (const row& r : rows)
    EXPECT_EQ(mah_limit_level(r.total, r.seat), r.level) << r.total << " " << r.seat;
}

// Points of one arrangement at each step of the limit table, worked out from the rules: below
// 6 han base = fu x 2^(han + 2), at most 2000, in hundreds rounded up; from 6 han the limit
// value v of the han.
TEST(ScoringRules, PointsAtEveryStepOfTheLimitTable) {
  struct Row {
    int fu, han;
    int dealer_total, dealer_each;                  // seat wind 0
    int total, dealer_payment, non_dealer_payment;  // seat wind 1
  } rows[] = {
      {30, 1, 15, 5, 10, 5, 3},      // base 240
      {25, 2, 24, 8, 16, 8, 4},      // 25 fu is not rounded: base 400
      {22, 1, 15, 5, 10, 5, 3},      // 22 fu rounds up to 30
      {30, 3, 58, 20, 39, 20, 10},   // base 960
      {30, 4, 116, 39, 77, 39, 20},  // base 1920
      {40, 4, 120, 40, 80, 40, 20},  // base 2560, capped at 2000
      {30, 5, 120, 40, 80, 40, 20},
      {30, 6, 180, 60, 120, 60, 30},  // v 60 for 6 and 7 han
      {30, 7, 180, 60, 120, 60, 30},
      {30, 8, 240, 80, 160, 80, 40},  // v 80 for 8 to 10 han
      {30, 10, 240, 80, 160, 80, 40},
      {30, 11, 360, 120, 240, 120, 60},  // v 120 for 11 and 12 han
      {30, 12, 360, 120, 240, 120, 60},
      {30, 13, 480, 160, 320, 160, 80},  // v 160 for 13 to 199 han
      {30, 199, 480, 160, 320, 160, 80},
      {30, 200, 960, 320, 640, 320, 160},  // v 320 for 200 to 299 han
      {30, 299, 960, 320, 640, 320, 160},
      {30, 300, 1440, 480, 960, 480, 240},  // v 480 from 300 han
  };
  engine_test_reset();
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.fu << " fu " << r.han << " han");
    for (int seat : {0, 1}) {
      mah_arrangement* list = mah_arrangements();
      list[0] = mah_arrangement{};
      list[0].fu = r.fu;
      list[0].han = r.han;
      list[1] = mah_arrangement{};
      list[1].form = MAH_ARRANGEMENT_END;
      mah_eval_context& c = mah_context();
      c.seat_wind = seat;
      EXPECT_EQ(mah_points(c), seat == 0 ? r.dealer_total : r.total);
      EXPECT_EQ(c.han, r.han);
      EXPECT_EQ(c.dealer_payment, seat == 0 ? r.dealer_each : r.dealer_payment);
      EXPECT_EQ(c.non_dealer_payment, seat == 0 ? r.dealer_each : r.non_dealer_payment);
    }
  }
  engine_test_reset();
}

TEST(ScoringRules, ArrangementChoiceNeedsBothTotalAndHan) {
  // Two arrangements scored by hand: 4 han 30 fu (77) first, then 3 han 70 fu (80). The later
  // one has the higher total but fewer han, so the earlier one stays.
  engine_test_reset();
  mah_arrangement* list = mah_arrangements();
  list[0] = mah_arrangement{};
  list[0].fu = 30, list[0].han = 4;
  list[1] = mah_arrangement{};
  list[1].fu = 70, list[1].han = 3;
  list[2] = mah_arrangement{};
  list[2].form = MAH_ARRANGEMENT_END;
  mah_eval_context& c = mah_context();
  c.seat_wind = 1;
  EXPECT_EQ(mah_points(c), 77);
  // Equal ones: the later wins. A fu of -1 (no yaku) takes no part.
  list[0].fu = 30, list[0].han = 2;
  list[1].fu = 30, list[1].han = 2;
  list[0].dealer_payment = 0;
  EXPECT_EQ(mah_points(c), 20);
  list[0].fu = -1, list[0].han = 5;
  list[1].fu = 22, list[1].han = 1;
  EXPECT_EQ(mah_points(c), 10);
  EXPECT_EQ(c.fu, 30);
  EXPECT_EQ(c.han, 1);
  engine_test_reset();
}

}  // namespace

namespace {

// The path of a scoring builtin: variables in, evaluation, result record, variables out.
TEST(ScoringThroughVariables, ResultReachesTheScriptVariables) {
  engine_test_reset();
  capture_mahjong_reports();
  memory_variables vars;
  vars.define_all(0);
  parsed_hand h;
  std::string error;
  ASSERT_TRUE(parse_hand("(5555s) 777z 234m678p2s +2s", &h, &error)) << error;
  vars.get("@M_my_pre_te#@GLOBAL", 1)->elements.assign(h.tiles.begin(), h.tiles.end());
  vars.get("@M_my_naki_flag#@GLOBAL", 1)->elements.assign(h.flags.begin(), h.flags.end());
  vars.get("@M_my_naki_flag2#@GLOBAL", 1)->elements.assign(h.marks.begin(), h.marks.end());
  std::vector<int32_t> dora(12, -1);
  dora[0] = 240;  // 4s: the 5s quad counts 4
  vars.get("@M_dora#@GLOBAL", 1)->elements = dora;
  vars.get("@M_dora_ura#@GLOBAL", 1)->elements.assign(12, -1);
  const std::pair<const char*, int32_t> ints[] = {
      {"@M_my_kaze@GLOBAL", 2},     {"@M_ba_kaze@GLOBAL", 0},
      {"@M_my_is_reach@GLOBAL", 0}, {"@M_my_reach_cyokugo@GLOBAL", 0},
      {"@O_is_tumo@GLOBAL", 0},     {"@O_is_tenho@GLOBAL", 0},
      {"@O_is_haitei@GLOBAL", 0},   {"@O_is_kan_cyokugo@GLOBAL", 0},
      {"@M_tes_mode@GLOBAL", 4},    {"@ConEn@GLOBAL", 1}};
  for (const auto& [name, value] : ints) vars.get(name, 1)->value = value;
  vars.get("#akau@CONFIG", 0)->value = 0;
  vars.get("#kandora@CONFIG", 0)->value = 1;
  vars.install();

  mah_vars_import();
  EXPECT_EQ(mah_evaluate_hand(3), 80);
  mah_yaku_result_fill();
  mah_vars_export();
  EXPECT_TRUE(take_error_boxes().empty());
  EXPECT_EQ(vars.get("@M_yaku_no#@GLOBAL", 1)->elements[0], 52);  // 中
  EXPECT_EQ(vars.get("@M_yaku_no#@GLOBAL", 1)->elements[1], 55);  // ドラ４
  EXPECT_EQ(vars.get("@M_yaku_no#@GLOBAL", 1)->elements[2], -1);
  EXPECT_EQ(vars.get("@M_yaku_han#@GLOBAL", 1)->elements[1], 4);
  EXPECT_EQ(vars.get("@M_yaku_fu_total@GLOBAL", 1)->value, 40);
  EXPECT_EQ(vars.get("@M_yaku_han_total@GLOBAL", 1)->value, 5);
  EXPECT_EQ(vars.get("@M_yaku_score@GLOBAL", 1)->value, 80);
  EXPECT_EQ(vars.get("@M_yaku_score_oya@GLOBAL", 1)->value, 40);
  EXPECT_EQ(vars.get("@M_yaku_score_ko@GLOBAL", 1)->value, 20);
  EXPECT_EQ(vars.get("@M_yaku_man_total@GLOBAL", 1)->value, 1);
  EXPECT_EQ(vars.get("@M_yaku_my_kaze@GLOBAL", 1)->value, 2);
  EXPECT_EQ(vars.get("@M_yaku_is_tumo@GLOBAL", 1)->value, 0);
  // The hand itself went back unchanged.
  EXPECT_EQ(vars.get("@M_my_pre_te#@GLOBAL", 1)->elements,
            std::vector<int32_t>(h.tiles.begin(), h.tiles.end()));
  engine_test_reset();
}

}  // namespace

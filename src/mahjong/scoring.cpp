/*
 * Scores a winning mahjong hand by trying each way to split it into groups and keeping the best
 * paid one. mah_evaluate_hand copies the table state into g_context, and mah_score_arrangements
 * then runs the yaku detectors on each arrangement. The detectors report through mah_add_yaku into
 * g_live, which is cleared before each arrangement and copied to g_kept after it. mah_points turns
 * fu and han into payments in hundreds of points and copies the winner's yaku into the context.
 * mah_yaku_result_fill writes that context back to the table, so it must run after an evaluation.
 */
#include "mahjong/scoring.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mahjong/hooks.h"
#include "mahjong/reset_parts.h"
#include "mahjong/variables.h"

// The position in this list is the number that mah_yaku_result_fill stores in yaku_no, so
// reordering entries changes the results. Entry 0 doubles as the fallback for a name not found.
// Detectors pass names as text, and each must match its entry byte for byte.
const char* const mah_yaku_names[MAH_YAKU_NAMES] = {
    "その他",   "天和",         "地和",     "人和",     "九連宝燈", "緑一色",     "大車輪",
    "字一色",   "大三元",       "百万石",   "四槓子",   "四連刻",   "清老頭",     "大四喜",
    "小四喜",   "四暗刻単騎",   "四暗刻",   "国士無双", "清一色",   "混一色",     "混老頭",
    "二盃口",   "ジュンチャン", "三槓子",   "小三元",   "三暗刻",   "三連刻",     "対々和",
    "七対子",   "一気通貫",     "三色同刻", "三色同順", "チャンタ", "ダブル立直", "ハイテイ",
    "嶺上開花", "タンヤオ",     "平和",     "一盃口",   "立直",     "一発",       "自摸",
    "ダブ東",   "ダブ南",       "ダブ西",   "ダブ北",   "東",       "南",         "西",
    "北",       "白",           "発",       "中",       "ドラドラ", "ドラ３",     "ドラ４",
    "ドラ５",   "ドラ６",       "ドラ７",   "ドラ８",   "ドラ爆",   "ドラ",       "役牌",
};

namespace {

constexpr const char* kOther = "その他";
constexpr const char* kChanta = "チャンタ";
constexpr const char* kDoubleWind[4] = {"ダブ東", "ダブ南", "ダブ西", "ダブ北"};
constexpr const char* kWind[4] = {"東", "南", "西", "北"};

// The yaku of the arrangement being scored. yaku_han leaves out dora while total_han includes it,
// because dora adds value but cannot make a hand win by itself.
struct live_slots {
  mah_yaku_slot slots[MAH_YAKU_SLOTS];
  int32_t yaku_han;
  int32_t total_han;
  int chanta_slot;  // where "チャンタ" went, -1 none
  int32_t chanta_han;
};

mah_eval_context g_context;
live_slots g_live;
// Needed because g_live is overwritten by the next arrangement before mah_points knows which one
// pays best. Row i belongs to entry i of mah_arrangements().
mah_yaku_slot g_kept[MAH_MAX_ARRANGEMENTS + 1][MAH_YAKU_SLOTS];  // per arrangement

void clear_live() {
  std::memset(&g_live, 0, sizeof g_live);
  // Slot 0 is a valid place for チャンタ, so the zero left by memset cannot mean "none".
  g_live.chanta_slot = -1;
}

// The facts about the 14 slots every detector asks.
struct hand_facts {
  int kind[MAH_HAND_SLOTS];
  int32_t flag[MAH_HAND_SLOTS];
  int32_t tile[MAH_HAND_SLOTS];
  int win;  // kind of slot 13

  template <class Pred>
  int count(Pred pred) const {
    int n = 0;
    for (int i = 0; i < MAH_HAND_SLOTS; ++i)
      if (pred(kind[i])) ++n;
    return n;
  }
  template <class Pred>
  bool all(Pred pred) const {
    return count(pred) == MAH_HAND_SLOTS;
  }
  // Counts slots, not quads: a quad takes three of the 14 slots, so 9 means three quads and 12
  // means four.
  int quad_slots() const {
    int n = 0;
    for (int i = 0; i < MAH_HAND_SLOTS; ++i)
      if (mah_is_quad_flag(flag[i])) ++n;
    return n;
  }
  // Suits used (bit 0 characters, 1 circles, 2 bamboo) and whether an honour is present;
  // a slot that holds no real tile sets bit 3 so that no one-suit test passes.
  void suits(int* mask, bool* honour) const {
    *mask = 0;
    *honour = false;
    for (int k : kind) {
      if (mah_is_suited(k))
        *mask |= 1 << (k / 10);
      else if (mah_is_honour(k))
        *honour = true;
      else
        *mask |= 8;
    }
  }
  // True at the first slot of a quad's three. Callers count that slot twice to make up for the
  // fourth tile, which has no slot of its own.
  bool quad_at(int slot) const { return slot % 3 == 0 && mah_is_quad_flag(flag[slot]); }
};

// A hand of honours alone has mask 0 and fails too, as does one with bit 3 set.
bool one_suit(int mask) { return mask == 1 || mask == 2 || mask == 4; }

bool triplet(const mah_arrangement& a, int kind) { return mah_count_triplets(a, kind, true) > 0; }
bool run(const mah_arrangement& a, int kind) { return mah_count_runs(a, kind, true) > 0; }

// With con_en 0 the optional rules asked about here count as on, whatever their own setting;
// otherwise the setting decides.
bool rule_on(int32_t rule) {
  const mah_table_state& t = mah_table();
  return t.con_en == 0 || rule != 0;
}

// At most one of the three applies. Seat wind 0 is the dealer, who gets nothing here for a
// first-turn win on a discard.
void first_turn_limits(const mah_eval_context& c) {
  if (!c.first_turn) return;
  if (c.self_draw && c.seat_wind == 0) mah_add_yaku("天和", 100, true);
  if (c.self_draw && c.seat_wind != 0) mah_add_yaku("地和", 100, true);
  if (!c.self_draw && c.seat_wind != 0) mah_add_yaku("人和", 100, true);
}

void riichi_yaku(const mah_eval_context& c) {
  if (c.riichi == 1) mah_add_yaku("立直", 1, true);
  if (c.riichi == 2) mah_add_yaku("ダブル立直", 2, true);
  if (c.riichi != 0 && c.ippatsu) mah_add_yaku("一発", 1, true);
}

void tanyao(const hand_facts& h, bool closed) {
  if (!h.all(mah_is_simple)) return;
  if (!closed && !rule_on(mah_table().kuitan)) return;
  mah_add_yaku("タンヤオ", 1, true);
}

// The dora is the tile after the indicator, wrapping inside its own group: 19 gives 11, north (34)
// gives east (31), and 37 gives 35. An indicator that is no tile gives -1 and is skipped by
// dora().
int dora_kind(int32_t indicator) {
  int k = mah_kind_of(indicator);
  if (k < 0) return -1;
  if (mah_is_suited(k)) return k % 10 == 9 ? k - 8 : k + 1;
  if (mah_is_wind(k)) return k == 34 ? 31 : k + 1;
  return k == 37 ? 35 : k + 1;
}

void dora(const mah_eval_context& c, const hand_facts& h) {
  int count = 0;
  for (int d = 0; d < MAH_DORA_LIST && c.dora[d] != MAH_END; ++d) {
    int k = dora_kind(c.dora[d]);
    if (k < 0) continue;
    // A quad of the dora kind counts 2 + 1 + 1 = 4. Two equal indicators count the same tiles
    // twice, since each goes through this loop.
    for (int i = 0; i < MAH_HAND_SLOTS; ++i)
      if (h.kind[i] == k) count += h.quad_at(i) ? 2 : 1;
  }
  const mah_table_state& t = mah_table();
  // Unlike rule_on, con_en 0 does not switch red fives on: then they count only in tes_mode 2. A
  // red five that is also an indicated dora counts for both.
  if (t.tes_mode == 2 || (t.akau != 0 && t.con_en != 0))
    for (int32_t tile : h.tile)
      if (tile == MAH_RED_FIVE_A || tile == MAH_RED_FIVE_B) ++count;
  // Passed as not counting as yaku, so a hand with nothing but dora still ends with yaku_han 0 and
  // is rejected by mah_score_arrangements.
  if (count == 1)
    mah_add_yaku("ドラ", 1, false);
  else if (count == 2)
    mah_add_yaku("ドラドラ", 2, false);
  else if (count == 3)
    mah_add_yaku("ドラ３", 3, false);
  else if (count == 4)
    mah_add_yaku("ドラ４", 4, false);
  else if (count >= 5)
    mah_add_yaku("ドラ爆", std::min(count, 13), false);
}

// Works in two stages: limit hands first, worth 100 or 200 han each so that they add up, then
// ordinary yaku and dora only if no limit was found. May also change a.fu for 平和.
void standard_form(mah_eval_context& c, const hand_facts& h, mah_arrangement& a) {
  const int w = h.win;
  const bool closed = mah_arrangement_is_closed(a);
  bool all_triplets = true, all_concealed_triplets = true;
  int lowest = 99, concealed_triplets = 0, runs = 0;
  for (int g = 0; g < 4; ++g) {
    // A run rules out both triplet hands. Of the other groups, those with a mark of 0 or less
    // count as concealed.
    if (a.group_type[g] == MAH_GROUP_RUN) {
      all_triplets = all_concealed_triplets = false;
      ++runs;
    } else if (a.group_mark[g] <= 0) {
      ++concealed_triplets;
    } else {
      all_concealed_triplets = false;
    }
    lowest = std::min(lowest, a.group_kind[g]);
  }

  // Limit stage.
  first_turn_limits(c);
  if (h.all(mah_is_honour)) mah_add_yaku("字一色", 100, true);
  if (triplet(a, 35) && triplet(a, 36) && triplet(a, 37)) mah_add_yaku("大三元", 100, true);
  // Finishing on the pair doubles the limit, since all four triplets were already complete before
  // the winning tile.
  if (all_concealed_triplets) {
    if (a.pair == w)
      mah_add_yaku("四暗刻単騎", 200, true);
    else
      mah_add_yaku("四暗刻", 100, true);
  }
  // Four triplets in sequence must begin at the lowest group. The bound of 27 keeps lowest + 3
  // inside the last suit, and the unused numbers 10 and 20 stop a sequence from crossing suits.
  if (all_triplets && lowest < 27 && triplet(a, lowest + 1) && triplet(a, lowest + 2) &&
      triplet(a, lowest + 3))
    mah_add_yaku("四連刻", 100, true);
  if (h.quad_slots() == 12) mah_add_yaku("四槓子", 100, true);
  // Quads take three slots like triplets, so 12 wind slots are four wind groups and 11 are three
  // groups plus the pair.
  int winds = h.count(mah_is_wind);
  if (winds == 12) mah_add_yaku("大四喜", 200, true);
  if (winds == 11) mah_add_yaku("小四喜", 100, true);
  if (h.all(mah_is_terminal)) mah_add_yaku("清老頭", 100, true);
  if (h.all([](int k) { return k == 22 || k == 23 || k == 24 || k == 26 || k == 28 || k == 36; }))
    mah_add_yaku("緑一色", 100, true);
  // Circles 2 to 8, two of each: pair 22, then 345 and 678 twice.
  if (a.pair == 12 && mah_count_runs(a, 13, false) == 2 && mah_count_runs(a, 16, false) == 2)
    mah_add_yaku("大車輪", 100, true);
  int mask;
  bool honour;
  h.suits(&mask, &honour);
  // The one-suit test lets the tiles be counted by last digit alone. Three 1s, three 9s and one
  // each of 2 to 8 make 13 tiles; the fourteenth may be any number of the suit.
  if (closed && one_suit(mask) && !honour) {
    int by_number[10] = {};
    for (int k : h.kind) ++by_number[k % 10];
    bool nine_gates = by_number[1] >= 3 && by_number[9] >= 3;
    for (int n = 2; n <= 8; ++n) nine_gates = nine_gates && by_number[n] >= 1;
    if (nine_gates) mah_add_yaku("九連宝燈", 100, true);
  }
  if (h.all([](int k) { return k >= 1 && k <= 9; })) {
    int sum = 0;
    // Adds up the face numbers with a quad's fourth tile included: a quad of 9s gives 18 + 9 + 9 =
    // 36.
    for (int i = 0; i < MAH_HAND_SLOTS; ++i) sum += h.kind[i] + (h.quad_at(i) ? h.kind[i] : 0);
    if (sum >= 100) mah_add_yaku("百万石", 100, true);
  }
  // So far only limit hands can have been added, so any han here means that ordinary yaku and dora
  // must not be added on top.
  if (g_live.yaku_han != 0) return;

  // Ordinary stage.
  riichi_yaku(c);
  // 平和 needs four runs, a pair without fu and a two-sided wait. The winning tile must start a run
  // other than 7-8-9 or end one other than 1-2-3. With w = 14, a run from 14 qualifies (the wait
  // was 14 or 17); with w = 17, a run from 17 does not.
  if (closed && a.pair_fu == 0 && runs == 4 && w >= 1 && w <= 29 &&
      ((mah_count_runs(a, w, false) > 0 && w % 10 != 7) ||
       (mah_count_runs(a, w - 2, false) > 0 && w % 10 != 3))) {
    if (!c.self_draw) {
      mah_add_yaku("平和", 1, true);
      a.fu = 30;
    } else if (rule_on(mah_table().tumopin)) {
      mah_add_yaku("平和", 1, true);
      a.fu = 20;
    }
  }
  // Eight dragon slots are two triplets and the pair; three triplets would have left at the limit
  // stage.
  if (h.count(mah_is_dragon) == 8) mah_add_yaku("小三元", 2, true);
  if (one_suit(mask) && !honour) mah_add_yaku("清一色", closed ? 6 : 5, true);
  if (one_suit(mask) && honour) mah_add_yaku("混一色", closed ? 3 : 2, true);
  if (h.quad_slots() == 9) mah_add_yaku("三槓子", 2, true);
  for (int n = 1; n <= 9; ++n)
    if (triplet(a, n) && triplet(a, 10 + n) && triplet(a, 20 + n)) {
      mah_add_yaku("三色同刻", 2, true);
      break;
    }
  for (int n = 1; n <= 7; ++n)
    if (run(a, n) && run(a, 10 + n) && run(a, 20 + n)) {
      mah_add_yaku("三色同順", closed ? 2 : 1, true);
      break;
    }
  for (int k = 1; k < 30; ++k)
    if (triplet(a, k) && triplet(a, k + 1) && triplet(a, k + 2)) {
      mah_add_yaku("三連刻", 2, true);
      break;
    }
  if (concealed_triplets == 3) mah_add_yaku("三暗刻", 2, true);
  if (closed) {
    // Counts groups, not pairs of groups: one doubled run gives 2, and two different doubled runs
    // give 4.
    int twice = 0;
    for (int g = 0; g < 4; ++g)
      if (a.group_type[g] == MAH_GROUP_RUN && mah_count_runs(a, a.group_kind[g], true) == 2)
        ++twice;
    if (twice == 2) mah_add_yaku("一盃口", 1, true);
    if (twice == 4) mah_add_yaku("二盃口", 3, true);
  }
  if (all_triplets) mah_add_yaku("対々和", 2, true);
  for (int s = 0; s <= 20; s += 10)
    if (run(a, s + 1) && run(a, s + 4) && run(a, s + 7)) {
      mah_add_yaku("一気通貫", closed ? 2 : 1, true);
      break;
    }
  // Each group and the pair must hold a terminal or an honour; for a run that means starting at 1
  // or 7. Without honours the hand earns one han more.
  bool outside = mah_is_terminal_or_honour(a.pair);
  for (int g = 0; g < 4; ++g) {
    int k = a.group_kind[g];
    if (a.group_type[g] == MAH_GROUP_RUN)
      outside = outside && (k % 10 == 1 || k % 10 == 7);
    else
      outside = outside && mah_is_terminal_or_honour(k);
  }
  if (outside) {
    if (honour)
      mah_add_yaku(kChanta, closed ? 2 : 1, true);
    else
      mah_add_yaku("ジュンチャン", closed ? 3 : 2, true);
  }
  // 混老頭 replaces チャンタ. A hand of terminals alone has already left as 清老頭, so an honour is present
  // and チャンタ is the name to look for. Emptying its slot lets the next mah_add_yaku fill it again,
  // leaving no gap to cut the list short.
  if (h.all(mah_is_terminal_or_honour)) {
    if (g_live.chanta_slot >= 0) {
      mah_yaku_slot& slot = g_live.slots[g_live.chanta_slot];
      if (std::strcmp(slot.name, kChanta) == 0) slot.name[0] = '\0';
      slot.han -= g_live.chanta_han;  // merged into "その他": only its han comes off
      if (slot.name[0] == '\0') slot.han = 0;
      g_live.total_han -= g_live.chanta_han;
      g_live.yaku_han -= g_live.chanta_han;
    }
    mah_add_yaku("混老頭", 2, true);
  }
  tanyao(h, closed);
  if (c.last_tile) mah_add_yaku("ハイテイ", 1, true);
  if (c.self_draw && c.after_kan) mah_add_yaku("嶺上開花", 1, true);
  if (c.self_draw && closed) mah_add_yaku("自摸", 1, true);

  int s = c.seat_wind, r = c.round_wind;
  if (s >= 0 && s <= 3 && r >= 0 && r <= 3) {
    if (s == r) {
      if (triplet(a, 31 + s)) mah_add_yaku(kDoubleWind[s], 2, true);
    } else {
      // The lower wind is reported first, so the list reads east before south whichever of them is
      // the seat wind.
      int lo = std::min(s, r), hi = std::max(s, r);
      if (triplet(a, 31 + lo)) mah_add_yaku(kWind[lo], 1, true);
      if (triplet(a, 31 + hi)) mah_add_yaku(kWind[hi], 1, true);
    }
  }
  if (triplet(a, 35)) mah_add_yaku("白", 1, true);
  if (triplet(a, 36)) mah_add_yaku("発", 1, true);
  if (triplet(a, 37)) mah_add_yaku("中", 1, true);
  dora(c, h);
}

// Seven pairs are concealed by nature, so the closed han values apply and タンヤオ does not depend on
// the open-hand rule. 字一色 stands alone, without dora.
void seven_pairs_form(const mah_eval_context& c, const hand_facts& h) {
  if (h.all(mah_is_honour)) {
    mah_add_yaku("字一色", 100, true);
    return;
  }
  riichi_yaku(c);
  int mask;
  bool honour;
  h.suits(&mask, &honour);
  if (one_suit(mask) && !honour) mah_add_yaku("清一色", 6, true);
  if (one_suit(mask) && honour) mah_add_yaku("混一色", 3, true);
  if (h.all(mah_is_terminal_or_honour)) mah_add_yaku("混老頭", 2, true);
  mah_add_yaku("七対子", 2, true);
  if (c.last_tile) mah_add_yaku("ハイテイ", 1, true);
  tanyao(h, true);
  if (c.self_draw) mah_add_yaku("自摸", 1, true);
  dora(c, h);
}

void thirteen_orphans_form(const mah_eval_context& c) {
  first_turn_limits(c);
  mah_add_yaku("国士無双", 100, true);
}

// Rounds up, as in 3840 points to 39.
int32_t ceil_hundreds(int64_t value) { return static_cast<int32_t>((value + 99) / 100); }

}  // namespace

mah_eval_context& mah_context() { return g_context; }

int mah_yaku_index(const char* name) {
  for (int i = 0; i < MAH_YAKU_NAMES; ++i)
    if (std::strcmp(mah_yaku_names[i], name) == 0) return i;
  return -1;
}

// Takes the first empty slot. When all are full, the last slot is renamed "その他" and collects the
// han: a 1 han yaku there plus a new one of 2 shows as 3. The totals stay exact either way.
void mah_add_yaku(const char* name, int32_t han, bool counts_as_yaku) {
  int slot = -1;
  for (int i = 0; i < MAH_YAKU_SLOTS; ++i)
    if (g_live.slots[i].name[0] == '\0') {
      slot = i;
      break;
    }
  if (slot >= 0) {
    std::snprintf(g_live.slots[slot].name, sizeof g_live.slots[slot].name, "%s", name);
    g_live.slots[slot].han = han;
  } else {
    slot = MAH_YAKU_SLOTS - 1;
    std::snprintf(g_live.slots[slot].name, sizeof g_live.slots[slot].name, "%s", kOther);
    g_live.slots[slot].han += han;
  }
  if (std::strcmp(name, kChanta) == 0) {
    g_live.chanta_slot = slot;
    g_live.chanta_han = han;
  }
  g_live.total_han += han;
  if (counts_as_yaku) g_live.yaku_han += han;
}

// Returns 0 for an invalid hand or one without a winning form, before any of the context's result
// fields are touched.
int mah_score_arrangements(mah_eval_context& c) {
  if (!c.hand.valid()) return 0;
  if (mah_hand_form(&c.hand) == MAH_FORM_NONE) return 0;
  int count = mah_arrangement_fu(c.hand, c.self_draw != 0, c.seat_wind, c.round_wind);
  c.waits = mah_wait_list();

  hand_facts h;
  for (int i = 0; i < MAH_HAND_SLOTS; ++i) {
    h.tile[i] = c.hand.tiles[i];
    h.kind[i] = mah_kind_of(c.hand.tiles[i]);
    h.flag[i] = c.hand.flags[i];
  }
  h.win = h.kind[MAH_HAND_SLOTS - 1];

  mah_arrangement* list = mah_arrangements();
  for (int i = 0; i < count; ++i) {
    mah_arrangement& a = list[i];
    clear_live();
    if (a.form == MAH_ARRANGEMENT_STANDARD)
      standard_form(c, h, a);
    else if (a.form == MAH_ARRANGEMENT_SEVEN_PAIRS)
      seven_pairs_form(c, h);
    else
      thirteen_orphans_form(c);
    a.han = g_live.total_han;
    // No yaku means no win, marked by fu -1 so that mah_points skips the arrangement. A single
    // yaku han at 20 fu is raised to 30; self-drawn 平和 keeps its 20 because 自摸 comes with it,
    // making 2 han.
    if (g_live.yaku_han == 0)
      a.fu = -1;
    else if (g_live.yaku_han == 1 && a.fu == 20)
      a.fu = 30;
    std::memcpy(g_kept[i], g_live.slots, sizeof g_live.slots);
  }
  return mah_points(c);
}

// Reads the fu and han left in the arrangement list, and the yaku in g_kept, so both must come
// from the same scoring pass.
int mah_points(mah_eval_context& c) {
  c.fu = c.han = c.total = c.dealer_payment = c.non_dealer_payment = 0;
  mah_arrangement* list = mah_arrangements();
  bool chosen = false;
  for (int i = 0; i < MAH_MAX_ARRANGEMENTS && list[i].form != MAH_ARRANGEMENT_END; ++i) {
    mah_arrangement& a = list[i];
    // Rounds up to tens, 32 to 40, but leaves the 25 of seven pairs alone. Zero or less becomes 0
    // and the arrangement is passed over.
    if (a.fu != 25) a.fu = a.fu > 0 ? (a.fu + 9) / 10 * 10 : 0;
    if (a.fu <= 0) continue;
    int32_t h = a.han;
    bool dealer = c.seat_wind == 0;
    if (h < 6) {
      // The basic points double with each han and stop at 2000. A non-dealer with 30 fu and 3 han
      // has 30 << 5 = 960: the total is 39, with 20 from the dealer and 10 from each other player.
      int64_t base = h <= 0 ? 0 : std::min<int64_t>(int64_t{a.fu} << (h + 2), 2000);
      if (dealer) {
        a.total = ceil_hundreds(6 * base);
        a.dealer_payment = a.non_dealer_payment = ceil_hundreds(2 * base);
      } else {
        a.total = ceil_hundreds(4 * base);
        a.dealer_payment = ceil_hundreds(2 * base);
        a.non_dealer_payment = ceil_hundreds(base);
      }
    } else {
      // What the dealer pays or each player pays a dealer, in hundreds. One limit of 100 han lands
      // at 160, two at 320 and three or more at 480; 13 ordinary han also reach 160.
      int32_t v = h <= 7     ? 60
                  : h <= 10  ? 80
                  : h <= 12  ? 120
                  : h <= 199 ? 160
                  : h <= 299 ? 320
                             : 480;
      if (dealer) {
        a.total = 3 * v;
        a.dealer_payment = a.non_dealer_payment = v;
      } else {
        a.total = 2 * v;
        a.dealer_payment = v;
        a.non_dealer_payment = v / 2;
      }
    }
    // A later arrangement wins only if neither its total nor its han is lower, so a full tie goes
    // to the later one.
    if (!chosen || (a.total >= c.total && a.han >= c.han)) {
      chosen = true;
      c.fu = a.fu;
      c.han = a.han;
      c.total = a.total;
      c.dealer_payment = a.dealer_payment;
      c.non_dealer_payment = a.non_dealer_payment;
      std::memcpy(c.yaku, g_kept[i], sizeof c.yaku);
    }
  }
  return c.total;
}

int mah_evaluate_hand(int player) {
  if (!mah_player_valid(player)) {
    mah_script_error("mahjong: player %d is out of range", player);
    return 0;
  }
  const mah_table_state& t = mah_table();
  mah_eval_context& c = g_context;
  c.first_turn = t.o_is_tenho;
  c.after_kan = t.o_is_kan_cyokugo;
  c.round_wind = t.ba_kaze;
  c.self_draw = t.o_is_tumo;
  c.last_tile = t.o_is_haitei;
  if (player == MAH_HUMAN) {
    c.seat_wind = t.my_kaze;
    c.ippatsu = t.my_reach_cyokugo;
    c.riichi = t.my_is_reach;
  } else {
    c.seat_wind = t.com_kaze[player];
    c.ippatsu = t.com_reach_cyokugo[player];
    c.riichi = t.com_is_reach[player];
  }
  c.hand = mah_player_hand(player);

  // Indicators that count: the shown dora, then (in riichi) the ura-dora; each list is read
  // up to its -1 and never past its 12 entries.
  std::fill(std::begin(c.dora), std::end(c.dora), MAH_END);
  int n = 0;
  for (int i = 0; i < MAH_INDICATOR_SLOTS && t.dora[i] != MAH_END; ++i) c.dora[n++] = t.dora[i];
  bool first_only = t.con_en != 0 && t.kandora == 0;
  // Leaves just the first shown indicator. The ura-dora then start at index 1, and closing index 2
  // below keeps just one of those as well.
  if (first_only) {
    c.dora[1] = MAH_END;
    n = 1;
  }
  if (c.riichi != 0) {
    if (t.con_en == 0 || t.uradora != 0)
      for (int i = 0; i < MAH_INDICATOR_SLOTS && t.dora_ura[i] != MAH_END && n < MAH_DORA_LIST; ++i)
        c.dora[n++] = t.dora_ura[i];
    if (first_only) c.dora[2] = MAH_END;
  }
  return mah_score_arrangements(c);
}

// Recovers the single share from the total, then ranks it. A non-dealer's 80 and a dealer's 120
// both give 40, level 1, while 77 gives 38 and stays at 0.
int mah_limit_level(int32_t total, int32_t seat_wind) {
  int32_t v = seat_wind == 0 ? total / 3 : total / 2;
  if (v < 40) return 0;
  if (v < 60) return 1;
  if (v < 80) return 2;
  if (v < 120) return 3;
  if (v < 160) return 4;
  if (v < 320) return 5;
  if (v < 480) return 6;
  return 7;
}

void mah_yaku_result_fill() {
  mah_table_state& t = mah_table();
  const mah_eval_context& c = g_context;
  int i = 0;
  for (; i < MAH_YAKU_SLOTS && c.yaku[i].name[0] != '\0'; ++i) {
    int index = mah_yaku_index(c.yaku[i].name);
    t.yaku_no[i] = index < 0 ? 0 : index;
    t.yaku_han[i] = c.yaku[i].han;
  }
  // The end mark is written only when a slot is left over; a full list has none, so readers must
  // also stop at MAH_YAKU_SLOTS.
  if (i < MAH_YAKU_SLOTS) t.yaku_no[i] = t.yaku_han[i] = MAH_END;
  t.yaku_fu_total = c.fu;
  t.yaku_han_total = c.han;
  t.yaku_score = c.total;
  t.yaku_score_oya = c.dealer_payment;
  t.yaku_score_ko = c.non_dealer_payment;
  t.yaku_is_tumo = c.self_draw;
  t.yaku_is_reach = c.riichi;
  t.yaku_my_kaze = c.seat_wind;
  t.yaku_man_total = mah_limit_level(c.total, c.seat_wind);
}

void mahjong_detail::eval_reset() {
  shape_reset();
  g_context = mah_eval_context{};
  // A zeroed entry is not MAH_END, so dora() would read it as an indicator.
  std::fill(std::begin(g_context.dora), std::end(g_context.dora), MAH_END);
  clear_live();
  std::memset(g_kept, 0, sizeof g_kept);
}

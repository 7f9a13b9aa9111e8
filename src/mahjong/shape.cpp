/*
 * Reduces the concealed tiles to counts per kind and works out from them whether a hand is
 * complete, which kinds would complete it, and how it splits into a pair and four groups with
 * their fu. Each candidate pair is taken out in turn and the rest is split from the lowest kind
 * upward. Kept counts, waits and arrangements share one record, so a new search or decomposition
 * overwrites what earlier callers still point at. Fu is computed right after a decomposition,
 * because it changes the arrangements.
 */
#include "mahjong/shape.h"

#include <algorithm>
#include <cstring>

#include "mahjong/hooks.h"
#include "mahjong/reset_parts.h"
#include "mahjong/variables.h"

namespace {

constexpr int kOrphans[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

struct shape_scratch {
  int32_t counts[MAH_KINDS];
  int32_t candidates[8];
  int32_t waits[MAH_HAND_SLOTS];
  mah_arrangement arrangements[MAH_MAX_ARRANGEMENTS + 1];  // room for the end entry
  int arrangement_count;
};

// mah_wait_list and mah_arrangements hand out pointers into this record. mah_find_waits and
// mah_decompose count into local tables, so they do not disturb the counts kept for a null call of
// mah_hand_form.
shape_scratch g_shape;

struct group {
  int32_t kind, type;
};

// Tiles of kinds that do not exist come only from damaged script data; such a hand is never
// complete (a "run" 10-11-12 or a pair of kind 38 would otherwise pass).
bool only_real_kinds(const int32_t counts[MAH_KINDS]) {
  for (int k = 0; k < MAH_KINDS; ++k)
    if (!mah_kind_exists(k) && counts[k] != 0) return false;
  return true;
}

// Splits concealed counts (the pair already taken out) into runs and triplets the way the
// completeness test does: kinds 1-29 by their count, then honours in threes.
bool split_counts(int32_t c[MAH_KINDS], group* out, int* out_count, int capacity) {
  *out_count = 0;
  auto add = [&](int32_t kind, int32_t type) {
    if (*out_count < capacity) out[*out_count] = {kind, type};
    ++*out_count;
  };
  // Kinds 10, 20 and 30 hold no tiles, so a run begun on an 8 or 9 drives one of them below zero
  // and fails. That keeps runs from crossing suits.
  auto run = [&](int k) {
    --c[k];
    --c[k + 1];
    --c[k + 2];
    add(k, MAH_GROUP_RUN);
    return c[k] >= 0 && c[k + 1] >= 0 && c[k + 2] >= 0;
  };
  // Lower kinds are already used up, so whatever is left of kind k has to start a group here.
  // Counts 2, 2, 2 on kinds 4, 5, 6 give two runs from 4 and leave zeros.
  for (int k = 1; k <= 29; ++k) {
    switch (c[k]) {
      case 0:
        break;
      case 1:
        if (!run(k)) return false;
        break;
      case 2:
        if (!run(k) || !run(k)) return false;
        break;
      // Three equal tiles become a triplet rather than three runs. No completion is lost, since
      // counts 3, 3, 3 on kinds 1, 2, 3 split just as well into three triplets.
      case 3:
        c[k] = 0;
        add(k, MAH_GROUP_TRIPLET);
        break;
      case 4:
        c[k] = 1;
        add(k, MAH_GROUP_TRIPLET);
        if (!run(k)) return false;
        break;
      default:
        return false;
    }
  }
  for (int k = 31; k <= 37; ++k) {
    if (c[k] == 3) {
      c[k] = 0;
      add(k, MAH_GROUP_TRIPLET);
    } else if (c[k] != 0) {
      return false;
    }
  }
  return true;
}

bool is_thirteen_orphans(const int32_t counts[MAH_KINDS]) {
  int sum = 0;
  for (int k : kOrphans) {
    if (counts[k] < 1) return false;
    sum += counts[k];
  }
  return sum == 14;
}

// Must run once per fresh arrangement: it adds to pair_fu and may halve a group's fu in place. The
// result is unrounded. A closed hand won on a discarded 9, with a triplet of 9, a pair of 5 and
// three runs without that 9, gives 30 + 2 for the wait + 8 / 2 = 36.
int arrangement_fu(mah_arrangement& a, int w, bool self_draw, int seat_wind, int round_wind) {
  if (a.form == MAH_ARRANGEMENT_SEVEN_PAIRS) return 25;
  if (a.form == MAH_ARRANGEMENT_THIRTEEN_ORPHANS) return 30;
  int fu = 20;
  if (self_draw)
    fu = 22;
  else if (mah_arrangement_is_closed(a))
    fu = 30;

  int seat_kind = 31 + seat_wind, round_kind = 31 + round_wind;
  auto pair_bonus = [&] {
    fu += 2;
    a.pair_fu += 2;
  };
  if (a.pair == seat_kind) pair_bonus();
  if (round_wind != seat_wind && a.pair == round_kind) pair_bonus();
  if (mah_is_dragon(a.pair)) pair_bonus();

  // The wait earns 2 at most once. Only concealed groups can hold the winning tile.
  bool suited = w >= 1 && w < 31;
  bool wait_done = false;
  if (suited && w % 10 == 3 && mah_count_runs(a, w - 2, false) > 0) wait_done = true;
  if (!wait_done && suited && w % 10 == 7 && mah_count_runs(a, w, false) > 0) wait_done = true;
  if (!wait_done && w > 0) {
    if ((suited && mah_count_runs(a, w - 1, false) > 0) || a.pair == w)
      wait_done = true;
    else if (mah_count_triplets(a, w, false) > 0)
      wait_done = true;  // a dual-pair wait earns it too
  }
  if (wait_done) fu += 2;

  // This has to follow the wait test, because mah_count_triplets skips the mark set here and the
  // dual-pair wait would be missed. If the pair or a concealed run can hold the winning tile, the
  // discard is credited there and the triplet keeps its full fu.
  if (!self_draw && w > 0 && a.pair != w) {
    bool in_run = false;
    for (int g = 0; g < 4; ++g)
      if (a.group_type[g] == MAH_GROUP_RUN && a.group_mark[g] % 99 <= 0 && a.group_kind[g] <= w &&
          w <= a.group_kind[g] + 2)
        in_run = true;
    if (!in_run)
      for (int g = 0; g < 4; ++g)
        if (a.group_type[g] == MAH_GROUP_TRIPLET && a.group_kind[g] == w && a.group_mark[g] == 0) {
          a.group_mark[g] = MAH_MARK_RON_TRIPLET;
          a.group_fu[g] /= 2;
        }
  }
  for (int g = 0; g < 4; ++g) fu += a.group_fu[g];
  return fu;
}

}  // namespace

int mah_triplet_fu(int kind) {
  if (mah_is_simple(kind)) return 2;
  if (mah_is_terminal_or_honour(kind)) return 4;
  return 0;
}

void mah_count_kinds(const mah_hand& hand, int32_t counts[MAH_KINDS], int last_slot) {
  std::fill(counts, counts + MAH_KINDS, 0);
  if (!hand.valid()) return;
  last_slot = std::min(last_slot, MAH_HAND_SLOTS - 1);
  for (int i = 0; i <= last_slot; ++i) {
    if (hand.flags[i] != 0) continue;
    int32_t tile = hand.tiles[i];
    if (tile < 0 || tile >= 400) break;
    ++counts[tile / 10];
  }
}

// Kind 0 is left out because 0 ends the list. Four equal tiles yield one candidate, so they do not
// pass as two pairs.
int mah_pair_candidates(const int32_t counts[MAH_KINDS], int32_t candidates[8]) {
  int n = 0;
  for (int k = 1; k < MAH_KINDS && n < 7; ++k)
    if (counts[k] >= 2) candidates[n++] = k;
  for (int i = n; i < 8; ++i) candidates[i] = 0;
  return n;
}

// Seven different pairs are reported as such even when they would also split into runs. The number
// of groups is not checked, so the concealed rest of a hand with melds passes: a pair and one run
// give MAH_FORM_STANDARD.
int mah_form_of_counts(const int32_t counts[MAH_KINDS], const int32_t candidates[8]) {
  if (!only_real_kinds(counts)) return MAH_FORM_NONE;
  if (is_thirteen_orphans(counts)) return MAH_FORM_THIRTEEN_ORPHANS;
  int n = 0;
  while (n < 7 && candidates[n] != 0) ++n;
  if (n == 7) return MAH_FORM_SEVEN_PAIRS;
  for (int i = 0; i < n; ++i) {
    int32_t c[MAH_KINDS];
    std::memcpy(c, counts, sizeof c);
    c[candidates[i]] -= 2;
    group groups[8];
    int count = 0;
    if (split_counts(c, groups, &count, 8)) return MAH_FORM_STANDARD;
  }
  return MAH_FORM_NONE;
}

int mah_hand_form(const mah_hand* hand) {
  if (hand) {
    mah_count_kinds(*hand, g_shape.counts);
    mah_pair_candidates(g_shape.counts, g_shape.candidates);
  }
  return mah_form_of_counts(g_shape.counts, g_shape.candidates);
}

int mah_find_waits(const mah_hand& hand) {
  int32_t counts[MAH_KINDS];
  mah_count_kinds(hand, counts, MAH_HAND_SLOTS - 2);  // slot 13 is set aside
  int n = 0;
  for (int k = 0; k < MAH_KINDS; ++k) {
    if (!mah_kind_exists(k) || counts[k] == 4) continue;
    ++counts[k];
    int32_t candidates[8];
    mah_pair_candidates(counts, candidates);
    // The list has room for 13 waits and the end mark; thirteen different orphans wait on all 13
    // kinds and fill it exactly.
    if (mah_form_of_counts(counts, candidates) != MAH_FORM_NONE && n < MAH_HAND_SLOTS - 1)
      g_shape.waits[n++] = k;
    --counts[k];
  }
  g_shape.waits[n] = MAH_END;
  for (int i = n + 1; i < MAH_HAND_SLOTS; ++i) g_shape.waits[i] = 0;
  return n;
}

const int32_t* mah_wait_list() { return g_shape.waits; }

// Replaces the shared wait list with this player's. Tiles are compared by kind, so a discarded
// copy other than the one waited for counts too.
int mah_is_furiten(int player) {
  if (!mah_player_valid(player)) {
    mah_script_error("mahjong: player %d is out of range", player);
    return 0;
  }
  mah_find_waits(mah_player_hand(player));
  for (int32_t tile : mah_player_discards(player)) {
    if (tile == MAH_END) break;
    int kind = mah_kind_of(tile);
    if (kind < 0) continue;
    for (int i = 0; i < MAH_HAND_SLOTS && g_shape.waits[i] != MAH_END; ++i)
      if (g_shape.waits[i] == kind) return 1;
  }
  return 0;
}

int mah_decompose(const mah_hand& hand) {
  int32_t counts[MAH_KINDS];
  int32_t candidates[8];
  mah_count_kinds(hand, counts);
  int pairs = mah_pair_candidates(counts, candidates);
  int count = 0;
  std::memset(g_shape.arrangements, 0, sizeof g_shape.arrangements);

  if (!only_real_kinds(counts)) pairs = 0;
  for (int p = 0; p < pairs && hand.valid(); ++p) {
    mah_arrangement& a = g_shape.arrangements[count];
    a = mah_arrangement{};
    a.form = MAH_ARRANGEMENT_STANDARD;
    a.pair = candidates[p];
    int groups = 0;
    int meld_number = 0;
    bool ok = true;
    for (int slot = 0; slot < MAH_HAND_SLOTS && ok; slot += 3) {
      int32_t flag = hand.flags[slot];
      if (flag != MAH_FLAG_CHI_1 && flag != MAH_FLAG_PON && !mah_is_quad_flag(flag)) continue;
      int kind = mah_kind_of(hand.tiles[slot]);
      if (kind < 0 || groups == 4 || (flag == MAH_FLAG_CHI_1 && (kind % 10 > 7 || kind > 29))) {
        ok = false;  // a meld the scripts could not have made
        break;
      }
      ++meld_number;
      a.group_kind[groups] = kind;
      // A concealed quad uses up a number as well: followed by a pon, the marks are -2 and 2.
      a.group_mark[groups] = flag == MAH_FLAG_CONCEALED_KAN ? MAH_MARK_CONCEALED_KAN : meld_number;
      if (flag == MAH_FLAG_CHI_1) {
        a.group_type[groups] = MAH_GROUP_RUN;
      } else {
        a.group_type[groups] = MAH_GROUP_TRIPLET;
        int fu = mah_triplet_fu(kind);
        a.group_fu[groups] = flag == MAH_FLAG_PON        ? fu
                             : flag == MAH_FLAG_OPEN_KAN ? fu * 4
                                                         : fu * 8;
      }
      ++groups;
    }
    if (!ok) continue;
    int32_t c[MAH_KINDS];
    std::memcpy(c, counts, sizeof c);
    c[a.pair] -= 2;
    group concealed[8];
    int n = 0;
    // split_counts knows nothing of the melds, so the total of four is checked here, before the
    // groups go into arrays of four.
    if (!split_counts(c, concealed, &n, 8) || groups + n != 4) continue;
    for (int i = 0; i < n; ++i, ++groups) {
      a.group_kind[groups] = concealed[i].kind;
      a.group_type[groups] = concealed[i].type;
      a.group_mark[groups] = MAH_MARK_CONCEALED;
      a.group_fu[groups] =
          concealed[i].type == MAH_GROUP_TRIPLET ? mah_triplet_fu(concealed[i].kind) * 2 : 0;
    }
    // A fourth success lands in the end entry and is dropped.
    if (count < MAH_MAX_ARRANGEMENTS) ++count;
  }
  if (count == 0 && is_thirteen_orphans(counts) && only_real_kinds(counts)) {
    g_shape.arrangements[count] = mah_arrangement{};
    g_shape.arrangements[count++].form = MAH_ARRANGEMENT_THIRTEEN_ORPHANS;
  }
  // Seven pairs join the standard readings if an entry is free. Pairs of 1, 2, 3, 5, 7, 8 and 9
  // split once, around the 5, and are then added as seven pairs, which makes two arrangements.
  if (count < MAH_MAX_ARRANGEMENTS && pairs == 7) {
    g_shape.arrangements[count] = mah_arrangement{};
    g_shape.arrangements[count++].form = MAH_ARRANGEMENT_SEVEN_PAIRS;
  }
  g_shape.arrangements[count] = mah_arrangement{};
  g_shape.arrangements[count].form = MAH_ARRANGEMENT_END;
  g_shape.arrangement_count = count;
  return count;
}

int mah_arrangement_fu(const mah_hand& hand, bool self_draw, int seat_wind, int round_wind) {
  int count = mah_decompose(hand);
  int w = hand.valid() ? mah_kind_of(hand.tiles[MAH_HAND_SLOTS - 1]) : -1;
  for (int i = 0; i < count; ++i) {
    mah_arrangement& a = g_shape.arrangements[i];
    a.fu = arrangement_fu(a, w, self_draw, seat_wind, round_wind);
  }
  return count;
}

mah_arrangement* mah_arrangements() { return g_shape.arrangements; }
int mah_arrangement_count() { return g_shape.arrangement_count; }

int mah_count_runs(const mah_arrangement& a, int kind, bool any) {
  int n = 0;
  for (int g = 0; g < 4; ++g)
    if (a.group_type[g] == MAH_GROUP_RUN && a.group_kind[g] == kind &&
        (any || a.group_mark[g] % 99 <= 0))
      ++n;
  return n;
}

// There is no modulo here, unlike for runs: a triplet completed on a discard has mark 99 and must
// not count as concealed, although mah_arrangement_is_closed sees 99 % 99 = 0 and keeps the hand
// closed.
int mah_count_triplets(const mah_arrangement& a, int kind, bool any) {
  int n = 0;
  for (int g = 0; g < 4; ++g)
    if (a.group_type[g] == MAH_GROUP_TRIPLET && a.group_kind[g] == kind &&
        (any || a.group_mark[g] <= 0))
      ++n;
  return n;
}

bool mah_arrangement_is_closed(const mah_arrangement& a) {
  for (int g = 0; g < 4; ++g)
    if (a.group_mark[g] % 99 > 0) return false;
  return true;
}

void mahjong_detail::shape_reset() { std::memset(&g_shape, 0, sizeof g_shape); }

// Hand shape: kind counts, the completeness test, waits, furiten, the split into
// arrangements of a pair and four groups, and the fu of each arrangement.
#pragma once

#include <cstdint>

#include "mahjong/tiles.h"

enum : int32_t {
  MAH_FORM_NONE = 0,  // results of mah_hand_form
  MAH_FORM_STANDARD = 1,
  MAH_FORM_SEVEN_PAIRS = 2,
  MAH_FORM_THIRTEEN_ORPHANS = 3,
};

enum : int32_t {
  MAH_ARRANGEMENT_END = -1,  // arrangement forms
  MAH_ARRANGEMENT_STANDARD = 0,
  MAH_ARRANGEMENT_SEVEN_PAIRS = 1,
  MAH_ARRANGEMENT_THIRTEEN_ORPHANS = 2,
};

enum : int32_t {
  MAH_GROUP_TRIPLET = 0,  // group types (quads included)
  MAH_GROUP_RUN = 1,
};

enum : int32_t {
  MAH_MARK_CONCEALED = 0,  // group marks; 1-4 number the open melds
  MAH_MARK_CONCEALED_KAN = -2,
  MAH_MARK_RON_TRIPLET = 99,  // a concealed triplet completed by another player's discard
};

constexpr int MAH_MAX_ARRANGEMENTS = 3;

// 24 ints, in this order.
struct mah_arrangement {
  int32_t form;
  int32_t pair;
  int32_t pair_fu;
  int32_t group_kind[4];
  int32_t group_type[4];
  int32_t group_mark[4];
  int32_t group_fu[4];
  int32_t fu;
  int32_t han;
  int32_t total;
  int32_t dealer_payment;
  int32_t non_dealer_payment;
};
static_assert(sizeof(mah_arrangement) == 24 * sizeof(int32_t));

// Counts of the concealed tiles (flag 0) of slots 0..last_slot; counting stops at the first
// concealed slot whose tile is below 0 or 400 and above.
void mah_count_kinds(const mah_hand& hand, int32_t counts[MAH_KINDS],
                     int last_slot = MAH_HAND_SLOTS - 1);
// Up to 7 kinds (1-39, ascending) with a count of 2 or more, then 0. Returns how many.
int mah_pair_candidates(const int32_t counts[MAH_KINDS], int32_t candidates[8]);
// The completeness test on prepared counts and candidates: MAH_FORM_*.
int mah_form_of_counts(const int32_t counts[MAH_KINDS], const int32_t candidates[8]);

// Builds the counts and candidates of the hand (kept for the next call), then tests them.
// A null hand reuses what the last call built.
int mah_hand_form(const mah_hand* hand);

// The wait search on slots 0-12 (slot 13 set aside). Returns the number of waiting kinds.
int mah_find_waits(const mah_hand& hand);
// 14 ints: the waits of the last search, ascending, then -1, the rest 0.
const int32_t* mah_wait_list();

// 1 when some discard of the player (up to the first -1) has a waiting kind. A player index
// out of range is reported and gives 0.
int mah_is_furiten(int player);

// Splits the 14-slot hand into at most 3 arrangements; returns how many.
int mah_decompose(const mah_hand& hand);
// mah_decompose, then the fu of every arrangement (slot 13 is the winning tile).
int mah_arrangement_fu(const mah_hand& hand, bool self_draw, int seat_wind, int round_wind);
// The arrangements of the last decomposition; the entry after the last has form -1.
mah_arrangement* mah_arrangements();
int mah_arrangement_count();

// Runs starting at the kind; only concealed ones (mark modulo 99 at 0 or less) unless any.
int mah_count_runs(const mah_arrangement& arrangement, int kind, bool any);
// Triplets and quads of the kind; only those with mark 0 or less unless any.
int mah_count_triplets(const mah_arrangement& arrangement, int kind, bool any);
// No group with a mark modulo 99 above 0 (a triplet completed on a discard stays closed).
bool mah_arrangement_is_closed(const mah_arrangement& arrangement);

// Fu of a triplet of the kind when open: 2 for simples, 4 for terminals and honours.
int mah_triplet_fu(int kind);

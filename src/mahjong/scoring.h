// Yaku, han, dora and points of one player's hand as if it were declared a win now.
// The evaluation keeps its working data in process-wide scratch records; it is not reentrant.
#pragma once

#include <cstdint>

#include "mahjong/shape.h"
#include "mahjong/tiles.h"

constexpr int MAH_YAKU_SLOTS = 8;
constexpr int MAH_YAKU_NAMES = 63;
constexpr int MAH_DORA_LIST = 24;

struct mah_yaku_slot {
  char name[64];  // Shift-JIS; empty ends the list
  int32_t han;
};

struct mah_eval_context {
  mah_yaku_slot yaku[MAH_YAKU_SLOTS];
  int32_t fu;              // of the chosen arrangement, rounded
  int32_t han;             // dora included
  int32_t total;           // discard-win value in hundreds
  int32_t dealer_payment;  // self-draw payment of the dealer (each player's for a dealer winner)
  int32_t non_dealer_payment;  // self-draw payment of each other non-dealer
  int32_t self_draw;
  int32_t riichi;
  int32_t seat_wind;
  int32_t round_wind;
  int32_t after_kan;
  int32_t ippatsu;
  int32_t first_turn;
  int32_t last_tile;
  int32_t dora[MAH_DORA_LIST];  // indicator tiles that count for this player, -1 after the last
  mah_hand hand;
  const int32_t* waits;
};

// The process-wide context.
mah_eval_context& mah_context();

// The exported yaku indexes: 0 "その他" ... 62 "役牌".
extern const char* const mah_yaku_names[MAH_YAKU_NAMES];
// Index of a name in the table, or -1.
int mah_yaku_index(const char* name);

// Fills the context from the player's native variables and scores the hand. Returns the
// value in hundreds, 0 when it does not win. A player out of range is reported and gives 0.
int mah_evaluate_hand(int player);
// The evaluation proper on a filled context; reads the rule switches from the native copies.
int mah_score_arrangements(mah_eval_context& context);
// Puts a yaku into the live slots; past the eighth they merge into "その他".
void mah_add_yaku(const char* name, int32_t han, bool counts_as_yaku);
// Rounds fu, computes every arrangement's points and chooses one into the context.
int mah_points(mah_eval_context& context);

// The limit level 0-7 of a value for a dealer (seat wind 0) or a non-dealer.
int mah_limit_level(int32_t total, int32_t seat_wind);
// The result record: variables 67-77 of the native copies from the last evaluation.
void mah_yaku_result_fill();

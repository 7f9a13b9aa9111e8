// Tile codes, kinds, players and the hand layout shared by every mahjong file.
// A tile is kind x 10 + copy; 600 marks an empty slot and -1 ends a list.
#pragma once

#include <cstdint>

constexpr int32_t MAH_EMPTY_SLOT = 600;
constexpr int32_t MAH_END = -1;
constexpr int MAH_KINDS = 40;  // per-kind tables cover kinds 0..39
constexpr int MAH_HAND_SLOTS = 14;
constexpr int MAH_DISCARD_SLOTS = 40;
constexpr int MAH_INDICATOR_SLOTS = 12;
constexpr int MAH_OPPONENTS = 3;
constexpr int MAH_HUMAN = 3;
constexpr int32_t MAH_RED_FIVE_A = 150;  // copies 0 and 1 of the 5 of circles
constexpr int32_t MAH_RED_FIVE_B = 151;

// Meld flags of a hand slot.
enum : int32_t {
  MAH_FLAG_CONCEALED = 0,
  MAH_FLAG_CHI_1 = 1,
  MAH_FLAG_CHI_2 = 2,
  MAH_FLAG_CHI_3 = 3,
  MAH_FLAG_PON = 4,
  MAH_FLAG_OPEN_KAN = 5,
  MAH_FLAG_CONCEALED_KAN = -1,
};

// Kinds 1-9 characters, 11-19 circles, 21-29 bamboo, 31-34 winds, 35-37 dragons.
inline bool mah_kind_exists(int kind) {
  return (kind >= 1 && kind <= 9) || (kind >= 11 && kind <= 19) || (kind >= 21 && kind <= 29) ||
         (kind >= 31 && kind <= 37);
}
// The kind of a tile, or -1 for anything that is not a real tile (600, -1, bad script data).
inline int mah_kind_of(int32_t tile) {
  if (tile < 0 || tile >= 400) return -1;
  int kind = tile / 10;
  return mah_kind_exists(kind) ? kind : -1;
}
inline bool mah_is_honour(int kind) { return kind >= 31 && kind <= 37; }
inline bool mah_is_wind(int kind) { return kind >= 31 && kind <= 34; }
inline bool mah_is_dragon(int kind) { return kind >= 35 && kind <= 37; }
inline bool mah_is_suited(int kind) { return kind >= 1 && kind <= 29 && kind % 10 != 0; }
inline bool mah_is_terminal(int kind) {
  return mah_is_suited(kind) && (kind % 10 == 1 || kind % 10 == 9);
}
inline bool mah_is_simple(int kind) {
  return mah_is_suited(kind) && kind % 10 >= 2 && kind % 10 <= 8;
}
inline bool mah_is_terminal_or_honour(int kind) {
  return mah_is_terminal(kind) || mah_is_honour(kind);
}
inline bool mah_is_quad_flag(int32_t flag) {
  return flag == MAH_FLAG_CONCEALED_KAN || flag == MAH_FLAG_OPEN_KAN;
}

// One player's hand: three parallel arrays of 14 slots (tiles, meld flags, taken-tile marks).
struct mah_hand {
  int32_t* tiles = nullptr;
  int32_t* flags = nullptr;
  int32_t* marks = nullptr;
  bool valid() const { return tiles && flags && marks; }
};

// Test support: hands written as text.
//
// Notation, read left to right (spaces ignored):
//   digits then a suit letter  tiles: m characters (kinds 1-9), p circles (11-19),
//                              s bamboo (21-29), z honours (1-4 East South West North, 5 白, 6 発,
//                              7 中). "0p" is a red five (tile 150 or 151); a plain "5p" never is.
//   (...)                      an open meld: a run is a chi (flags 1,2,3), three alike a pon (4),
//                              four alike an open quad (flag 5, three slots; the fourth is implied)
//   [....]                     a concealed quad of four alike (flag -1, three slots)
//   +t                         the drawn or winning tile, placed in slot 13 (last in the text)
// Melds take slots 0-11 in the order written, the loose tiles follow in ascending tile order,
// unused slots hold 600, and slot 13 holds 600 when there is no "+" (without "+", a hand of
// 14 tiles puts its highest loose tile in slot 13).
// Each tile gets the next free copy of its kind (copies 0-3), so a kind used five times fails.
// Examples: "123m56m789p234s99s +4m", "(5555s) 777z 234m 678p 2s +2s".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct parsed_hand {
  std::array<int32_t, 14> tiles{};
  std::array<int32_t, 14> flags{};
  std::array<int32_t, 14> marks{};
};

// False with a reason in *error for text that is not a hand.
bool parse_hand(const std::string& text, parsed_hand* out, std::string* error);
// Tiles only (no melds, no "+"), in the order written: for discards and indicators.
// Copies are numbered per kind modulo 4, so a kind may repeat.
bool parse_tiles(const std::string& text, std::vector<int32_t>* out, std::string* error);

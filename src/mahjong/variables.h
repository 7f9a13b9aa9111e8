// The table state as native copies of the 77 script variables, and the bridge that copies
// them in from the script machine before a mahjong builtin works and back out afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mahjong/tiles.h"

// ---- Access to the script machine's variable tables ------------------------------------

enum class mah_var_type { int_value, float_value, string_value, int_array, other_array, other };

// How the bridge reaches script variables. The engine wires this to the real variable tables;
// tests plug in an in-memory table. `record` is whatever the provider's find returned.
struct mah_variable_access {
  void* user = nullptr;
  // Finds the variable with this key (crc32 of the full name) in scope 0 (eternal) or
  // 1 (global); the full name is passed along for providers that key by text.
  bool (*find)(void* user, const char* full_name, uint32_t key, int scope, void** record,
               mah_var_type* type) = nullptr;
  int32_t (*read_int)(void* user, void* record) = nullptr;
  void (*write_int)(void* user, void* record, int32_t value) = nullptr;
  // Elements of an int array the bridge may address (dim2 x dim3 of the script array).
  int64_t (*array_length)(void* user, void* record) = nullptr;
  int32_t (*read_element)(void* user, void* record, int64_t index) = nullptr;
  void (*write_element)(void* user, void* record, int64_t index, int32_t value) = nullptr;
};

// The default is the script machine's tables (mah_vm_variable_access), again after
// mahjong_reset_all; nullptr means no variable can be found. The pointed record must outlive its
// use.
void mah_set_variable_access(const mah_variable_access* access);
const mah_variable_access* mah_get_variable_access();

// ---- Native copies -----------------------------------------------------------------------

using mah_row14 = std::array<int32_t, MAH_HAND_SLOTS>;
using mah_rows14 = std::array<int32_t, MAH_OPPONENTS * MAH_HAND_SLOTS>;  // row k is opponent k
using mah_rows40 = std::array<int32_t, MAH_OPPONENTS * MAH_DISCARD_SLOTS>;
using mah_per_opponent = std::array<int32_t, MAH_OPPONENTS>;

struct mah_table_state {
  int32_t my_score = 0;
  mah_row14 my_pre_te{}, my_naki_flag{}, my_naki_flag2{};
  std::array<int32_t, MAH_DISCARD_SLOTS> my_sute{};
  int32_t my_is_reach = 0, my_reach_cyokugo = 0, my_kaze = 0, my_luck = 0, my_unluck = 0;
  int32_t tatioya = 0, ba_kaze = 0, ba_mawari = 0, kan_kazu = 0, ba_100ten = 0, ba_1000ten = 0;
  std::array<int32_t, MAH_INDICATOR_SLOTS> dora{}, dora_ura{};
  int32_t tes_mode = 0, pi_tumo_nokori = 0;
  mah_row14 reach_sel_stat{};
  mah_rows14 com_end{}, com_end2{}, com_endnaki{}, com_endnaki2{};
  mah_per_opponent com_do_reach{}, com_do_naki{}, com_te_susunda{}, com_is_tenpai{};
  int32_t com_yuusen = 0;
  mah_rows40 com_sute{};
  mah_per_opponent com_score{}, com_kaze{};
  mah_rows14 com_pre_te{}, com_naki_flag{}, com_naki_flag2{};
  mah_per_opponent com_is_reach{}, com_reach_cyokugo{};
  mah_per_opponent com_id{}, com_lvl{}, com_tuyosa{}, com_luck{}, com_unluck{};
  std::vector<int32_t> ply_luck_seed, ply_unluck_seed;  // carried; as long as the script arrays
  int32_t o_is_tumo_not_wait = 0, o_is_quit = 0, o_winner = 0, o_is_tenho = 0, o_is_haitei = 0;
  int32_t o_is_tumo = 0, o_is_kan_cyokugo = 0, o_is_kandora_akero = 0;
  int32_t last_sute = 0, last_sute_pl = 0;
  // Rule switches and modes (imported only).
  int32_t kuitan = 0, tumopin = 0, uradora = 0, kandora = 0, akau = 0;
  int32_t dobon = 0, tonnan = 0, syairi = 0, oyanagare = 0, con_en = 0, in_suv = 0;
  // The score result (exported only).
  std::array<int32_t, 8> yaku_no{}, yaku_han{};
  int32_t yaku_fu_total = 0, yaku_han_total = 0, yaku_man_total = 0, yaku_score = 0;
  int32_t yaku_score_ko = 0, yaku_score_oya = 0, yaku_is_tumo = 0, yaku_is_reach = 0,
          yaku_my_kaze = 0;
};

// The process-wide native copies.
mah_table_state& mah_table();

// ---- The variable set --------------------------------------------------------------------

enum class mah_var_direction { both, in, out };
enum class mah_var_shape { scalar, array, carried_array };

struct mah_variable_info {
  const char* name;  // full key text, e.g. "@M_my_score@GLOBAL"
  mah_var_direction direction;
  mah_var_shape shape;
  std::span<int32_t> (*native)(mah_table_state&);      // scalar and array
  std::vector<int32_t>* (*carried)(mah_table_state&);  // carried_array
};

// The 77 variables in their fixed order.
std::span<const mah_variable_info> mah_variable_set();

// Variables 1-66 in, in table order.
void mah_vars_import();
// Variables 1-55, then 67-77 out, in table order.
void mah_vars_export();

// One variable in or out by its full name. False when it is missing or of another type;
// that is reported with the error box and nothing is copied. Arrays copy the smaller of the
// two lengths.
bool mah_var_get_int(const char* full_name, int32_t* destination);
bool mah_var_get_array(const char* full_name, std::span<int32_t> destination);
bool mah_var_set_int(const char* full_name, int32_t source);
bool mah_var_set_array(const char* full_name, std::span<const int32_t> source);

// ---- Players -----------------------------------------------------------------------------

// 0-2 opponents, 3 the human.
inline bool mah_player_valid(int player) { return player >= 0 && player <= MAH_HUMAN; }
// The player's hand arrays in the native copies; an invalid view for a bad index.
mah_hand mah_player_hand(int player);
// The player's 40 discards; empty for a bad index.
std::span<const int32_t> mah_player_discards(int player);

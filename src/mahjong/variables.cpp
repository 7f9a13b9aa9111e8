/*
 * Copies the mahjong variables between the script machine and one native table, driven by a list
 * that gives each variable's name, direction, shape and field. An import fills the table, the game
 * code works on it, and an export writes the results back. Access to the script side goes through
 * a replaceable set of callbacks, and each lookup is checked for existence and type before a value
 * is moved. The hand and discard helpers return views into the same table, so they show its
 * current contents.
 */
#include "mahjong/variables.h"

#include <algorithm>

#include "mahjong/hooks.h"
#include "mahjong/reset_parts.h"
#include "mahjong/vm_variables.h"
#include "platform/hash.h"

namespace {

mah_table_state g_table;
// Lookups, reads and writes all go through this pointer. It may be null, in which case
// find_variable reports the variable as missing.
const mah_variable_access* g_access = mah_vm_variable_access();

using dir = mah_var_direction;
using shape = mah_var_shape;

// A scalar is presented as a span of length 1, so scalars and arrays share the same accessor type.
#define MAH_INT(text, direction, field)                                             \
  mah_variable_info {                                                               \
    text, direction, shape::scalar,                                                 \
        [](mah_table_state& s) { return std::span<int32_t>(&s.field, 1); }, nullptr \
  }
#define MAH_ARRAY(text, direction, field)                                                          \
  mah_variable_info {                                                                              \
    text, direction, shape::array, [](mah_table_state& s) { return std::span<int32_t>(s.field); }, \
        nullptr                                                                                    \
  }
// A carried array is a vector whose size follows the script array, so it is reached by pointer to
// allow resizing. Its span accessor is null, and the shape must be checked before either accessor
// is called.
#define MAH_CARRIED(text, field)                                                                \
  mah_variable_info {                                                                           \
    text, dir::both, shape::carried_array, nullptr, [](mah_table_state& s) { return &s.field; } \
  }

// The order matters: the last 11 rows, 67-77, are the result record that mah_yaku_result_fill
// refers to by number. Before them come 55 rows copied both ways and 11 that are only imported,
// such as the rule switches. The name must match the script's full name, including the # that ends
// an array's base name.
const mah_variable_info g_variables[] = {
    MAH_INT("@M_my_score@GLOBAL", dir::both, my_score),
    MAH_ARRAY("@M_my_pre_te#@GLOBAL", dir::both, my_pre_te),
    MAH_ARRAY("@M_my_naki_flag#@GLOBAL", dir::both, my_naki_flag),
    MAH_ARRAY("@M_my_naki_flag2#@GLOBAL", dir::both, my_naki_flag2),
    MAH_ARRAY("@M_my_sute#@GLOBAL", dir::both, my_sute),
    MAH_INT("@M_my_is_reach@GLOBAL", dir::both, my_is_reach),
    MAH_INT("@M_my_reach_cyokugo@GLOBAL", dir::both, my_reach_cyokugo),
    MAH_INT("@M_my_kaze@GLOBAL", dir::both, my_kaze),
    MAH_INT("@M_my_luck@GLOBAL", dir::both, my_luck),
    MAH_INT("@M_my_unluck@GLOBAL", dir::both, my_unluck),
    MAH_INT("@M_tatioya@GLOBAL", dir::both, tatioya),
    MAH_INT("@M_ba_kaze@GLOBAL", dir::both, ba_kaze),
    MAH_INT("@M_ba_mawari@GLOBAL", dir::both, ba_mawari),
    MAH_INT("@M_kan_kazu@GLOBAL", dir::both, kan_kazu),
    MAH_INT("@M_ba_100ten@GLOBAL", dir::both, ba_100ten),
    MAH_INT("@M_ba_1000ten@GLOBAL", dir::both, ba_1000ten),
    MAH_ARRAY("@M_dora#@GLOBAL", dir::both, dora),
    MAH_ARRAY("@M_dora_ura#@GLOBAL", dir::both, dora_ura),
    MAH_INT("@M_tes_mode@GLOBAL", dir::both, tes_mode),
    MAH_INT("@M_pi_tumo_nokori@GLOBAL", dir::both, pi_tumo_nokori),
    MAH_ARRAY("@M_reach_sel_stat#@GLOBAL", dir::both, reach_sel_stat),
    MAH_ARRAY("@M_com_end#@GLOBAL", dir::both, com_end),
    MAH_ARRAY("@M_com_end2#@GLOBAL", dir::both, com_end2),
    MAH_ARRAY("@M_com_endnaki#@GLOBAL", dir::both, com_endnaki),
    MAH_ARRAY("@M_com_endnaki2#@GLOBAL", dir::both, com_endnaki2),
    MAH_ARRAY("@M_com_do_reach#@GLOBAL", dir::both, com_do_reach),
    MAH_ARRAY("@M_com_do_naki#@GLOBAL", dir::both, com_do_naki),
    MAH_ARRAY("@M_com_te_susunda#@GLOBAL", dir::both, com_te_susunda),
    MAH_ARRAY("@M_com_is_tenpai#@GLOBAL", dir::both, com_is_tenpai),
    MAH_INT("@M_com_yuusen@GLOBAL", dir::both, com_yuusen),
    MAH_ARRAY("@M_com_sute#@GLOBAL", dir::both, com_sute),
    MAH_ARRAY("@M_com_score#@GLOBAL", dir::both, com_score),
    MAH_ARRAY("@M_com_kaze#@GLOBAL", dir::both, com_kaze),
    MAH_ARRAY("@M_com_pre_te#@GLOBAL", dir::both, com_pre_te),
    MAH_ARRAY("@M_com_naki_flag#@GLOBAL", dir::both, com_naki_flag),
    MAH_ARRAY("@M_com_naki_flag2#@GLOBAL", dir::both, com_naki_flag2),
    MAH_ARRAY("@M_com_is_reach#@GLOBAL", dir::both, com_is_reach),
    MAH_ARRAY("@M_com_reach_cyokugo#@GLOBAL", dir::both, com_reach_cyokugo),
    MAH_ARRAY("@com_id#@GLOBAL", dir::both, com_id),
    MAH_ARRAY("@com_lvl#@GLOBAL", dir::both, com_lvl),
    MAH_ARRAY("@com_tuyosa#@GLOBAL", dir::both, com_tuyosa),
    MAH_ARRAY("@com_luck#@GLOBAL", dir::both, com_luck),
    MAH_ARRAY("@com_unluck#@GLOBAL", dir::both, com_unluck),
    MAH_CARRIED("@ply_luck_seed#@GLOBAL", ply_luck_seed),
    MAH_CARRIED("@ply_unluck_seed#@GLOBAL", ply_unluck_seed),
    MAH_INT("@O_is_tumo_not_wait@GLOBAL", dir::both, o_is_tumo_not_wait),
    MAH_INT("@O_is_quit@GLOBAL", dir::both, o_is_quit),
    MAH_INT("@O_winner@GLOBAL", dir::both, o_winner),
    MAH_INT("@O_is_tenho@GLOBAL", dir::both, o_is_tenho),
    MAH_INT("@O_is_haitei@GLOBAL", dir::both, o_is_haitei),
    MAH_INT("@O_is_tumo@GLOBAL", dir::both, o_is_tumo),
    MAH_INT("@O_is_kan_cyokugo@GLOBAL", dir::both, o_is_kan_cyokugo),
    MAH_INT("@O_is_kandora_akero@GLOBAL", dir::both, o_is_kandora_akero),
    MAH_INT("@M_last_sute@GLOBAL", dir::both, last_sute),
    MAH_INT("@M_last_sute_pl@GLOBAL", dir::both, last_sute_pl),
    MAH_INT("#kuitan@CONFIG", dir::in, kuitan),
    MAH_INT("#tumopin@CONFIG", dir::in, tumopin),
    MAH_INT("#uradora@CONFIG", dir::in, uradora),
    MAH_INT("#kandora@CONFIG", dir::in, kandora),
    MAH_INT("#akau@CONFIG", dir::in, akau),
    MAH_INT("#dobon@CONFIG", dir::in, dobon),
    MAH_INT("#tonnan@CONFIG", dir::in, tonnan),
    MAH_INT("#syairi@CONFIG", dir::in, syairi),
    MAH_INT("#oyanagare@CONFIG", dir::in, oyanagare),
    MAH_INT("@ConEn@GLOBAL", dir::in, con_en),
    MAH_INT("@InSuv@GLOBAL", dir::in, in_suv),
    MAH_ARRAY("@M_yaku_no#@GLOBAL", dir::out, yaku_no),
    MAH_ARRAY("@M_yaku_han#@GLOBAL", dir::out, yaku_han),
    MAH_INT("@M_yaku_fu_total@GLOBAL", dir::out, yaku_fu_total),
    MAH_INT("@M_yaku_han_total@GLOBAL", dir::out, yaku_han_total),
    MAH_INT("@M_yaku_man_total@GLOBAL", dir::out, yaku_man_total),
    MAH_INT("@M_yaku_score@GLOBAL", dir::out, yaku_score),
    MAH_INT("@M_yaku_score_ko@GLOBAL", dir::out, yaku_score_ko),
    MAH_INT("@M_yaku_score_oya@GLOBAL", dir::out, yaku_score_oya),
    MAH_INT("@M_yaku_is_tumo@GLOBAL", dir::out, yaku_is_tumo),
    MAH_INT("@M_yaku_is_reach@GLOBAL", dir::out, yaku_is_reach),
    MAH_INT("@M_yaku_my_kaze@GLOBAL", dir::out, yaku_my_kaze),
};
static_assert(std::size(g_variables) == 77);

#undef MAH_INT
#undef MAH_ARRAY
#undef MAH_CARRIED

// A found variable of the expected type, or nothing (already reported).
struct found_variable {
  // Stays null unless ok is set, even when a variable of the wrong type was found.
  void* record = nullptr;
  bool ok = false;
};

// Reports a failure itself, so callers just give up quietly. The type starts as other, so a lookup
// that leaves it unset is refused. For example, "#kuitan@CONFIG" is searched in scope 0, while
// "@M_dora#@GLOBAL" is an array and goes to scope 1.
found_variable find_variable(const char* full_name, bool is_array) {
  found_variable result;
  void* record = nullptr;
  mah_var_type type = mah_var_type::other;
  // Arrays live in the global table whatever their name; other names by their sigil.
  int scope = (is_array || full_name[0] == '@') ? 1 : 0;
  bool found =
      g_access && g_access->find &&
      g_access->find(g_access->user, full_name, crc32_string(full_name), scope, &record, &type);
  // A variable of another type is reported like a missing one: copying an int over a string
  // or an array reference would corrupt the script machine. A float record holds 32 bits like
  // an int one, and the script machine itself reads either as the other, so it is accepted.
  bool usable = is_array ? type == mah_var_type::int_array
                         : (type == mah_var_type::int_value || type == mah_var_type::float_value);
  if (!found || !usable) {
    mah_error_box("item[%s]が発見できませんでした", full_name);
    return result;
  }
  result.record = record;
  result.ok = true;
  return result;
}

// Call it only after a successful find_variable, which guarantees that g_access is not null.
// Without a length callback the length is 0 and nothing is copied; a negative length is treated
// the same way.
int64_t script_length(void* record) {
  int64_t length = g_access->array_length ? g_access->array_length(g_access->user, record) : 0;
  return length < 0 ? 0 : length;
}

void import_one(const mah_variable_info& info) {
  if (info.shape == shape::scalar) {
    mah_var_get_int(info.name, info.native(g_table).data());
  } else if (info.shape == shape::array) {
    mah_var_get_array(info.name, info.native(g_table));
  } else {
    // When the lookup fails, the vector keeps its old size and contents. Otherwise it takes the
    // script's length: 8 elements become 5 if the script array has 5, and each of them is then
    // read anew.
    found_variable v = find_variable(info.name, true);
    if (!v.ok) return;
    std::vector<int32_t>& native = *info.carried(g_table);
    int64_t length = script_length(v.record);
    // Carried arrays mirror whatever size the scripts gave them; cap a damaged size.
    length = std::min<int64_t>(length, 1 << 20);
    native.resize(static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i)
      native[i] = g_access->read_element(g_access->user, v.record, i);
  }
}

// Writes at most as many elements as the script array already has; a longer native array is cut
// off, and the script array is not resized.
void export_one(const mah_variable_info& info) {
  if (info.shape == shape::scalar) {
    mah_var_set_int(info.name, info.native(g_table)[0]);
  } else if (info.shape == shape::array) {
    mah_var_set_array(info.name, info.native(g_table));
  } else {
    mah_var_set_array(info.name, *info.carried(g_table));
  }
}

}  // namespace

// The pointer is kept, not the object behind it, so the callbacks must outlive their use.
// variables_reset puts the script machine's own access back.
void mah_set_variable_access(const mah_variable_access* access) { g_access = access; }
const mah_variable_access* mah_get_variable_access() { return g_access; }

mah_table_state& mah_table() { return g_table; }

std::span<const mah_variable_info> mah_variable_set() { return g_variables; }

// On failure the destination keeps its previous value, so an import with a missing variable leaves
// the old native value in place.
bool mah_var_get_int(const char* full_name, int32_t* destination) {
  found_variable v = find_variable(full_name, false);
  if (!v.ok) return false;
  *destination = g_access->read_int(g_access->user, v.record);
  return true;
}

// Copies the shorter of the two lengths and still returns true. With 10 script elements and a
// destination of 14, entries 0-9 are overwritten and 10-13 keep what they held.
bool mah_var_get_array(const char* full_name, std::span<int32_t> destination) {
  found_variable v = find_variable(full_name, true);
  if (!v.ok) return false;
  int64_t count =
      std::min<int64_t>(script_length(v.record), static_cast<int64_t>(destination.size()));
  for (int64_t i = 0; i < count; ++i)
    destination[i] = g_access->read_element(g_access->user, v.record, i);
  return true;
}

bool mah_var_set_int(const char* full_name, int32_t source) {
  found_variable v = find_variable(full_name, false);
  if (!v.ok) return false;
  g_access->write_int(g_access->user, v.record, source);
  return true;
}

bool mah_var_set_array(const char* full_name, std::span<const int32_t> source) {
  found_variable v = find_variable(full_name, true);
  if (!v.ok) return false;
  int64_t count = std::min<int64_t>(script_length(v.record), static_cast<int64_t>(source.size()));
  for (int64_t i = 0; i < count; ++i)
    g_access->write_element(g_access->user, v.record, i, source[i]);
  return true;
}

// Result variables are skipped, so their native values survive an import. A missing variable is
// reported and the loop goes on with the next one.
void mah_vars_import() {
  for (const mah_variable_info& info : g_variables)
    if (info.direction != dir::out) import_one(info);
}

// Two passes put the shared state ahead of the results whatever the order of the rows. Variables
// marked in are not written back, so the scripts' settings stay as they are.
void mah_vars_export() {
  for (const mah_variable_info& info : g_variables)
    if (info.direction == dir::both) export_one(info);
  for (const mah_variable_info& info : g_variables)
    if (info.direction == dir::out) export_one(info);
}

// Clears the native table only; the script variables keep their values until the next export.
void mahjong_detail::variables_reset() {
  g_table = mah_table_state{};
  g_access = mah_vm_variable_access();
}

// The opponents share flat arrays with 14 slots each, so player 1 starts at slot 14 and player 2
// at 28. The human is index 3 and has arrays of their own. The pointers lead into the table, so
// writing through them changes the game state. A player out of range gets null pointers, which
// valid() reveals.
mah_hand mah_player_hand(int player) {
  mah_hand hand;
  if (player == MAH_HUMAN) {
    hand.tiles = g_table.my_pre_te.data();
    hand.flags = g_table.my_naki_flag.data();
    hand.marks = g_table.my_naki_flag2.data();
  } else if (player >= 0 && player < MAH_OPPONENTS) {
    size_t row = static_cast<size_t>(player) * MAH_HAND_SLOTS;
    hand.tiles = g_table.com_pre_te.data() + row;
    hand.flags = g_table.com_naki_flag.data() + row;
    hand.marks = g_table.com_naki_flag2.data() + row;
  }
  return hand;
}

// Opponent rows are 40 slots long: player 1 has slots 40-79. A player out of range gets an empty
// span, so a loop over it does nothing. The span covers the whole row, and readers have to stop at
// the -1 themselves.
std::span<const int32_t> mah_player_discards(int player) {
  if (player == MAH_HUMAN) return g_table.my_sute;
  if (player >= 0 && player < MAH_OPPONENTS)
    return std::span<const int32_t>(g_table.com_sute)
        .subspan(static_cast<size_t>(player) * MAH_DISCARD_SLOTS, MAH_DISCARD_SLOTS);
  return {};
}

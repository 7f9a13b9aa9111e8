// The environment file ("tessel.env"): the game author's fixed choices, read once at start-up
// through the data sources, then asked for by key.
#pragma once

// Reads the file (through Ffopen, text mode) and appends its lines to the list; returns 0.
int env_load(const char* file_name);
// The value of the first record with the key as a decimal integer, or `def` when there is none.
int env_get_int(const char* key, int def);
// Copies the value (or `def`) into the buffer, cut to length - 1 bytes and NUL-terminated.
char* env_get_string(const char* key, char* buffer, int length, const char* def);

// The value of the first record with the key, or NULL when the file has none.
const char* env_value(const char* key);

// Cached accessors: each reads its key on first use and keeps the value.
const char* reg_global_name();
const char* reg_local_name();
const char* env_titlebar();
// The base name of proposed screen-capture file names in release mode.
const char* env_capture_name();
int env_client_width();
int env_client_height();
int env_space_indent();
int env_indent_offset();
int env_name_popup();
int env_lotus_menu();
int env_kinsoku_type();
int env_effect_speed();
int env_moji_speed();
int env_auto_speed();
int env_music_vol();
int env_voice_vol();
int env_sound_vol();
int env_is_talk_male();
int env_is_talk_female();
int env_is_play_music();
int env_is_play_sound();
int env_gender_free();
// NULL when the value is "-" (also the default).
const char* env_alt_gender();
int env_voice_skip_def();
int env_no_update_on_wait0();
int env_is_voice_continue();
int env_is_voice_panning();
int env_ctrl_key_def();
// The first call with the value 1 also greys the save and load menu items.
int env_load_save_disable();
int env_font_cache_smart();
int env_ignore_screen_mode();
int env_hamideout();
int env_detect_wide_monitor();
int env_caps_mode();

// Menu items greyed by env_load_save_disable.
enum : int {
  ENV_MENU_SAVE = 40009,
  ENV_MENU_SAVE_NAMED = 40011,
  ENV_MENU_LOAD = 40010,
  ENV_MENU_LOAD_NAMED = 40012
};

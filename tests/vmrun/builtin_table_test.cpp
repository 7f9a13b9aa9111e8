// The builtin table against the keys the script compiler derives: every test that assembles a
// script looks builtins up by name through this same table, so only a pinned list of name, key
// and kind catches a key that was mistyped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/builtins.h"
#include "graphics/frontbuffer_builtins.h"
#include "graphics/page_builtins.h"
#include "graphics/screen_view_builtins.h"
#include "graphics/sprite_builtins.h"
#include "support/test_support.h"
#include "text/text_builtins.h"
#include "vm/builtins/libraries.h"
#include "vm/dispatch.h"

namespace {

struct Pinned {
  const char* name;
  uint32_t key;
  vm_builtin_kind kind;
};

// The dispatcher's own builtins (clock, events, reports, threads and control) and the general
// builtins (strings, mathematics, arrays, text files, registry values, variables by name).
const Pinned kPinned[] = {
    {"wait", 0xCF35F0E3, VM_BUILTIN_RETRYABLE},
    {"timer_sync", 0xFF75CD29, VM_BUILTIN_RETRYABLE},
    {"draw_wait", 0x4662E95D, VM_BUILTIN_RETRYABLE},
    {"clock_scale_set", 0x806261CE, VM_BUILTIN_REGULAR},
    {"clock_lag_drop", 0x42F6FDDF, VM_BUILTIN_REGULAR},
    {"call", 0xCD00D280, VM_BUILTIN_STACK},
    {"load_library", 0x10DB0A43, VM_BUILTIN_STACK},
    {"call_sub", 0x9627DDC3, VM_BUILTIN_STACK},
    {"call_sub_str", 0xEDEFB0B0, VM_BUILTIN_STACK},
    {"exec", 0x718EF651, VM_BUILTIN_STACK},
    {"exec_func", 0x1E24E1B6, VM_BUILTIN_STACK},
    {"event_raise", 0x76EE6C90, VM_BUILTIN_STACK},
    {"event_raise_thread", 0x29F1AC40, VM_BUILTIN_STACK},
    {"bi_area_poll", 0x3A3BFB29, VM_BUILTIN_STACK},
    {"bi_mouse_track_poll", 0xAD0F8767, VM_BUILTIN_STACK},
    {"thread_begin", 0xF2F9DAA8, VM_BUILTIN_RETRYABLE},
    {"thread_end", 0x4EF903F3, VM_BUILTIN_RETRYABLE},
    {"thread_begin_child", 0xAE497F1A, VM_BUILTIN_RETRYABLE},
    {"input_wait", 0x008ACBC0, VM_BUILTIN_RETRYABLE},
    {"input_release_wait", 0x1204D7E8, VM_BUILTIN_RETRYABLE},
    {"event_hook", 0x078A756E, VM_BUILTIN_REGULAR},
    {"event_hook_first", 0x1295BBDA, VM_BUILTIN_REGULAR},
    {"event_release", 0xA93C9856, VM_BUILTIN_REGULAR},
    {"debugout", 0xF3679C34, VM_BUILTIN_REGULAR},
    {"debugout_dialog", 0xDCC0D033, VM_BUILTIN_REGULAR},
    {"thread_is_alive", 0x9FB53FBE, VM_BUILTIN_REGULAR},
    {"thread_restart_at", 0x461EA516, VM_BUILTIN_REGULAR},
    {"exit", 0x3704C919, VM_BUILTIN_REGULAR},
    {"script_next", 0x32530606, VM_BUILTIN_REGULAR},
    {"system_end", 0x8D8FB32E, VM_BUILTIN_REGULAR},
    {"strmid$", 0x8AEF9167, VM_BUILTIN_REGULAR},
    {"strleft$", 0x06906970, VM_BUILTIN_REGULAR},
    {"strright$", 0x25401A1F, VM_BUILTIN_REGULAR},
    {"strlen", 0xB0C8F550, VM_BUILTIN_REGULAR},
    {"strcmp", 0x5C823701, VM_BUILTIN_REGULAR},
    {"stricmp", 0x45815F6D, VM_BUILTIN_REGULAR},
    {"itoa$", 0x6F769889, VM_BUILTIN_REGULAR},
    {"atoi", 0x109CA5DB, VM_BUILTIN_REGULAR},
    {"strlwr$", 0xAD74D9AC, VM_BUILTIN_REGULAR},
    {"strupr$", 0x266A3C79, VM_BUILTIN_REGULAR},
    {"strstr", 0x69DB4512, VM_BUILTIN_REGULAR},
    {"strmatch", 0x4F62152A, VM_BUILTIN_REGULAR},
    {"strsplit$", 0x3FE05B39, VM_BUILTIN_REGULAR},
    {"bi_strsplit_count", 0x00D696CC, VM_BUILTIN_REGULAR},
    {"bi_strhash", 0x4694366A, VM_BUILTIN_REGULAR},
    {"strdate$", 0xFED7BFE9, VM_BUILTIN_REGULAR},
    {"strtime$", 0x0D389C2F, VM_BUILTIN_REGULAR},
    {"rand", 0xC6282F19, VM_BUILTIN_REGULAR},
    {"bi_rand_float", 0x46B18379, VM_BUILTIN_REGULAR},
    {"timer", 0x6584F13E, VM_BUILTIN_REGULAR},
    {"timer_progress", 0xEE6B328D, VM_BUILTIN_REGULAR},
    {"max", 0x6CFC884A, VM_BUILTIN_REGULAR},
    {"min", 0x3D053317, VM_BUILTIN_REGULAR},
    {"abs", 0x959B0A16, VM_BUILTIN_REGULAR},
    {"sin%", 0xEE2B6D92, VM_BUILTIN_REGULAR},
    {"cos%", 0x12877048, VM_BUILTIN_REGULAR},
    {"tan%", 0xBDAA8E96, VM_BUILTIN_REGULAR},
    {"dim_create#", 0x96B07AEE, VM_BUILTIN_REGULAR},
    {"dim_create%#", 0xA6AC6CCC, VM_BUILTIN_REGULAR},
    {"dim_create$#", 0x1F57B724, VM_BUILTIN_REGULAR},
    {"dim_release#", 0x3A49E325, VM_BUILTIN_REGULAR},
    {"dim_release%#", 0xAAB68E6D, VM_BUILTIN_REGULAR},
    {"dim_release$#", 0x134D5585, VM_BUILTIN_REGULAR},
    {"dim_copy#", 0x7FCF3C82, VM_BUILTIN_REGULAR},
    {"dim_copy%#", 0xE2413EF9, VM_BUILTIN_REGULAR},
    {"dim_copy$#", 0x5BBAE511, VM_BUILTIN_REGULAR},
    {"file_write_open", 0xD1921ED9, VM_BUILTIN_REGULAR},
    {"file_puts", 0x63B8CB23, VM_BUILTIN_REGULAR},
    {"file_open", 0xE4E3B40D, VM_BUILTIN_REGULAR},
    {"file_close", 0xD6333B3C, VM_BUILTIN_REGULAR},
    {"file_read", 0x2539D212, VM_BUILTIN_REGULAR},
    {"file_read$", 0x55232561, VM_BUILTIN_REGULAR},
    {"file_read_line$", 0x6008BEBB, VM_BUILTIN_REGULAR},
    {"bi_file_read_line_any", 0xE8A6A59F, VM_BUILTIN_REGULAR},
    {"reg_write", 0x9A1ACECA, VM_BUILTIN_REGULAR},
    {"reg_write_string", 0xEDB64309, VM_BUILTIN_REGULAR},
    {"reg_read", 0x80177286, VM_BUILTIN_REGULAR},
    {"reg_read$", 0xA2E45C9C, VM_BUILTIN_REGULAR},
    {"get_variable", 0x6E83677A, VM_BUILTIN_REGULAR},
    {"bi_get_variable_or_zero", 0xF9A3B675, VM_BUILTIN_REGULAR},
    {"get_variable$", 0x160176BE, VM_BUILTIN_REGULAR},
    {"bi_get_variable_str_or_empty", 0x86294BFE, VM_BUILTIN_REGULAR},
    {"set_variable", 0xCD290AEF, VM_BUILTIN_REGULAR},
};

TEST(BuiltinTable, NamesKeysAndKindsAreTheCompilersOwn) {
  for (const Pinned& p : kPinned) {
    const vm_builtin* by_name = vm_builtin_by_name(p.name);
    ASSERT_NE(by_name, nullptr) << p.name;
    EXPECT_EQ(by_name->key, p.key) << p.name;
    EXPECT_EQ(by_name->kind, p.kind) << p.name;
    const vm_builtin* by_key = vm_builtin_by_key(p.key);
    ASSERT_NE(by_key, nullptr) << p.name;
    EXPECT_STREQ(by_key->name, p.name);
  }
}

struct PinnedCall {
  const char* name;
  uint32_t key;
  const char* args;
};

// The input, click-area, gesture and glyph-cache builtins with their keys and arguments:
// callbacks and flags are ints, "[, x]" is an optional argument whose default is 0.
const PinnedCall kPinnedCalls[] = {
    {"bi_mouse_get_x", 0xefd49bc9, ""},
    {"bi_mouse_get_y", 0x72db7abf, ""},
    {"bi_input_bits", 0x2075c300, ""},
    {"bi_key_press_count", 0xf65aa4c0, ""},
    {"bi_async_key_state", 0xd34e9b28, "i"},  // vk
    {"bi_capslock_get", 0x929a367d, ""},
    {"bi_capslock_set", 0x125cfbdb, "i"},  // on
    {"bi_key_lock", 0xd5999d46, ""},
    {"bi_input_reset", 0x05b1a6e8, ""},
    {"bi_joyuse_set", 0xf9d94e91, "i"},  // n
    {"bi_joyuse_get", 0xb1681699, ""},
    {"set_joy", 0xca30043a, "i"},               // layout
    {"bi_area_add", 0xf8d18340, "iiiiiiii|i"},  // id, x, y, w, h, three callbacks [, key]
    {"bi_area_origin", 0xd538f7b5, "ii"},       // x, y
    {"bi_area_handlers", 0xa7c6e918, "ii|ii"},  // background, cancel [, skip [, keys]]
    {"bi_area_clear", 0x4e1eb9d0, ""},
    {"bi_area_poll", 0x3a3bfb29, ""},
    {"bi_mouse_track_begin", 0xa909a32a, "|iii"},  // [poll [, move [, trigger]]]
    {"bi_mouse_track_end", 0xaf6571ab, ""},
    {"bi_mouse_left_handlers", 0x163c0878, "|iiiiiii"},   // seven optional callbacks
    {"bi_mouse_right_handlers", 0xd215e29a, "|iiiiiii"},  // the same
    {"bi_mouse_track_poll", 0xad0f8767, ""},
    {"bi_font_cache_load", 0x098399f2, "sii"},  // face, height, width (the text library)
};

// The dispatcher's own builtins, the input waits and the general builtins with their keys and
// the arguments each takes ("..." any number more, "[x = d]" optional with a default).
const PinnedCall kPinnedGeneral[] = {
    {"call", 0xCD00D280, "s|v*"},                       // manages the stack
    {"load_library", 0x10DB0A43, "s|v*"},               // manages the stack
    {"call_sub", 0x9627DDC3, "si|v*"},                  // manages the stack
    {"call_sub_str", 0xEDEFB0B0, "ss|v*"},              // manages the stack
    {"exec", 0x718EF651, "s|v*"},                       // manages the stack
    {"exec_func", 0x1E24E1B6, "i|v*"},                  // manages the stack
    {"thread_begin", 0xF2F9DAA8, "i|v*"},               // result int
    {"wait", 0xCF35F0E3, "i"},                          // ms
    {"timer_sync", 0xFF75CD29, "ii"},                   // base time, interval
    {"draw_wait", 0x4662E95D, "|i"},                    // [flag]
    {"clock_scale_set", 0x806261CE, "f"},               // scale (float)
    {"clock_lag_drop", 0x42F6FDDF, ""},                 // none
    {"event_hook", 0x078A756E, "si"},                   // name, function key
    {"event_hook_first", 0x1295BBDA, "si"},             // name, function key
    {"event_release", 0xA93C9856, "si"},                // name, function key
    {"event_raise", 0x76EE6C90, "s|v*"},                // name, values...
    {"event_raise_thread", 0x29F1AC40, "is|v*"},        // thread id (-1 = current thread), name, v
    {"debugout", 0xF3679C34, "|v*"},                    // any number of values
    {"debugout_dialog", 0xDCC0D033, "|v*"},             // any number of values
    {"thread_end", 0x4EF903F3, "|i"},                   // [id]
    {"thread_is_alive", 0x9FB53FBE, "i"},               // id
    {"thread_begin_child", 0xAE497F1A, "i|v*"},         // function key, values...
    {"thread_restart_at", 0x461EA516, "i"},             // function key
    {"exit", 0x3704C919, "|i"},                         // [n]
    {"script_next", 0x32530606, "s"},                   // script name
    {"system_end", 0x8D8FB32E, ""},                     // none
    {"input_wait", 0x008ACBC0, ""},                     // none
    {"input_poll", 0x892E9B20, ""},                     // none
    {"input_release_wait", 0x1204D7E8, ""},             // none
    {"mouse_enable", 0x44BC7555, ""},                   // none
    {"mouse_disable", 0x60085FA4, ""},                  // none
    {"mouse_move", 0xD4590BD3, "ii"},                   // x, y
    {"mouse_pos_set", 0xB84C9953, "ii"},                // x, y
    {"mouse_in_window", 0x3670B283, ""},                // none
    {"cursor_show", 0xAB13BE44, "i"},                   // flag
    {"strmid$", 0x8AEF9167, "sii"},                     // text, start, count
    {"strleft$", 0x06906970, "si"},                     // text, n
    {"strright$", 0x25401A1F, "si"},                    // text, n
    {"strlen", 0xB0C8F550, "s"},                        // text
    {"strcmp", 0x5C823701, "ss"},                       // a, b
    {"stricmp", 0x45815F6D, "ss"},                      // a, b
    {"itoa$", 0x6F769889, "i"},                         // int
    {"atoi", 0x109CA5DB, "s"},                          // text
    {"strlwr$", 0xAD74D9AC, "s"},                       // text
    {"strupr$", 0x266A3C79, "s"},                       // text
    {"strstr", 0x69DB4512, "ss"},                       // text, part
    {"strmatch", 0x4F62152A, "ss"},                     // text, pattern
    {"strsplit$", 0x3FE05B39, "si"},                    // text, n
    {"bi_strsplit_count", 0x00D696CC, "s"},             // text
    {"bi_strhash", 0x4694366A, "s"},                    // text
    {"strdate$", 0xFED7BFE9, ""},                       // none
    {"strtime$", 0x0D389C2F, ""},                       // none
    {"rand", 0xC6282F19, "i"},                          // n
    {"bi_rand_float", 0x46B18379, ""},                  // none
    {"timer", 0x6584F13E, ""},                          // none
    {"timer_progress", 0xEE6B328D, "iii"},              // start, duration, value
    {"max", 0x6CFC884A, "ii*"},                         // two or more ints
    {"min", 0x3D053317, "ii*"},                         // two or more ints
    {"abs", 0x959B0A16, "i"},                           // int
    {"sin%", 0xEE2B6D92, "f"},                          // degrees (float)
    {"cos%", 0x12877048, "f"},                          // degrees (float)
    {"tan%", 0xBDAA8E96, "f"},                          // degrees (float)
    {"dim_create#", 0x96B07AEE, "i|ii"},                // d1 [, d2 [, d3]]
    {"dim_create%#", 0xA6AC6CCC, "i|ii"},               // d1 [, d2 [, d3]]
    {"dim_create$#", 0x1F57B724, "i|ii"},               // d1 [, d2 [, d3]]
    {"dim_release#", 0x3A49E325, ""},                   // none
    {"dim_release%#", 0xAAB68E6D, ""},                  // none
    {"dim_release$#", 0x134D5585, ""},                  // none
    {"dim_copy#", 0x7FCF3C82, "v"},                     // array
    {"dim_copy%#", 0xE2413EF9, "v"},                    // array
    {"dim_copy$#", 0x5BBAE511, "v"},                    // array
    {"file_write_open", 0xD1921ED9, "s"},               // file name
    {"file_puts", 0x63B8CB23, "is"},                    // handle, text
    {"file_open", 0xE4E3B40D, "s"},                     // file name
    {"file_close", 0xD6333B3C, "i"},                    // handle
    {"file_read", 0x2539D212, "i"},                     // handle
    {"file_read$", 0x55232561, "i"},                    // handle
    {"file_read_line$", 0x6008BEBB, "i"},               // handle
    {"bi_file_read_line_any", 0xE8A6A59F, "i"},         // handle
    {"reg_write", 0x9A1ACECA, "si"},                    // value name, int
    {"reg_write_string", 0xEDB64309, "ss"},             // value name, text
    {"reg_read", 0x80177286, "s|i"},                    // value name [, default = 0]
    {"reg_read$", 0xA2E45C9C, "s|s"},                   // value name [, default = ""]
    {"get_variable", 0x6E83677A, "s"},                  // name
    {"bi_get_variable_or_zero", 0xF9A3B675, "s"},       // name
    {"get_variable$", 0x160176BE, "s"},                 // name
    {"bi_get_variable_str_or_empty", 0x86294BFE, "s"},  // name
    {"set_variable", 0xCD290AEF, "sv"},                 // name, value
};

TEST(BuiltinTable, InputAreaAndGestureEntriesKeepTheirKeysAndArguments) {
  for (const PinnedCall& p : kPinnedCalls) {
    const vm_builtin* b = vm_builtin_by_name(p.name);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(b->key, p.key) << p.name;
    EXPECT_STREQ(b->args, p.args) << p.name;
    const vm_builtin* by_key = vm_builtin_by_key(p.key);
    ASSERT_NE(by_key, nullptr) << p.name;
    EXPECT_STREQ(by_key->name, p.name);
  }
}

// The screen view builtins: the view's scales are thousandths, 1000 when missing.
const PinnedCall kPinnedScreenView[] = {
    {"bi_screen_view_set", 0x09c43040, "ii|ii"},               // w, h [, x, y]
    {"bi_screen_view_window", 0x29098ec0, "ii|i=1000i=1000"},  // w, h [, sx, sy]
    {"full_screen_width", 0xf63ed9ae, "ii"},                   // w, h
    {"full_screen_height", 0x2159ebe0, "ii"},                  // w, h
};

TEST(BuiltinTable, ScreenViewEntriesKeepTheirKeysAndArguments) {
  for (const PinnedCall& p : kPinnedScreenView) {
    const vm_builtin* b = vm_builtin_by_key(p.key);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_STREQ(b->name, p.name);
    EXPECT_EQ(b->kind, VM_BUILTIN_REGULAR) << p.name;
    EXPECT_STREQ(b->args, p.args) << p.name;
  }
}

TEST(BuiltinTable, GeneralEntriesKeepTheirKeysAndArguments) {
  for (const PinnedCall& p : kPinnedGeneral) {
    const vm_builtin* b = vm_builtin_by_name(p.name);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(b->key, p.key) << p.name;
    EXPECT_STREQ(b->args, p.args) << p.name;
  }
}

struct PinnedSprite {
  const char* name;
  uint32_t key;
  vm_builtin_kind kind;
  const char* args;
};

// The sprite builtins: handles and durations are ints, angles and scales floats; the waits are
// retried until the motion ends; the defining builtins take any number of pairs after the sprite.
const PinnedSprite kPinnedSprites[] = {
    {"sprite_create", 0xef4581dc, VM_BUILTIN_REGULAR, "i|iiiii"},  // page [, x, y, w, h [, topage]]
    {"sprite_create_file", 0xc2c3c4f4, VM_BUILTIN_REGULAR, "s|iiiii"},
    {"bi_sprite_create_transform", 0xf6a05538, VM_BUILTIN_REGULAR, "i|iiiii"},
    {"bi_sprite_create_file_transform", 0xcd71fe7a, VM_BUILTIN_REGULAR, "s|iiiii"},
    {"sprite_clip", 0x7b0e970d, VM_BUILTIN_REGULAR, "iiiii"},   // sprite, x, y, w, h
    {"sprite_paste", 0x4ab0caef, VM_BUILTIN_REGULAR, "ii|ii"},  // sprite, page [, x, y]
    {"sprite_release", 0x58b31737, VM_BUILTIN_REGULAR, "i"},
    {"sprite_page_auto_release", 0x8838fd56, VM_BUILTIN_REGULAR, "i"},
    {"sprite_move", 0xe119d5ba, VM_BUILTIN_REGULAR, "iii|i"},  // sprite, x, y [, word]
    {"sprite_move_wait", 0x40258a56, VM_BUILTIN_RETRYABLE, "i"},
    {"sprite_animate_wait", 0x103edac0, VM_BUILTIN_RETRYABLE, "i"},
    {"sprite_alfa_wait", 0xd7771b72, VM_BUILTIN_RETRYABLE, "i"},
    {"sprite_animate_define", 0xc29b30e3, VM_BUILTIN_REGULAR, "i|i*"},
    {"sprite_animate_add", 0xdfdba8e4, VM_BUILTIN_REGULAR, "iii|i*"},
    {"bi_sprite_animate_define_sync", 0x52819912, VM_BUILTIN_REGULAR, "iii|i*"},
    {"sprite_alfa_define", 0xf80bc9b6, VM_BUILTIN_REGULAR, "iii|i*"},
    {"bi_sprite_alfa_define_sync", 0xa30a7d75, VM_BUILTIN_REGULAR, "iii|i*"},
    {"sprite_alfa_set", 0xff7c52e6, VM_BUILTIN_REGULAR, "ii|i"},  // sprite, level [, ms]
    {"sprite_tl_set", 0xedca8992, VM_BUILTIN_REGULAR, "ii"},
    {"sprite_priority_low", 0x69073588, VM_BUILTIN_REGULAR, "i|i"},  // sprite [, ref]
    {"sprite_priority_high", 0x4a02d664, VM_BUILTIN_REGULAR, "i|i"},
    {"sprite_priority_low_single", 0x7bffc5b1, VM_BUILTIN_REGULAR, "i|i"},
    {"sprite_priority_high_single", 0x5548ef5e, VM_BUILTIN_REGULAR, "i|i"},
    {"sprite_get_pos_x", 0x6b4a7873, VM_BUILTIN_REGULAR, "i"},
    {"sprite_get_pos_y", 0xf6459905, VM_BUILTIN_REGULAR, "i"},
    {"sprite_is_move", 0x68ef2987, VM_BUILTIN_REGULAR, "i"},
    {"sprite_is_exist", 0xdcc706ef, VM_BUILTIN_REGULAR, "i"},
    {"bi_sprite_lock", 0xcf2b1e50, VM_BUILTIN_REGULAR, ""},
    {"bi_sprite_unlock", 0x6de6cdfc, VM_BUILTIN_REGULAR, ""},
    {"invalidate_rect", 0xdfd5599e, VM_BUILTIN_REGULAR, "i|iiii"},  // page [, x, y, w, h]
    {"sprite_rotate", 0x661afb43, VM_BUILTIN_REGULAR, "if|ii"},  // sprite, angle% [, ms [, repeat]]
    {"sprite_xmodify_define", 0x01b4517c, VM_BUILTIN_REGULAR, "ifi|v*"},  // scale%, word pairs
    {"sprite_xmodify_set", 0x3b1d5537, VM_BUILTIN_REGULAR, "if|i"},
    {"sprite_ymodify_define", 0x6f384a3d, VM_BUILTIN_REGULAR, "ifi|v*"},
    {"sprite_ymodify_set", 0xba383010, VM_BUILTIN_REGULAR, "if|i"},
    {"sprite_xmodify_get%", 0xe76f8a65, VM_BUILTIN_REGULAR, "i"},
    {"sprite_ymodify_get%", 0x42e41a6b, VM_BUILTIN_REGULAR, "i"},
    {"sprite_get_page", 0x265e07d7, VM_BUILTIN_REGULAR, "i"},
    {"sprite_set_smooth_animation", 0x3f34d519, VM_BUILTIN_REGULAR, "i"},
    {"sprite_len_x", 0x63f660a2, VM_BUILTIN_REGULAR, "i"},
    {"sprite_len_y", 0xfef981d4, VM_BUILTIN_REGULAR, "i"},
    {"sprite_push", 0x721fa5b7, VM_BUILTIN_REGULAR, "|i"},  // [sprite]
    {"sprite_pop", 0x63c341b1, VM_BUILTIN_REGULAR, "|i"},
};

TEST(BuiltinTable, SpriteEntriesKeepTheirKeysKindsAndArguments) {
  for (const PinnedSprite& p : kPinnedSprites) {
    const vm_builtin* b = vm_builtin_by_name(p.name);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(b->key, p.key) << p.name;
    EXPECT_EQ(b->kind, p.kind) << p.name;
    EXPECT_STREQ(b->args, p.args) << p.name;
    const vm_builtin* by_key = vm_builtin_by_key(p.key);
    ASSERT_NE(by_key, nullptr) << p.name;
    EXPECT_STREQ(by_key->name, p.name);
  }
  EXPECT_EQ(graphics_lib_sprites().size(), std::size(kPinnedSprites));
}

// The page builtins and the front page's: keys and signatures as the scripts call them.
const PinnedCall kPinnedPages[] = {
    {"page_create", 0x83D81F59, "ii|i=1"},               // w, h [, fullcolour = 1]
    {"page_create_withalfa", 0xF94B3586, "ii|i=1"},      // w, h [, fullcolour = 1]
    {"page_create_file", 0xDAD96289, "s"},               // file
    {"page_create_file_withalfa", 0x57EFA275, "s"},      // file
    {"page_release", 0xC50DFD06, "i"},                   // page
    {"page_is_exist", 0x8D84B83F, "i"},                  // handle
    {"page_drawmode", 0x5E4E3063, "ii"},                 // page, mode
    {"page_set_antidata", 0xF9705332, "ii"},             // page, alpha page or 0
    {"get_alfapage", 0x70612DB5, "i"},                   // page or sprite
    {"page_len_x", 0xF8FD08F6, "i"},                     // page
    {"page_len_y", 0x65F2E980, "i"},                     // page
    {"pic_len_x", 0x539B07BC, "s"},                      // file
    {"pic_len_y", 0xCE94E6CA, "s"},                      // file
    {"pic_is_exist", 0xD3C06820, "s"},                   // file
    {"pic_key_set", 0x7A7B6ED4, "s"},                    // text
    {"pic_unpack", 0x5EB974F7, "is|ii"},                 // page, file [, x, y]
    {"grp_point_get", 0x4C310B4B, "iii"},                // page, x, y
    {"grp_point_set", 0x7E277952, "iiii"},               // page, x, y, colour
    {"grp_boxfill", 0xD01BE374, "iiiiii"},               // page, x, y, w, h, colour
    {"grp_extboxfill", 0xFDDF6C40, "iiiiiii"},           // ..., colour, level
    {"grp_mulboxfill", 0x61BAE53C, "iiiiii"},            // page, x, y, w, h, colour
    {"grp_overlayboxfill", 0x89B59D02, "iiiiii"},        // page, x, y, w, h, colour
    {"grp_reverse", 0x053FAC99, "iiiii"},                // page, x, y, w, h
    {"grp_sepia", 0xFD128A61, "iiiiiii|i"},              // ..., dark, light [, keep]
    {"grp_copy", 0x56BBBA3A, "iiiiii|ii"},               // src, sx, sy, w, h, dst [, dx, dy]
    {"grp_swap", 0x87113971, "iiiiii|ii"},               // src, sx, sy, w, h, dst [, dx, dy]
    {"grp_extcopy", 0x30636D6E, "iiiiii|iii"},           // ... [, dx, dy, level = 0]
    {"grp_mulcopy", 0xA361D9F7, "iiiiii|ii"},            // src, sx, sy, w, h, dst [, dx, dy]
    {"grp_revmulcopy", 0x4697D2DD, "iiiiii|ii"},         // src, sx, sy, w, h, dst [, dx, dy]
    {"grp_alfa_tabled_copy", 0xE5E4E2FF, "iiiiiiiiiv"},  // ..., dx, dy, alpha base, table
    {"make_alfa_table", 0x3CAD3884, "iiv"},              // src, dst, table
    {"grp_modify_copy", 0xAC796720, "iiiiiiiiiifff"},    // two rects, angle, xzoom, yzoom
    {"grp_modcopy", 0xDA675785, "iiiiiiiiii"},           // src rect, dst rect
    {"make_mosaic", 0x9AC11F47, "iiiiiiiii"},            // src, sx, sy, w, h, dst, dx, dy, cell
    {"fuchidori_copy", 0x4AFC5C07, "iiiiiv"},            // src, dst, table page, x, y, table
    {"rgb", 0x924EE3EB, "iii"},                          // r, g, b
    {"rgba", 0x54EF8174, "iiii"},                        // r, g, b, a
    {"bi_screen_shift", 0x171AEE22, "ii"},               // x, y
    {"bi_screen_zoom", 0x4FA8483F, "f"},                 // zoom (float)
    {"get_frontbuffer", 0x3E11F2C5, ""},                 // none
    {"set_frontbuffer", 0x2399D761, "i"},                // page
};

TEST(BuiltinTable, PageAndFrontPageEntriesKeepTheirKeysAndArguments) {
  for (const PinnedCall& p : kPinnedPages) {
    const vm_builtin* b = vm_builtin_by_name(p.name);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(b->key, p.key) << p.name;
    EXPECT_EQ(b->kind, VM_BUILTIN_REGULAR) << p.name;
    EXPECT_STREQ(b->args, p.args) << p.name;
  }
}

TEST(BuiltinTable, EveryKeyIsUnique) {
  auto table = app_builtin_table();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].key, table[j].key) << table[i].name << " / " << table[j].name;
      EXPECT_STRNE(table[i].name, table[j].name);
    }
}

TEST(BuiltinTable, TheAssembledTableHasSortedUniqueKeysAndValidSignatures) {
  auto table = app_builtin_table();
  std::set<std::string> names;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(table[i - 1].key, table[i].key) << table[i - 1].name << " / " << table[i].name;
    }
    EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
    vm_signature sig;
    std::string why;
    EXPECT_TRUE(vm_signature_parse(table[i].args, &sig, &why)) << table[i].name << ": " << why;
    ASSERT_NE(table[i].handler, nullptr) << table[i].name;
  }
  std::string why;
  EXPECT_TRUE(vm_builtins_install(table, &why)) << why;
}

TEST(BuiltinTable, EveryLibraryEntryIsAssembledOnce) {
  std::span<const vm_builtin> (*const libraries[])() = {
      vm_lib_calls,
      vm_lib_threads,
      vm_lib_clock,
      vm_lib_events,
      vm_lib_debug,
      vm_lib_strings,
      vm_lib_maths,
      vm_lib_arrays,
      vm_lib_text_files,
      vm_lib_registry,
      vm_lib_variables,
      vm_lib_input,
      vm_lib_click_areas,
      vm_lib_gestures,
      text_lib_fonts,
      text_lib_console,
      text_lib_backlog,
      graphics_lib_sprites,
      graphics_lib_pages,
      graphics_lib_frontbuffer,
      graphics_lib_screen_view,
  };
  size_t total = 0;
  for (auto library : libraries) {
    for (const vm_builtin& b : library()) {
      const vm_builtin* found = vm_builtin_by_key(b.key);
      ASSERT_NE(found, nullptr) << b.name;
      EXPECT_EQ(found->handler, b.handler) << b.name;
      EXPECT_STREQ(found->args, b.args) << b.name;
    }
    total += library().size();
  }
  EXPECT_EQ(app_builtin_table().size(), total);
}

int nothing(const vm_call&) { return 0; }

TEST(BuiltinTable, InstallRefusesDisorderDuplicatesAndBadSignatures) {
  struct Case {
    std::vector<vm_builtin> table;
    const char* why;
  } cases[] = {
      {{{"b", 2, VM_BUILTIN_REGULAR, "", nothing}, {"a", 1, VM_BUILTIN_REGULAR, "", nothing}},
       "a: key below b"},
      {{{"a", 1, VM_BUILTIN_REGULAR, "", nothing}, {"a2", 1, VM_BUILTIN_REGULAR, "", nothing}},
       "a2: key of a"},
      {{{"a", 1, VM_BUILTIN_REGULAR, "ix", nothing}}, "a: unknown argument kind 'x'"},
      {{{"a", 1, VM_BUILTIN_REGULAR, nullptr, nothing}}, "a: no name, handler or signature"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(vm_builtins_install(c.table, &why)) << c.why;
    EXPECT_EQ(why, c.why);
  }
  // The program's table is still the one installed.
  EXPECT_NE(vm_builtin_by_name("strmid$"), nullptr);
  EXPECT_EQ(vm_builtin_by_key(1), nullptr);
}

TEST(BuiltinTable, ExtrasNeverReplaceAKeyOfTheTable) {
  engine_test_reset();
  const vm_builtin* rand = vm_builtin_by_name("rand");
  ASSERT_NE(rand, nullptr);
  ASSERT_TRUE(vm_builtin_add_extra({"my_rand", rand->key, VM_BUILTIN_REGULAR, "", nothing}));
  ASSERT_TRUE(vm_builtin_add_extra({"first", 0x7E57F001, VM_BUILTIN_REGULAR, "", nothing}));
  ASSERT_TRUE(vm_builtin_add_extra({"second", 0x7E57F001, VM_BUILTIN_REGULAR, "", nothing}));
  EXPECT_FALSE(vm_builtin_add_extra({"bad", 0x7E57F002, VM_BUILTIN_REGULAR, "i*i", nothing}));
  EXPECT_STREQ(vm_builtin_by_key(rand->key)->name, "rand");
  EXPECT_STREQ(vm_builtin_by_key(0x7E57F001)->name, "first");
  EXPECT_EQ(vm_builtin_by_key(0x7E57F002), nullptr);
  EXPECT_STREQ(vm_builtin_extra_by_name("second")->name, "second");
  engine_test_reset();  // the extras go, the table stays
  EXPECT_EQ(vm_builtin_by_key(0x7E57F001), nullptr);
}

TEST(BuiltinTable, SignaturesReadTheirArgumentsOptionalsAndDefaults) {
  struct Case {
    const char* text;
    const char* parsed;  // kinds, "?" after an optional one, "=default", "*" for repeats
  } cases[] = {
      {"", ""},
      {"sii", "s i i"},
      {"s|i", "s i?=0"},
      {"|ii=1", "i?=0 i?=1"},
      {"ii*", "i i*"},
      {"s|v*", "s v?*"},
      {"i|f=2.5s=\"x y\"i=-3", "i f?=2.5 s?=x y i?=-3"},
  };
  for (const Case& c : cases) {
    vm_signature sig;
    std::string why;
    ASSERT_TRUE(vm_signature_parse(c.text, &sig, &why)) << c.text << ": " << why;
    std::string parsed;
    int required = 0;
    for (size_t i = 0; i < sig.args.size(); ++i) {
      const vm_arg_form& a = sig.args[i];
      if (!parsed.empty()) parsed += ' ';
      parsed += a.type;
      if (a.optional)
        parsed += '?';
      else
        ++required;
      if (a.optional && a.type == 'i') parsed += "=" + std::to_string(a.missing.i);
      if (a.optional && a.type == 'f') parsed += "=" + std::to_string(a.missing.f).substr(0, 3);
      if (a.optional && a.type == 's') parsed += "=" + std::string(a.text);
      if (sig.repeats && i + 1 == sig.args.size()) parsed += '*';
    }
    EXPECT_EQ(parsed, c.parsed) << c.text;
    EXPECT_EQ(sig.required, required) << c.text;
  }
  const char* bad[] = {"x",    "i||i", "*",      "|*",  "i*i",    "i=1",
                       "|v=1", "|s=x", "|s=\"x", "|i=", "|i=1.5", "|i*=1"};
  for (const char* text : bad) {
    vm_signature sig;
    std::string why;
    EXPECT_FALSE(vm_signature_parse(text, &sig, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace

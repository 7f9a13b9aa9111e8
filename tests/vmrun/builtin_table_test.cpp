// The builtin table against the keys the script compiler derives: every test that assembles a
// script looks builtins up by name through this same table, so only a pinned list of name, key
// and kind catches a key that was mistyped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/builtins.h"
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

TEST(BuiltinTable, EveryKeyIsUnique) {
  auto table = app_builtin_table();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].key, table[j].key) << table[i].name << " / " << table[j].name;
      EXPECT_STRNE(table[i].name, table[j].name);
    }
}

}  // namespace

// Picture lookup by base name and the least-recently-used cache of decoded pictures.
#pragma once

#include <cstdint>
#include <string>

struct page;

void pic_cache_set_budget(uint32_t bytes);
uint32_t pic_cache_budget();
// 0 and the file to open in *out, or -1 and the bare base name in *out.
int pic_find(const char* name, std::string* out);
int pic_is_fullcolour(const char* file);
// The size of the cached picture of this base name; false when it is not cached.
bool pic_cache_size(const char* file, int* width, int* height);
// A new page owned by the caller (keep 0).
page* pic_load(const char* file);
// The cache's own page on a hit, a fresh page on a miss: read it, then give it back with
// page_destroy without force. A cache page that trimming drops while it is lent out stays
// readable until then, and is freed by that give-back.
page* pic_load_shared(const char* file);
void pic_cache_add(page* p, const char* file);
void pic_diff_merge(page* p);
int pic_cache_hit_rate();
int pic_cache_count();
uint32_t pic_cache_total();

// Base name: file-name part without folder and extension.
std::string pic_base_name(const char* name);

// Longest chain of difference pictures followed before the merge stops (a loop is reported).
constexpr int PIC_DIFF_MAX_DEPTH = 16;

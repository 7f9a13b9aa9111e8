// The start-up builder of glyph-cache files: for the face and size the environment names
// ("FC_NAME", "FC_HEIGHT", "FC_WIDTH"; the second builder the same keys with "2"), a file of
// the most common characters under the user-data root, unless that file exists already. The
// builder does not load what it builds.
#pragma once

#include <cstdint>
#include <vector>

void fontcache_build();
void fontcache_build2();

// The builder's 2,222 characters as Shift-JIS values (lead << 8 | trail), ascending.
const std::vector<uint16_t>& fontcache_builder_chars();

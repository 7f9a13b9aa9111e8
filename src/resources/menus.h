// The menu variants of the main window, as the command ids each holds.
// (Their texts and drawing come with the menu bar of the front end.)
#pragma once

#include <vector>

// Command ids of a menu variant by its resource name ("TESSEL_MAIN", "TESSEL_MAIN_LOTUS", ...);
// an unknown name gives the ids of "TESSEL_MAIN".
const std::vector<int>& menu_variant_commands(const char* resource_name);

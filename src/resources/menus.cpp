/*
 * Maps a menu resource name to the list of command ids that menu holds. The lists are assembled
 * from shared groups and literal ids into one table on first use, and each lookup scans that table
 * by name and hands back a reference into it.
 */
#include "resources/menus.h"

#include <cstring>

namespace {

// Groups shared by several variants; a change here reaches each variant that joins them. A variant
// that needs other ids or another order inside a group spells its ids out instead.
const std::vector<int> kHelp = {40028, 40004, 40037};
const std::vector<int> kScreen = {40002, 40003, 40049, 40053, 40052, 40040, 40034};

// Concatenates the groups in the order given, with no sorting and no removal of duplicates.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Variant {
  const char* name;
  std::vector<int> commands;
};

const std::vector<Variant>& variants() {
  // Built once and kept until the program ends, so the references handed out by
  // menu_variant_commands stay valid.
  static const std::vector<Variant> all = {
      {"TESSEL_MAIN",
       join({{40009, 40011, 40010, 40012, 40007, 40039, 40005, 40006, 40038, 40035, 40017, 40001},
             kScreen,
             {40014, 40013, 40008, 40047},
             kHelp})},
      {"TESSEL_MAIN_EXTRAMENU", join({{40009, 40011, 40010, 40012, 40007, 40039, 40040, 40005,
                                       40006, 40038, 40035, 40050, 40017, 40001},
                                      {40002, 40003, 40049, 40034},
                                      {40014, 40013, 40008, 40047},
                                      kHelp})},
      {"TESSEL_MAIN_NOCONFIG", join({{40009, 40011, 40010, 40012, 40007, 40039, 40017, 40001},
                                     kScreen,
                                     {40035, 40014, 40013, 40008, 40030, 40047},
                                     kHelp})},
      {"TESSEL_MAIN_LOTUS",
       join({{40009, 40011, 40010, 40012, 40007, 40039, 40005, 40006, 40038, 40035, 40017, 40001},
             kScreen,
             {40014, 40013, 40008, 40030, 40023, 40024, 40025, 40026, 40018, 40019, 40020, 40021,
              40022},
             kHelp})},
      {"TESSEL_MAIN_CEDAR",
       {40009, 40010, 40007, 40039, 40017, 40001, 40002, 40003, 40049, 40053, 40052,
        40040, 40034, 40035, 40030, 40014, 40013, 40042, 40004, 40041, 40037}},
      {"TESSEL_MAIN_MAPLE", join({{40009, 40010, 40014, 40030, 40007, 40039, 40040, 40017, 40001,
                                   40045, 40046, 40013, 40008, 40047, 40048},
                                  kHelp})},
      {"TESSEL_MAIN_WILLOW", join({{40009, 40010, 40007, 40039, 40053, 40052, 40040, 40017, 40001,
                                    40045, 40046, 40014, 40013, 40008, 40030},
                                   kHelp})},
  };
  return all;
}

}  // namespace

const std::vector<int>& menu_variant_commands(const char* resource_name) {
  // A null name matches no entry and so takes the fallback below.
  for (const auto& v : variants())
    if (resource_name && std::strcmp(v.name, resource_name) == 0) return v.commands;
  // The fallback is the first entry, so "TESSEL_MAIN" must stay at the front of the table.
  return variants().front().commands;
}

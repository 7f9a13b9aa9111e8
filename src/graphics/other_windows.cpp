// The engine's other top-level windows (dialogs, the movie window) around a display-mode switch:
// their placements are recorded before the switch and set back afterwards, since the desktop may
// rearrange them when the display changes. Other programs' windows are never touched.
#include <cstring>
#include <vector>

#include "graphics/display_modes.h"
#include "graphics/reset_parts.h"

namespace {

constexpr size_t kMaxRecords = 100;

struct other_window {
  uintptr_t window;
  int32_t minimised_by_us;  // never set here: no window is minimised for a switch
  WindowPlacement placement;
};

std::vector<other_window> g_records;

}  // namespace

void win_others_save() {
  g_records.clear();
  for (const TopLevelWindow& w : host::top_level_windows()) {
    if (g_records.size() >= kMaxRecords) break;
    if (!w.visible || w.owned) continue;
    if (w.title.substr(0, 128).empty() || w.class_name.substr(0, 128) == "Progman") continue;
    other_window rec{w.id, 0, {}};
    if (!host::window_placement_get(w.id, &rec.placement)) continue;
    g_records.push_back(rec);
  }
}

void win_others_restore() {
  for (const other_window& rec : g_records) host::window_placement_set(rec.window, rec.placement);
}

void graphics_detail::other_windows_reset() { g_records.clear(); }

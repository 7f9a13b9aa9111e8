/*
 * Fills one global table of function pointers with small functions that answer for an engine with
 * nothing running above the platform. platform_upcalls_get hands out the table itself, so a write
 * through that reference replaces an entry for every later caller, and upcalls_reset puts the
 * defaults back in place.
 */
#include "platform/upcalls.h"

#include "host/system.h"
#include "platform/env.h"
#include "platform/reset_parts.h"

namespace {

int zero() { return 0; }
int one() { return 1; }
void nothing() {}
void ignore_int(int) {}
int identity(int v) { return v; }
int32_t host_time_now() { return static_cast<int32_t>(host::clock_ms()); }
int no_position(char* name, int name_size, int* line) {
  if (name != nullptr && name_size > 0) name[0] = '\0';
  if (line != nullptr) *line = 0;
  return 0;
}
bool unknown_position(int*, int*) { return false; }
// Until the presentation maps are wired, the image covers the whole logical screen.
int point_in_client(int x, int y) {
  return x >= 0 && y >= 0 && x < env_client_width() && y < env_client_height();
}
LRESULT no_paint(HWND) { return 0; }

// The table starts as null pointers, and callers such as win_caption_status call entries without a
// null test, so a member added to platform_upcalls needs its default here. constinit below
// requires this to stay constexpr.
constexpr platform_upcalls make_defaults() {
  platform_upcalls u{};
  u.silent = zero;
  u.script_position = no_position;
  u.vm_time_now = host_time_now;
  u.vm_screen_mode_set = ignore_int;
  u.skipping_to_choice = zero;
  u.next_choice_available = zero;
  u.previous_choice_available = zero;
  u.vm_skip_mode_set = ignore_int;
  u.vm_choice_skip_active = zero;
  u.vm_auto_active = zero;
  u.fullscreen_active = zero;
  u.fullscreen_set_fit_mode = ignore_int;
  u.menu_band_auto_show_get = zero;
  u.menu_band_auto_show_set = ignore_int;
  u.window_set_fullscreen = ignore_int;
  u.screen_detach_front_page = nothing;
  u.window_position = unknown_position;
  u.screen_to_client_x = identity;
  u.screen_to_client_y = identity;
  u.client_to_screen_x = identity;
  u.client_to_screen_y = identity;
  u.screen_point_in_client = point_in_client;
  u.saving_available = one;
  u.system_command_clear = nothing;
  u.system_command_current = zero;
  u.link_label_paint = no_paint;
  return u;
}

// Constant-initialised: ready before any other file's static initialisers run.
constinit platform_upcalls g_upcalls = make_defaults();

}  // namespace

platform_upcalls& platform_upcalls_get() { return g_upcalls; }

void platform_detail::upcalls_reset() { g_upcalls = make_defaults(); }

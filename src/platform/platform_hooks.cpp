/*
 * Supplies neutral answers for a table of callbacks, so callers can invoke a hook before anything
 * real is installed. Installing means writing through the returned reference, and the reset drops
 * all such replacements at once.
 */
#include "platform/platform_hooks.h"

namespace {

int zero() { return 0; }
int one() { return 1; }
int two() { return 2; }
void ignore_int(int) {}
void nothing() {}
int no_position(char* name, int name_size, int* line) {
  // The buffer is terminated even though there is no position, so a caller that ignores the 0
  // result reads an empty name.
  if (name != nullptr && name_size > 0) name[0] = '\0';
  if (line != nullptr) *line = 0;
  return 0;
}
int no_env(const char*, char* out, int out_size) {
  if (out != nullptr && out_size > 0) out[0] = '\0';
  return 0;
}
LRESULT no_paint(HWND) { return 0; }

platform_state_hooks make_defaults() {
  platform_state_hooks h{};
  h.silent = zero;
  h.skipping_to_choice = zero;
  h.next_choice_available = zero;
  h.previous_choice_available = zero;
  h.vm_screen_mode_set = ignore_int;
  h.script_position = no_position;
  h.fullscreen_active = zero;
  h.menu_band_auto_show_get = zero;
  h.menu_band_auto_show_set = ignore_int;
  h.window_set_fullscreen = ignore_int;
  h.screen_detach_front_page = nothing;
  h.saving_available = one;
  h.input_disabled = zero;
  h.difficulty = one;
  h.game_speed = one;
  h.movie_play_method = two;
  h.env_string = no_env;
  h.link_label_paint = no_paint;
  return h;
}

platform_state_hooks g_hooks = make_defaults();

}  // namespace

platform_state_hooks& platform_hooks() { return g_hooks; }

void platform_hooks_reset() { g_hooks = make_defaults(); }

// The exit paths of the program and the front end's own message hook.
#include <cstdint>

#include "app/app.h"
#include "app/app_state.h"
#include "app/pending_steps.h"
#include "app/reset_parts.h"
#include "app/settings_access.h"
#include "graphics/display_modes.h"
#include "graphics/presentation.h"
#include "host/desktop.h"
#include "host/system.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/msgbox.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "save/engine_reset.h"
#include "save/pending_save_steps.h"
#include "vm/object.h"

namespace {
app_process_state g_state;
}

app_process_state& app_state() { return g_state; }
int app_data_mode() { return g_state.data_mode; }
// The pointer aims into the state's own string, so it must be fetched again after the root is
// assigned or the state is reset.
const char* app_user_data_root() { return g_state.user_data_root.c_str(); }
// Every field returns to its default, so data_mode is -2 (undecided) again and close_guard is 0.
void app_detail::state_reset() { g_state = app_process_state{}; }

void app_shutdown_tail() {
  // Captions only in development mode and not while skipping to the next choice.
  win_caption_status("KATAZUKE");
  // Read before full screen is left and the front buffer detached, then written back after both,
  // so the setting comes out as it went in.
  int menu_band = fsmenu_is_enabled();
  window_set_fullscreen(0);
  screen_set_frontbuffer(nullptr);
  fsmenu_set_enabled(menu_band);
  win_caption_status("KATAZUKE - END");
  host::post_quit_message(0);
}

void app_shutdown_sequence() {
  ExecOut();
  vm_object_free_all();
  app_shutdown_tail();
}

void app_mci_restore() {
  // The movie player here needs no machine-wide handler values; nothing was changed.
  cfg_write_string("mpg", "");
  cfg_write_string("mpeg", "");
}

void app_fatal_exit_cleanup() {
  cfg_write_string_flush("AbnormalTerminateFlg", "0");
  app_mci_restore();
  app_shutdown_sequence();
}

void app_atexit_restore() { host::inhibit_screen_saver(false); }

int app_make_folders(const char* path) { return dir_create_path(path); }

uint64_t os_free_physical_memory() {
  uint64_t n = host::physical_memory_available();
  return n == ~0ull ? 0x40000000ull : n;
}

int app_main_window_handler(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    if (env_get_int("GUIEXITDLG", 0)) {
      system_command_queue(95);
      return 1;
    }
    // A second close while the question is still open is swallowed here. The guard drops to 0 only
    // on a "no"; after a "yes" it stays 1, so later closes cannot start the shutdown twice.
    if (g_state.close_guard) return 1;
    g_state.close_guard = 1;
    cfg_save_at_exit();
    if (win_question_box("終了してよろしいですか？")) {
      app_shutdown_sequence();
    } else {
      // The exit save has already run by now, so these two keys are written again for the session
      // that goes on.
      cfg_write_string_flush("AbnormalTerminateFlg", "1");
      cfg_write_string_flush("WinStat", "0");
      g_state.close_guard = 0;
    }
    return 1;
  }
  // Does not look at close_guard, so it goes through even while the close question is open.
  if (msg == kQuitMessage) {
    cfg_save_at_exit();
    app_shutdown_sequence();
    return 1;
  }
  return 0;
}

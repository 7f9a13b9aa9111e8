/*
 * Runs the subsystems' reset and shutdown steps in a fixed order. engine_reset clears run state,
 * empties the global table and leaves one fresh current thread; ExecOut saves first and then
 * releases what the saves may draw on. They share one flag, which separates the first reset of the
 * process from later ones.
 */
#include "save/engine_reset.h"

#include <cstdint>
#include <cstdio>

#include "graphics/screen_view_builtins.h"
#include "graphics/sprite.h"
#include "platform/input.h"
#include "platform/window.h"
#include "save/pending_save_steps.h"
#include "save/reset_parts.h"
#include "text/console.h"
#include "text/font_files.h"
#include "text/glyph_cache.h"
#include "vm/events.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {
bool g_first_done = false;

void release_table(vm_var_table* t) {
  if (t) vm_var_table_clear(t);
}

// Development captions name each released value, so a hang shows where it stopped.
void release_globals_with_captions() {
  vm_var_table* t = vm_global_table();
  char caption[96];
  for (auto& v : t->entries) {
    std::snprintf(caption, sizeof caption, "global_Item_free : %x / type : %d",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(t)), v.type);
    win_caption_status(caption);
  }
  vm_var_table_clear(t);
  std::snprintf(caption, sizeof caption, "global_free : %x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(t)));
  win_caption_status(caption);
}
}  // namespace

// Makes the next engine_reset read the system file again and pass true to save_pending_reset.
void save_detail::engine_reset_reset() { g_first_done = false; }

void engine_reset() {
  // Taken before any step runs, because the flag is set only once the whole sequence has ended.
  bool first = !g_first_done;
  system_command_state_clear();
  save_flags_clear();
  vm_readmark_load();
  input_reset();
  screen_shift_reset();
  vm_skip_flags_clear();
  sound_reset_all();
  sprite_reset_all();
  vm_event_sweep();
  message_reset();
  vm_run_state_reset();
  if (first) save_system_file_read();
  // The eternal table is not touched here; ExecOut releases it, so its values outlive a restart of
  // the main script.
  release_table(vm_global_table());
  save_pending_reset(first);
  vm_threads_destroy_all();
  // The old threads are gone by now, so a new one is made current before the reset returns.
  vm_thread_switch(vm_thread_create(0));
  win_menu_state_update();
  g_first_done = true;
}

void ExecOut() {
  // The saves come before any release, while the tables, sprites and fonts still exist.
  vm_readmark_save();
  save_system_file_write();
  font_cache_save();
  sound_reset_all();
  win_caption_status("thumbnail");
  save_pending_free();
  win_caption_status("eternal");
  release_table(vm_eternal_table());
  win_caption_status("global");
  release_globals_with_captions();
  win_caption_status("save_global");
  win_caption_status("save_threadglobal");
  win_caption_status("save_local");
  win_caption_status("TESSEL");
  vm_threads_destroy_all();
  win_caption_status("ReleaseSpriteAll");
  sprite_free_all();
  win_caption_status("ReleaseEventAll");
  vm_event_clear_all();
  win_caption_status("FreeTesList");
  win_caption_status("RemoveFont");
  font_unload_all();
  win_caption_status("ForExec");
  vm_run_state_reset();
  win_caption_status("ExecOut - END");
}

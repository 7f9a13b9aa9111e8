// Reset and shutdown steps of subsystems not built yet: each does nothing for now, and the
// work that builds its subsystem replaces the definition in pending_save_steps.cpp.
#pragma once

void system_command_state_clear();  // active menu, leave request, queued and last command
void save_flags_clear();            // saving allowed, snapshot exists, save points enabled
void vm_readmark_load();
void vm_readmark_save();
void vm_skip_flags_clear();
void sound_reset_all();
void save_system_file_read();
void save_system_file_write();
void save_pending_reset(bool first);  // the pending save's header, snapshot tables and backlog
void save_pending_free();             // thumbnail and snapshot tables at shutdown
void system_command_queue(int command);

/*
 * Supplies empty bodies for steps that engine_reset and ExecOut call, so both sequences link and
 * keep their order.
 */
#include "save/pending_save_steps.h"

// See pending_save_steps.h.

void system_command_state_clear() {}
void save_flags_clear() {}
void vm_readmark_load() {}
void vm_readmark_save() {}
void vm_skip_flags_clear() {}
void sound_reset_all() {}
void save_system_file_read() {}
void save_system_file_write() {}
void save_pending_reset(bool) {}
void save_pending_free() {}
void system_command_queue(int) {}

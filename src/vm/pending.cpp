/*
 * Keeps one process-wide table of replaceable functions that starts as a copy of constant
 * do-nothing defaults; callers change members through a plain reference, and the reset copies the
 * defaults back over the whole table.
 */
#include "vm/pending.h"

#include "vm/reset_parts.h"

namespace {

void nothing() {}
int zero() { return 0; }
void no_mode(int) {}
void no_text(const char*) {}
void no_editor(const char*, int) {}
void no_link(vm_object*) {}

const vm_pending kDefaults = {
    .watch_refresh = nothing,
    .text_skip_now = zero,
    .skip_mode_set = no_mode,
    .choice_skip_active = zero,
    .readmark_link = no_link,
    .editor_open = no_editor,
    .load_object_check = no_text,
};

vm_pending g_pending = kDefaults;

}  // namespace

vm_pending& vm_pending_get() { return g_pending; }

const vm_pending& vm_pending_defaults() { return kDefaults; }

void vm_detail::pending_reset() { g_pending = kDefaults; }

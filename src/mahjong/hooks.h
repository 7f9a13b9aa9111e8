// The mahjong module's two contacts with the rest of the engine: the modal error box the
// variable bridge shows, and the script-error report for out-of-range builtin arguments.
#pragma once

// Receives the finished (Shift-JIS) text.
using mah_text_hook = void (*)(const char* text);

// nullptr restores the default: win_error_box for the box, vm_script_error for the report.
void mah_set_error_box_hook(mah_text_hook hook);
void mah_set_script_error_hook(mah_text_hook hook);
void mah_hooks_reset();

// printf-style; the text is cut at 1023 bytes like every box text.
void mah_error_box(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mah_script_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

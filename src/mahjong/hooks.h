// The mahjong module's two reports: the modal error box the variable bridge shows (the platform's
// error box) and the script-error report for out-of-range builtin arguments (the script machine's
// reporter). Tests see them through the headless box log and the reporter's hook.
#pragma once

// printf-style; the text is cut at 1023 bytes like every box text.
void mah_error_box(const char* format, ...) __attribute__((format(printf, 1, 2)));
void mah_script_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

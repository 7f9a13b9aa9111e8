// Script error reports. This reporter formats the message, keeps it for inspection and hands
// it to a hook; the full report (location, log, box) is installed through the same hook.
#pragma once

#include <string>
#include <vector>

// printf-style; the text is Shift-JIS.
void vm_script_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives every formatted report.
using vm_error_hook = void (*)(const char* text);
void vm_error_set_hook(vm_error_hook fn);

// Reports since the last call, oldest first (tests).
std::vector<std::string> vm_error_take();
// Forgets kept reports and restores the default hook.
void vm_error_reset();

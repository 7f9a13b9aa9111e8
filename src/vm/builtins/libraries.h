// The script machine's builtin libraries, one file each in this folder. Each returns its own
// table (entries in any order); the front end assembles them into the one table the dispatcher
// uses (app/builtins.h).
#pragma once

#include <span>

#include "vm/builtin.h"

std::span<const vm_builtin> vm_lib_calls();        // calling into objects, restarting, thread_begin
std::span<const vm_builtin> vm_lib_threads();      // thread ends, restart points, exit, system_end
std::span<const vm_builtin> vm_lib_clock();        // waits and the script clock
std::span<const vm_builtin> vm_lib_events();       // script events
std::span<const vm_builtin> vm_lib_debug();        // the debug log
std::span<const vm_builtin> vm_lib_strings();      // strings and dates
std::span<const vm_builtin> vm_lib_maths();        // mathematics, random numbers and timers
std::span<const vm_builtin> vm_lib_arrays();       // array creation and copies
std::span<const vm_builtin> vm_lib_text_files();   // text files
std::span<const vm_builtin> vm_lib_registry();     // the scripts' registry values
std::span<const vm_builtin> vm_lib_variables();    // variables by name
std::span<const vm_builtin> vm_lib_input();        // input state, pointer, input waits
std::span<const vm_builtin> vm_lib_click_areas();  // click areas
std::span<const vm_builtin> vm_lib_gestures();     // mouse gestures

// Builtins that call into objects, restart the thread and start threads.
#pragma once

#include <cstdint>

#include "vm/thread.h"

int bi_call(int argc, int discard);
int bi_load_library(int argc, int discard);
int bi_call_sub(int argc, int discard);
int bi_call_sub_str(int argc, int discard);
int bi_exec(int argc, int discard);
int bi_exec_func(int argc, int discard);
int bi_thread_begin(int argc, int discard);

// Starts a thread at the function of `key` (resolved from the current thread) with the current
// builtin's arguments 2..argc, lowest first, each with one more reference. The new thread is
// the newest of the list and runs from the next cycle on.
vm_thread* vm_thread_start(uint32_t key, int argc);

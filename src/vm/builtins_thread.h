// Builtins that end and inspect script threads, start child threads, give a thread a restart
// point, restart the game and end the program. They act through the thread states; the
// scheduler carries out the ends and restarts at the end of the cycle.
#pragma once

#include <cstdint>

#include "vm/thread.h"

int bi_thread_end(int argc, int discard);
int bi_thread_is_alive(int argc, int discard);
int bi_thread_begin_child(int argc, int discard);
int bi_thread_restart_at(int argc, int discard);
int bi_exit(int argc, int discard);
int bi_script_next(int argc, int discard);
int bi_system_end(int argc, int discard);

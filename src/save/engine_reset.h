// The two sequences that bring every subsystem to a known state: before each start of the
// main script, and once on every orderly shutdown.
#pragma once

void engine_reset();
void ExecOut();

// One reset for the saved-games folder's process-wide state, back to a fresh process: for tests
// (through engine_test_reset). Not the game-level reset: that is engine_reset (engine_reset.h),
// which runs the subsystems' own steps between runs of the main script.
#pragma once

void save_reset_all();

// One reset for the whole platform layer: every process-wide piece of state of src/platform/
// (sources, environment file, settings, window layer, boxes, input, gestures, joystick, click
// areas, picture key, random generator, the upcalls) back to a fresh process. For tests (through
// engine_test_reset) and a fresh start; the game-level reset is engine_reset (save/).
#pragma once

void platform_reset_all();

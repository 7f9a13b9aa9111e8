// The runtime's random generator: one linear congruential state for the whole process,
// shared by the random builtins, thread ids and every other user, so sequences match the
// games' expectations from a given seed.
#pragma once

#include <cstdint>

// Sets the generator's state (start-up seeds it from the time; tests seed it themselves).
void rand_seed(uint32_t seed);
// One draw, 0 .. 32767: state = state x 214013 + 2531011, result (state >> 16) & 0x7FFF.
int rand_next();

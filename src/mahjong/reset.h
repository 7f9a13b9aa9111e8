// One reset for the whole mahjong module: the native copies of the table variables, the
// variable access, the evaluation context and every scratch record, back to a fresh process.
// For tests (through engine_test_reset).
#pragma once

void mahjong_reset_all();

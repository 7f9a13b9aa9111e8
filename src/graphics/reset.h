// One reset for the whole graphics layer: every process-wide piece of state of src/graphics/
// (sprites, trackers, the compositor's lock and pacing, the screen view, pages, picture cache,
// readers' memos, the header cache, the vector-code limit) back to a
// fresh process. For tests (through engine_test_reset).
#pragma once

void graphics_reset_all();

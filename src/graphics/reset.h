// One reset for the whole graphics layer: every process-wide piece of state of src/graphics/
// (pages, picture cache, readers' memos, the header cache, the stand-ins of gfx_hooks, the
// vector-code limit) back to a fresh process. For tests (through engine_test_reset).
#pragma once

void graphics_reset_all();

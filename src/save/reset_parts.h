// The pieces of save_reset_all (save/reset.h): one per file that owns process-wide state.
// Internal to src/save/: only reset.cpp calls them.
#pragma once

namespace save_detail {

void engine_reset_reset();  // engine_reset.cpp: the next engine_reset is a first one again

}  // namespace save_detail

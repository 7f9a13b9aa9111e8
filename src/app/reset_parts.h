// The pieces of app_reset_all (app/reset.h): one per file that owns process-wide state.
// Internal to src/app/: only reset.cpp calls them.
#pragma once

namespace app_detail {

void state_reset();  // exit_paths.cpp: the front end's process record

}  // namespace app_detail

// The pieces of app_reset_all (app/reset.h): one per file that owns process-wide state.
// Internal to src/app/: only reset.cpp calls them.
#pragma once

namespace app_detail {

void state_reset();          // exit_paths.cpp: the front end's process record
void pending_steps_reset();  // pending_steps.cpp: the stand-ins' own state (the front page)

}  // namespace app_detail

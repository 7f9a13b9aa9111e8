// Steps the graphics code takes that belong to pieces not built yet: each is called where its
// Part needs it and does nothing for now; the work that builds the piece replaces the definition
// in pending_graphics_steps.cpp (docs/startup.md).
#pragma once

// Display modes: places the window for the current mode and menu band (full screen shown or
// hidden, or windowed).
void window_apply_placement();
// Movies in a window: validates the movie windows before the main window is painted.
void movie_window_validate();

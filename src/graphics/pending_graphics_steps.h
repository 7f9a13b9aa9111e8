// Steps the graphics code takes that belong to pieces not built yet: each is called where the
// engine needs it and does nothing for now; the work that builds the piece replaces the definition
// in pending_graphics_steps.cpp (docs/startup.md).
#pragma once

// Movies in a window: the movie windows follow the main window after it moved.
void movie_window_reposition();
// Movies in a window: validates the movie windows before the main window is painted.
void movie_window_validate();

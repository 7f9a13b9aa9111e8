// One reset for all of the text code's process-wide state, for tests between cases.
#pragma once

// Render mode back to 1; the text context, glyph page and line mask released; width list and
// render width override cleared; the loaded glyph cache freed without being written; the
// kinsoku lists forgotten (read again from the environment); the list of registered font files
// forgotten (the host's own list goes with host::reset_all); the message console zero (no page,
// no pending text, window closed) and the backlog empty; the links to the front end back to
// their defaults.
void text_reset_all();

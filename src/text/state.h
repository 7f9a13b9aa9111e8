// The process-wide records of the text files, one per file, reset only through text_reset_all
// (text/reset.h). Internal to text/.
#pragma once

namespace text_state {

void reset_render();       // render.cpp: render mode, text context, line mask, widths, override
void reset_glyph_cache();  // glyph_cache.cpp: the loaded cache, unloaded without being written
void reset_layout();       // layout.cpp: the kinsoku lists read from the environment
void reset_font_files();   // font_files.cpp: the list of registered font files
void reset_console();  // console.cpp: the console record, pending text, flags, buffers, voice lines
void reset_backlog();  // backlog.cpp: the backlog buffer and page mode

}  // namespace text_state

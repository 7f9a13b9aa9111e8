// Line layout for the message console: how many characters of the pending text make the next
// line, by their widths against the room left in the text box and the Japanese line-breaking
// rules (characters that may not begin a line, characters that may not end one), with the
// hanging indent after an opening quote.
#pragma once

#include <string>

#include "text/font_record.h"

// The quote markers of the console's step (set by its "「（", "）」", "「「" and "」」" rules).
struct layout_markers {
  int opener = 0;
  int closer = 0;
  int bracket = 0;  // "（" and "『" open a hanging indent like "「", "）" and "』" close it
};

// 1 when the character at `pos` may not begin a line (GYOUTOUKINSOKU) or may not end one
// (GYOUMATUKINSOKU); 0 for a null position, an empty text or a lead byte without its trail.
int kinsoku_line_head_forbidden(const char* pos);
int kinsoku_line_end_forbidden(const char* pos);

// Lays out one line of the console record `r` at its cursor: the line's characters leave the
// front of `pending` (Shift-JIS, NUL-free) into `line`. May change r->indent and set the render
// width override. An empty line means the first character does not fit where the cursor is.
void text_layout_line(font_record* r, std::string* pending, const layout_markers& markers,
                      std::string* line);

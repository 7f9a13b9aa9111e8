// The pieces of mahjong_reset_all (mahjong/reset.h): one per file that owns process-wide state.
// Internal to src/mahjong/: only reset.cpp and scoring.cpp call them.
#pragma once

namespace mahjong_detail {

void variables_reset();  // variables.cpp: native copies zeroed, the script machine's tables again
void eval_reset();       // scoring.cpp: the context and the scratch records (shape's included)
void shape_reset();      // shape.cpp: the shape operations' scratch record

}  // namespace mahjong_detail

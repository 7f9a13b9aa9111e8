/*
 * Runs the variable reset, then the evaluation reset, which calls shape_reset itself.
 */
#include "mahjong/reset.h"

#include "mahjong/reset_parts.h"

void mahjong_reset_all() {
  mahjong_detail::variables_reset();
  mahjong_detail::eval_reset();
}

// The high-quality scaler: a bilinear zoomed copy in 2.14 fixed point, the source rectangle's
// centre on the destination rectangle's centre, large copies split by rows over worker threads.
#pragma once

#include "graphics/page.h"

// Both pages must have the same depth; mixed depths draw nothing and say so on the debug
// output. The rectangles are clipped to their pages here, and every sample and its right and
// lower neighbours lie inside the clipped source. Zooms that are not finite and positive, or
// whose 2.14 step does not fit 32 bits, draw nothing. The call returns when every row is drawn.
void HQGrpModifyCopy(page* src, const page_rect* srect, page* dst, const page_rect* drect,
                     double xzoom, double yzoom);

/*
 * Resets the saved-games state through engine_reset_reset, its only piece.
 */
#include "save/reset.h"

#include "save/reset_parts.h"

void save_reset_all() { save_detail::engine_reset_reset(); }

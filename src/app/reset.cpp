/*
 * Forwards the public reset to the one piece behind it.
 */
#include "app/reset.h"

#include "app/reset_parts.h"

void app_reset_all() { app_detail::state_reset(); }

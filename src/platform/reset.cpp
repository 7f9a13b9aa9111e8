#include "platform/reset.h"

#include "platform/reset_parts.h"

void platform_reset_all() {
  // The hooks leave the window layer's table before the table itself is cleared.
  platform_detail::gesture_reset();
  platform_detail::joystick_reset();
  platform_detail::input_reset_all();
  platform_detail::click_area_reset();
  platform_detail::window_reset();
  platform_detail::msgbox_reset();
  platform_detail::sources_reset();
  platform_detail::env_reset();
  platform_detail::config_reset();
  platform_detail::hash_reset();
  platform_detail::random_reset();
  platform_detail::upcalls_reset();
}

/*
 * Forwards to the backend's box area, with null texts turned into empty ones.
 */
#include "host/msgbox.h"

#include "host/backend.h"

namespace host {

int message_box(HWND owner, const char* text, const char* caption, unsigned style) {
  return backend().boxes->show(owner, text ? text : "", caption ? caption : "", style);
}

}  // namespace host

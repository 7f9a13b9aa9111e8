/*
 * Hands clipboard and screen saver requests to the chosen DesktopBackend.
 */
#include "host/desktop.h"

#include "host/backend.h"

namespace host {

// Null becomes empty text, because a std::string cannot be built from a null pointer.
bool clipboard_set_text(const char* text) {
  return backend().desktop->clipboard_set(text ? text : "");
}

bool clipboard_get_text(std::string* text) { return backend().desktop->clipboard_get(text); }

void inhibit_screen_saver(bool on) { backend().desktop->inhibit_screen_saver(on); }

}  // namespace host

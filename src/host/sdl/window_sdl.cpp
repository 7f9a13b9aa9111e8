// SDL2 desktop side of the main window (filled in below).
#include <SDL.h>

#include "host/msgbox.h"
#include "host/window_backend.h"

namespace host::sdl_window {

bool init() { return false; }
void shutdown() {}
bool create(const char*, int, int) { return false; }
void destroy() {}
void pump_events(HWND) {}
void set_title(const char*) {}
void set_topmost(bool) {}
void raise() {}
void client_size(int* w, int* h) { *w = 0; *h = 0; }
void set_client_size(int, int) {}
void desktop_size(int* w, int* h) { *w = 1024; *h = 768; }
void work_area(int* x, int* y, int* w, int* h) { *x = 0; *y = 0; *w = 1024; *h = 740; }
bool clipboard_set(const std::string&) { return false; }
bool clipboard_get(std::string*) { return false; }
int message_box(const std::string&, const std::string&, unsigned) { return IDOK; }

}  // namespace host::sdl_window

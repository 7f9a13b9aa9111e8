// The backend choice: once per process, on the thread that becomes the main thread.
#include "host/backend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/headless/backend_headless.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_testing.h"

namespace host {
namespace {

std::once_flag g_init_once;
Backend g_backend;  // written once, inside the call_once
std::thread::id g_main_thread;

}  // namespace

void init_backend() {
  std::call_once(g_init_once, [] {
    g_main_thread = std::this_thread::get_id();
    const char* v = std::getenv("TESSEL_HOST");
    bool want_headless = v != nullptr && std::strcmp(v, "headless") == 0;
    // No desktop: the program still runs, without a window.
    if (want_headless || !sdl::make_backend(&g_backend)) g_backend = headless::make_backend();
  });
}

const Backend& backend() {
  init_backend();
  return g_backend;
}

const char* backend_name() { return backend().name; }

bool is_main_thread() {
  init_backend();
  return std::this_thread::get_id() == g_main_thread;
}

void shutdown_backend() {
  init_backend();
  if (HWND main = main_window()) destroy_window(main);
  clear_message_queue();
  backend().window->shutdown();
}

}  // namespace host

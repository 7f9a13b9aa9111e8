// Delivers the events of the input script named by TESSEL_INPUT, each when its time has come.
// Times count from the program's start (the headless backend is made then); an event due before
// the main window exists waits for it in the host's queue.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/headless/input_script.h"
#include "host/headless/window_testing.h"
#include "host/present.h"
#include "host/present_internal.h"
#include "host/system.h"
#include "host/window.h"

namespace host {
namespace {

struct Feed {
  bool loaded = false;
  uint32_t start = 0;
  size_t next = 0;
  std::vector<TimedMessage> events;
};
Feed g_feed;
std::mutex g_feed_mutex;

void load(Feed& f) {
  f.loaded = true;
  f.start = clock_ms();
  const char* path = std::getenv("TESSEL_INPUT");
  if (!path || !*path) return;
  std::vector<uint8_t> bytes;
  if (!read_file(path, &bytes)) {
    std::fprintf(stderr, "TESSEL_INPUT: cannot read %s\n", path);
    return;
  }
  std::string error;
  if (!parse_input_script(std::string(bytes.begin(), bytes.end()), &f.events, &error)) {
    std::fprintf(stderr, "TESSEL_INPUT: %s: %s\n", path, error.c_str());
    f.events.clear();
  }
}

void deliver(const TimedMessage& m) {
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      headless_key(static_cast<uint32_t>(m.wparam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      headless_key(static_cast<uint32_t>(m.wparam), false);
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      headless_mouse(m.message, GET_X_LPARAM(m.lparam), GET_Y_LPARAM(m.lparam), m.wparam);
      break;
    case WM_TESSEL_CAPTURE:
      // Engine paths are Shift-JIS; the script is written in UTF-8.
      present_internal::capture_request_post(utf8_to_sjis(m.file));
      break;
    default:
      headless_inject(MSG{main_window(), m.message, m.wparam, m.lparam, clock_ms()});
      break;
  }
}

}  // namespace

void headless::input_feed_start() {
  std::lock_guard lock(g_feed_mutex);
  if (!g_feed.loaded) load(g_feed);
}

void headless::input_feed_pump() {
  std::vector<TimedMessage> due;
  {
    std::lock_guard lock(g_feed_mutex);
    if (!g_feed.loaded) load(g_feed);
    uint32_t elapsed = clock_ms() - g_feed.start;
    while (g_feed.next < g_feed.events.size() && g_feed.events[g_feed.next].at_ms <= elapsed)
      due.push_back(g_feed.events[g_feed.next++]);
  }
  for (const auto& m : due) deliver(m);
}

void headless::input_feed_reset() {
  std::lock_guard lock(g_feed_mutex);
  g_feed = Feed{};
}

}  // namespace host

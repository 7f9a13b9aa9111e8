// The main window and its queue, shared by both backends; the backend (host/backend.h) adds
// the desktop: the window it shows, its events, its size.
#include "host/window.h"
#include "host/headless/window_testing.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "host/backend.h"
#include "host/state.h"
#include "host/system.h"
#include "host/window_internal.h"

// What was asked of a window; the desktop's answer for the main window comes from the backend.
struct host_window {
  std::string title;  // Shift-JIS
  int client_w = 0;
  int client_h = 0;
  WNDPROC proc = nullptr;
  // Set by the main thread, read by any thread holding a handle (with or without the lock).
  std::atomic<bool> destroyed{false};
  bool invalid = false;
  RECT update{0, 0, 0, 0};
  RECT painting{0, 0, 0, 0};
};

namespace host {
namespace {

struct MenuItem {
  bool checked = false;
  bool enabled = true;
};
struct Timer {
  HWND w;
  uintptr_t id;
  uint32_t period;
  uint32_t due;
};

// Everything the window code keeps for the process, reset as one by host::reset_all.
struct WindowState {
  std::deque<MSG> queue;
  // Desktop events that came while there was no main window, for the next one.
  std::deque<MSG> early;
  bool quit_posted = false;
  int quit_code = 0;
  std::deque<std::string> dropped;
  std::deque<std::pair<void (*)(void*), void*>> main_work;
  // Two keyboard states: as the desktop produced the key messages (for their previous-state
  // bit), and as of the last key message taken from the queue, which is what the engine and
  // character translation see: a Shift released after a letter was typed still shifts that
  // letter.
  bool async_keys[256] = {};
  bool keys[256] = {};
  // The window itself is made and destroyed by the main thread.
  host_window* main = nullptr;
  std::vector<Timer> timers;     // main thread only
  std::map<int, MenuItem> menu;  // main thread only
  int menu_redraws = 0;
};

// One lock over the state and everything threads other than the main one may touch.
std::mutex g_mutex;
WindowState g;
// A destroyed window stays allocated so that a stale handle in a queued message never dangles;
// a reset keeps them too.
std::vector<std::unique_ptr<host_window>> g_windows;

// Whether w is the main window. The main thread sets the main window under the lock; this reads
// it there too, so any thread may ask.
bool is_main_window(HWND w) {
  std::lock_guard lock(g_mutex);
  return w == g.main;
}

void push_locked(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  g.queue.push_back(MSG{w, msg, wp, lp, clock_ms()});
}

// A desktop event: one for no window while there is no main window (a close or a key in the first
// milliseconds of the run, before the window is made) waits for the next main window instead of
// being lost, as it would wait in the desktop's own queue.
void queue_desktop_locked(const MSG& m) {
  if (m.hwnd == nullptr && (g.main == nullptr || g.main->destroyed)) {
    g.early.push_back(m);
    return;
  }
  g.queue.push_back(m);
}

void push_desktop_locked(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  queue_desktop_locked(MSG{w, msg, wp, lp, clock_ms()});
}

bool is_key_message(uint32_t m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// Windows scan codes of the keys the engine names (set 1; extended keys carry E0).
struct ScanEntry {
  uint32_t vk;
  uint16_t scan;
  bool extended;
};
constexpr ScanEntry kScan[] = {
    {VK_ESCAPE, 0x01, false},   {'1', 0x02, false},          {'2', 0x03, false},
    {'3', 0x04, false},         {'4', 0x05, false},          {'5', 0x06, false},
    {'6', 0x07, false},         {'7', 0x08, false},          {'8', 0x09, false},
    {'9', 0x0A, false},         {'0', 0x0B, false},          {VK_OEM_MINUS, 0x0C, false},
    {VK_OEM_PLUS, 0x0D, false}, {VK_BACK, 0x0E, false},      {VK_TAB, 0x0F, false},
    {'Q', 0x10, false},         {'W', 0x11, false},          {'E', 0x12, false},
    {'R', 0x13, false},         {'T', 0x14, false},          {'Y', 0x15, false},
    {'U', 0x16, false},         {'I', 0x17, false},          {'O', 0x18, false},
    {'P', 0x19, false},         {VK_OEM_4, 0x1A, false},     {VK_OEM_6, 0x1B, false},
    {VK_RETURN, 0x1C, false},   {VK_CONTROL, 0x1D, false},   {VK_LCONTROL, 0x1D, false},
    {'A', 0x1E, false},         {'S', 0x1F, false},          {'D', 0x20, false},
    {'F', 0x21, false},         {'G', 0x22, false},          {'H', 0x23, false},
    {'J', 0x24, false},         {'K', 0x25, false},          {'L', 0x26, false},
    {VK_OEM_1, 0x27, false},    {VK_OEM_7, 0x28, false},     {VK_OEM_3, 0x29, false},
    {VK_SHIFT, 0x2A, false},    {VK_LSHIFT, 0x2A, false},    {VK_OEM_5, 0x2B, false},
    {'Z', 0x2C, false},         {'X', 0x2D, false},          {'C', 0x2E, false},
    {'V', 0x2F, false},         {'B', 0x30, false},          {'N', 0x31, false},
    {'M', 0x32, false},         {VK_OEM_COMMA, 0x33, false}, {VK_OEM_PERIOD, 0x34, false},
    {VK_OEM_2, 0x35, false},    {VK_RSHIFT, 0x36, false},    {VK_MULTIPLY, 0x37, false},
    {VK_MENU, 0x38, false},     {VK_LMENU, 0x38, false},     {VK_SPACE, 0x39, false},
    {VK_CAPITAL, 0x3A, false},  {VK_F1, 0x3B, false},        {VK_F2, 0x3C, false},
    {VK_F3, 0x3D, false},       {VK_F4, 0x3E, false},        {VK_F5, 0x3F, false},
    {VK_F6, 0x40, false},       {VK_F7, 0x41, false},        {VK_F8, 0x42, false},
    {VK_F9, 0x43, false},       {VK_F10, 0x44, false},       {VK_NUMLOCK, 0x45, false},
    {VK_SCROLL, 0x46, false},   {VK_NUMPAD7, 0x47, false},   {VK_NUMPAD8, 0x48, false},
    {VK_NUMPAD9, 0x49, false},  {VK_SUBTRACT, 0x4A, false},  {VK_NUMPAD4, 0x4B, false},
    {VK_NUMPAD5, 0x4C, false},  {VK_NUMPAD6, 0x4D, false},   {VK_ADD, 0x4E, false},
    {VK_NUMPAD1, 0x4F, false},  {VK_NUMPAD2, 0x50, false},   {VK_NUMPAD3, 0x51, false},
    {VK_NUMPAD0, 0x52, false},  {VK_DECIMAL, 0x53, false},   {VK_OEM_102, 0x56, false},
    {VK_F11, 0x57, false},      {VK_F12, 0x58, false},       {VK_F13, 0x64, false},
    {VK_F14, 0x65, false},      {VK_F15, 0x66, false},       {VK_F16, 0x67, false},
    {VK_F17, 0x68, false},      {VK_F18, 0x69, false},       {VK_F19, 0x6A, false},
    {VK_F20, 0x6B, false},      {VK_F21, 0x6C, false},       {VK_F22, 0x6D, false},
    {VK_F23, 0x6E, false},      {VK_F24, 0x76, false},       {VK_RCONTROL, 0x1D, true},
    {VK_DIVIDE, 0x35, true},    {VK_RMENU, 0x38, true},      {VK_HOME, 0x47, true},
    {VK_UP, 0x48, true},        {VK_PRIOR, 0x49, true},      {VK_LEFT, 0x4B, true},
    {VK_RIGHT, 0x4D, true},     {VK_END, 0x4F, true},        {VK_DOWN, 0x50, true},
    {VK_NEXT, 0x51, true},      {VK_INSERT, 0x52, true},     {VK_DELETE, 0x53, true},
    {VK_LWIN, 0x5B, true},      {VK_RWIN, 0x5C, true},       {VK_APPS, 0x5D, true},
};

// The character a printable key gives on a US layout (0: none). Ctrl with a letter gives the
// control character, as the desktop's keyboard translation does.
int key_char(uint32_t vk, bool shift, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    return static_cast<int>(shift ? vk : vk + 32);
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : static_cast<int>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<int>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return '\r';
    case VK_BACK:
      return 8;
    case VK_TAB:
      return 9;
    case VK_ESCAPE:
      return 0x1B;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DECIMAL:
      return '.';
    case VK_DIVIDE:
      return '/';
    case VK_OEM_1:
      return shift ? ':' : ';';
    case VK_OEM_PLUS:
      return shift ? '+' : '=';
    case VK_OEM_COMMA:
      return shift ? '<' : ',';
    case VK_OEM_MINUS:
      return shift ? '_' : '-';
    case VK_OEM_PERIOD:
      return shift ? '>' : '.';
    case VK_OEM_2:
      return shift ? '?' : '/';
    case VK_OEM_3:
      return shift ? '~' : '`';
    case VK_OEM_4:
      return shift ? '{' : '[';
    case VK_OEM_5:
      return shift ? '|' : '\\';
    case VK_OEM_6:
      return shift ? '}' : ']';
    case VK_OEM_7:
      return shift ? '"' : '\'';
    default:
      return 0;
  }
}

void set_key_in(bool* keys, uint32_t vk, bool down) {
  keys[vk & 0xFF] = down;
  // The generic modifier follows either side.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      keys[VK_SHIFT] = keys[VK_LSHIFT] || keys[VK_RSHIFT];
      break;
    case VK_LCONTROL:
    case VK_RCONTROL:
      keys[VK_CONTROL] = keys[VK_LCONTROL] || keys[VK_RCONTROL];
      break;
    case VK_LMENU:
    case VK_RMENU:
      keys[VK_MENU] = keys[VK_LMENU] || keys[VK_RMENU];
      break;
    default:
      break;
  }
}

void set_key_locked(uint32_t vk, bool down) { set_key_in(g.async_keys, vk, down); }

// A key message leaves the queue: the engine's keyboard state follows it. A generic modifier
// is told apart by its scan code and extended bit, as the desktop does.
void take_key_locked(const MSG& m) {
  if (!is_key_message(m.message)) return;
  bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
  uint32_t vk = static_cast<uint32_t>(m.wParam) & 0xFF;
  uint32_t scan = (static_cast<uint32_t>(m.lParam) >> 16) & 0xFF;
  bool ext = (static_cast<uint32_t>(m.lParam) & KF_EXTENDED_BIT) != 0;
  switch (vk) {
    case VK_SHIFT:
      vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
      break;
    case VK_CONTROL:
      vk = ext ? VK_RCONTROL : VK_LCONTROL;
      break;
    case VK_MENU:
      vk = ext ? VK_RMENU : VK_LMENU;
      break;
    default:
      break;
  }
  set_key_in(g.keys, vk, down);
}

// hold_main_thread_work's count on this thread.
thread_local int t_work_holds = 0;

// Serves the main-thread work queued by other threads (called first by peek_message).
void serve_main_thread_work() {
  for (;;) {
    std::pair<void (*)(void*), void*> job;
    {
      std::lock_guard lock(g_mutex);
      if (g.main_work.empty()) return;
      job = g.main_work.front();
      g.main_work.pop_front();
    }
    job.first(job.second);
  }
}

}  // namespace

// ---- window ----

HWND create_main_window(const char* class_name, const char* title, int client_w, int client_h,
                        WNDPROC proc) {
  auto w = std::make_unique<host_window>();
  w->title = title ? title : "";
  w->client_w = client_w;
  w->client_h = client_h;
  w->proc = proc;
  if (!backend().window->create(class_name ? class_name : "", w->title, client_w, client_h)) {
    return nullptr;
  }
  HWND h = w.get();
  {
    std::lock_guard lock(g_mutex);
    g_windows.push_back(std::move(w));
    g.main = h;
    for (MSG& m : g.early) {
      m.hwnd = h;
      g.queue.push_back(m);
    }
    g.early.clear();
  }
  send_message(h, WM_CREATE, 0, 0);
  return h;
}

void destroy_window(HWND w) {
  if (w == nullptr || w->destroyed) return;
  send_message(w, WM_DESTROY, 0, 0);
  bool main;
  {
    std::lock_guard lock(g_mutex);
    w->destroyed = true;
    std::erase_if(g.timers, [w](const Timer& t) { return t.w == w; });
    main = w == g.main;
  }
  if (main) backend().window->destroy();
}

HWND main_window() {
  std::lock_guard lock(g_mutex);
  return (g.main != nullptr && !g.main->destroyed) ? g.main : nullptr;
}

// ---- queue ----

void post_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  std::lock_guard lock(g_mutex);
  push_locked(w, msg, wp, lp);
}

void post_quit_message(int exit_code) {
  std::lock_guard lock(g_mutex);
  g.quit_posted = true;
  g.quit_code = exit_code;
}

bool peek_message(MSG* out, bool remove) {
  const bool held = t_work_holds > 0;
  if (is_main_thread()) {
    if (!held) serve_main_thread_work();
    backend().window->pump_events(main_window());
  }
  std::lock_guard lock(g_mutex);
  if (!g.queue.empty()) {
    *out = g.queue.front();
    if (remove) {
      g.queue.pop_front();
      take_key_locked(*out);
    }
    return true;
  }
  if (g.quit_posted && !held) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(g.quit_code)), 0,
               clock_ms()};
    if (remove) g.quit_posted = false;
    return true;
  }
  // Paint and timers are made on demand, after everything posted, as the desktop does; they
  // stay until validated or, for a timer, until taken.
  if (g.main != nullptr && !g.main->destroyed && g.main->invalid) {
    *out = MSG{g.main, WM_PAINT, 0, 0, clock_ms()};
    if (remove) {
      g.main->painting = g.main->update;
      g.main->invalid = false;
      g.main->update = RECT{0, 0, 0, 0};
    }
    return true;
  }
  if (!g.timers.empty() && is_main_thread()) {
    uint32_t now = clock_ms();
    for (Timer& t : g.timers) {
      if (static_cast<int32_t>(now - t.due) >= 0 && t.w != nullptr && !t.w->destroyed) {
        *out = MSG{t.w, WM_TIMER, t.id, 0, now};
        if (remove) t.due = now + t.period;
        return true;
      }
    }
  }
  return false;
}

void set_timer(HWND w, uintptr_t id, uint32_t period_ms) {
  if (w == nullptr) return;
  std::lock_guard lock(g_mutex);
  uint32_t due = clock_ms() + period_ms;
  for (Timer& t : g.timers) {
    if (t.w == w && t.id == id) {
      t.period = period_ms;
      t.due = due;
      return;
    }
  }
  g.timers.push_back(Timer{w, id, period_ms, due});
}

bool kill_timer(HWND w, uintptr_t id) {
  std::lock_guard lock(g_mutex);
  for (size_t i = 0; i < g.timers.size(); ++i) {
    if (g.timers[i].w == w && g.timers[i].id == id) {
      g.timers.erase(g.timers.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void invalidate_rect(HWND w, const RECT* r) {
  if (w == nullptr || w->destroyed) return;
  int cw = 0, ch = 0;
  client_size(w, &cw, &ch);
  std::lock_guard lock(g_mutex);
  RECT add = r != nullptr ? *r : RECT{0, 0, cw, ch};
  if (add.right <= add.left || add.bottom <= add.top) return;
  if (!w->invalid) {
    w->update = add;
    w->invalid = true;
    return;
  }
  w->update.left = std::min(w->update.left, add.left);
  w->update.top = std::min(w->update.top, add.top);
  w->update.right = std::max(w->update.right, add.right);
  w->update.bottom = std::max(w->update.bottom, add.bottom);
}

void validate_window(HWND w) {
  if (w == nullptr) return;
  std::lock_guard lock(g_mutex);
  w->invalid = false;
  w->update = RECT{0, 0, 0, 0};
}

RECT paint_rect(HWND w) {
  if (w == nullptr) return RECT{0, 0, 0, 0};
  std::lock_guard lock(g_mutex);
  return w->painting;
}

bool update_rect(HWND w, RECT* out) {
  if (w == nullptr) return false;
  std::lock_guard lock(g_mutex);
  if (out != nullptr) *out = w->update;
  return w->invalid;
}

void translate_message(const MSG* m) {
  if (m == nullptr) return;
  if (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN) return;
  std::lock_guard lock(g_mutex);
  bool shift = g.keys[VK_SHIFT];
  bool ctrl = g.keys[VK_CONTROL];
  bool alt = g.keys[VK_MENU];
  // AltGr arrives as Ctrl+Alt: no control characters from it.
  int ch = key_char(static_cast<uint32_t>(m->wParam), shift, ctrl && !alt);
  if (ch == 0) return;
  uint32_t msg = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // The character goes in front of what was queued after the key, as the desktop does.
  g.queue.push_front(MSG{m->hwnd, msg, static_cast<WPARAM>(ch), m->lParam, m->time});
}

LRESULT dispatch_message(const MSG* m) {
  if (m == nullptr || m->hwnd == nullptr) return 0;
  return send_message(m->hwnd, m->message, m->wParam, m->lParam);
}

LRESULT send_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (w == nullptr || w->destroyed || w->proc == nullptr) return 0;
  return w->proc(w, msg, wp, lp);
}

LRESULT default_window_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      destroy_window(w);
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_F4 && (lp & KF_ALTDOWN_BIT) != 0) post_message(w, WM_CLOSE, 0, 0);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      validate_window(w);
      return 0;
    default:
      return 0;
  }
}

void clear_message_queue() {
  std::lock_guard lock(g_mutex);
  g.queue.clear();
  g.quit_posted = false;
  g.quit_code = 0;
}

void run_on_main_thread(void (*fn)(void*), void* ctx) {
  if (is_main_thread()) {
    fn(ctx);
    return;
  }
  std::lock_guard lock(g_mutex);
  g.main_work.emplace_back(fn, ctx);
}

void hold_main_thread_work() { ++t_work_holds; }
void release_main_thread_work() { --t_work_holds; }

bool dropped_file_take(std::string* sjis_path) {
  std::lock_guard lock(g_mutex);
  if (g.dropped.empty()) return false;
  *sjis_path = std::move(g.dropped.front());
  g.dropped.pop_front();
  return true;
}

bool key_is_down(uint32_t vk) {
  std::lock_guard lock(g_mutex);
  return g.keys[vk & 0xFF];
}

LPARAM key_lparam(uint32_t scan, bool extended, bool alt_down, bool was_down, bool down) {
  uint32_t v = 1u | ((scan & 0xFF) << 16);
  if (extended) v |= KF_EXTENDED_BIT;
  if (alt_down) v |= KF_ALTDOWN_BIT;
  if (was_down) v |= KF_PREVIOUS_BIT;
  if (!down) v |= KF_TRANSITION_BIT;
  return static_cast<LPARAM>(v);
}

uint32_t vk_scan_code(uint32_t vk, bool* extended) {
  for (const ScanEntry& e : kScan) {
    if (e.vk == vk) {
      if (extended) *extended = e.extended;
      return e.scan;
    }
  }
  if (extended) *extended = false;
  return 0;
}

// ---- window helpers ----

void set_window_title(HWND w, const char* title) {
  if (w == nullptr) return;
  std::string t = title ? title : "";
  {
    std::lock_guard lock(g_mutex);
    w->title = t;
  }
  if (is_main_window(w)) backend().window->set_title(t);
}

std::string window_title(HWND w) {
  if (w == nullptr) return {};
  std::lock_guard lock(g_mutex);
  return w->title;
}

void set_topmost(HWND w, bool on) {
  if (w == nullptr) return;
  if (is_main_window(w)) backend().window->set_topmost(on);
}

void raise_window(HWND w) {
  // Other threads' calls do nothing, before they touch the window record at all.
  if (w == nullptr || !is_main_thread()) return;
  if (is_main_window(w)) backend().window->raise();
}

void client_size(HWND w, int* width, int* height) {
  *width = 0;
  *height = 0;
  if (w == nullptr) return;
  if (is_main_window(w)) {
    backend().window->client_size(width, height);
    return;
  }
  *width = w->client_w;
  *height = w->client_h;
}

void set_client_size(HWND w, int width, int height) {
  if (w == nullptr) return;
  w->client_w = width;
  w->client_h = height;
  if (is_main_window(w)) backend().window->set_client_size(width, height);
}

void desktop_size(int* width, int* height) { backend().window->desktop_size(width, height); }

void work_area(int* x, int* y, int* width, int* height) {
  backend().window->work_area(x, y, width, height);
}

// ---- window geometry and full screen ----

bool window_rect(HWND w, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  if (w == nullptr || !is_main_window(w)) return false;
  return backend().window->window_rect(out);
}

int menu_bar_height() { return backend().window->menu_rows(); }

void move_window(HWND w, int x, int y, int width, int height, bool repaint) {
  if (w == nullptr || !is_main_window(w)) return;
  RECT before{};
  backend().window->window_rect(&before);
  int cw0 = 0, ch0 = 0;
  client_size(w, &cw0, &ch0);
  WINDOWPOS pos{w, x, y, width, height, 0};
  send_message(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  if (pos.cx < 0) pos.cx = 0;
  if (pos.cy < 0) pos.cy = 0;
  backend().window->set_window_rect(pos.x, pos.y, pos.cx, pos.cy);
  RECT r{};
  backend().window->window_rect(&r);
  pos.x = r.left;
  pos.y = r.top;
  pos.cx = r.right - r.left;
  pos.cy = r.bottom - r.top;
  // As on the desktop, a move that changes nothing sends no WM_MOVE, and one that keeps the
  // client size no WM_SIZE.
  const bool moved = r.left != before.left || r.top != before.top;
  int cw = 0, ch = 0;
  client_size(w, &cw, &ch);
  const bool sized = cw != cw0 || ch != ch0;
  if (!moved && !sized) pos.flags |= SWP_NOMOVE | SWP_NOSIZE;
  send_message(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  if (moved) send_message(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top + menu_bar_height()));
  WPARAM kind = backend().window->is_minimised()   ? SIZE_MINIMIZED
                : backend().window->is_maximised() ? SIZE_MAXIMIZED
                                                   : SIZE_RESTORED;
  if (sized) send_message(w, WM_SIZE, kind, MAKELPARAM(cw, ch));
  if (repaint) invalidate_rect(w, nullptr);
}

void set_window_resizable(HWND w, bool on) {
  if (w == nullptr || !is_main_window(w)) return;
  MINMAXINFO info{};
  send_message(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  backend().window->set_resizable(on, info.min_track_size.x, info.min_track_size.y);
}

bool window_is_minimised(HWND w) {
  return w != nullptr && is_main_window(w) && backend().window->is_minimised();
}
bool window_is_maximised(HWND w) {
  return w != nullptr && is_main_window(w) && backend().window->is_maximised();
}
void restore_window(HWND w) {
  if (w != nullptr && is_main_window(w)) backend().window->restore();
}
bool window_is_foreground(HWND w) {
  return w != nullptr && is_main_window(w) && backend().window->is_foreground();
}

bool display_mode_get(int index, DisplayMode* out) {
  if (index < 0) return false;
  return backend().window->display_mode(index, out);
}

bool display_mode_offered(const DisplayMode& m) {
  DisplayMode d{};
  for (int i = 0; display_mode_get(i, &d); ++i) {
    if (d.width == m.width && d.height == m.height && (m.bpp == 0 || d.bpp == m.bpp) &&
        (m.refresh == 0 || d.refresh == m.refresh)) {
      return true;
    }
  }
  return false;
}

bool fullscreen_enter(HWND w, const DisplayMode& mode, bool change_mode) {
  if (w == nullptr || !is_main_window(w) || mode.width <= 0 || mode.height <= 0) return false;
  return backend().window->fullscreen_enter(mode, change_mode);
}
bool fullscreen_leave(HWND w) {
  if (w == nullptr || !is_main_window(w)) return false;
  return backend().window->fullscreen_leave();
}
bool fullscreen_active(HWND w) {
  return w != nullptr && is_main_window(w) && backend().window->fullscreen_active();
}

std::vector<TopLevelWindow> top_level_windows() { return backend().window->others(); }
bool window_placement_get(uintptr_t id, WindowPlacement* out) {
  return backend().window->placement_get(id, out);
}
bool window_placement_set(uintptr_t id, const WindowPlacement& p) {
  return backend().window->placement_set(id, p);
}

// ---- menu model ----

void menu_set_checked(int command, bool checked) {
  auto it = g.menu.find(command);
  if (it != g.menu.end()) it->second.checked = checked;
}
void menu_set_enabled(int command, bool enabled) {
  auto it = g.menu.find(command);
  if (it != g.menu.end()) it->second.enabled = enabled;
}
void menu_delete(int command) { g.menu.erase(command); }
bool menu_is_checked(int command) {
  auto it = g.menu.find(command);
  return it != g.menu.end() && it->second.checked;
}
bool menu_is_enabled(int command) {
  auto it = g.menu.find(command);
  return it != g.menu.end() && it->second.enabled;
}
bool menu_exists(int command) { return g.menu.count(command) != 0; }
void menu_reset(const std::vector<int>& commands) {
  g.menu.clear();
  for (int c : commands) g.menu[c] = MenuItem{};
  g.menu_redraws = 0;
}
void menu_redraw() { ++g.menu_redraws; }
int menu_redraw_count() { return g.menu_redraws; }

// ---- reset ----

void state::reset_window() {
  std::lock_guard lock(g_mutex);
  // Old handles stay allocated: queued messages or hooks may still name them.
  if (g.main != nullptr) g.main->destroyed = true;
  g = WindowState{};
}

// ---- backend side ----

namespace window_internal {

void push(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  std::lock_guard lock(g_mutex);
  push_desktop_locked(w, msg, wp, lp);
}

void inject(const MSG& m) {
  std::lock_guard lock(g_mutex);
  if (is_key_message(m.message)) {
    set_key_locked(static_cast<uint32_t>(m.wParam),
                   m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN);
  }
  queue_desktop_locked(m);
}

bool async_key_down(uint32_t vk) {
  std::lock_guard lock(g_mutex);
  return g.async_keys[vk & 0xFF];
}

bool note_key(uint32_t vk, bool down) {
  std::lock_guard lock(g_mutex);
  bool was = g.async_keys[vk & 0xFF];
  set_key_locked(vk, down);
  return was;
}

void push_dropped_file(const std::string& sjis) {
  HWND w = main_window();
  std::lock_guard lock(g_mutex);
  g.dropped.push_back(sjis);
  push_desktop_locked(w, WM_DROPFILES, 1, 0);
}

}  // namespace window_internal

}  // namespace host

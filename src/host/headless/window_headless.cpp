// The headless main window: a record of what was asked of it, desktop events injected by tests
// or read from the input script.
#include <mutex>

#include "host/headless/backend_headless.h"
#include "host/headless/input_script.h"
#include "host/headless/window_testing.h"
#include "host/window_internal.h"

namespace host {
namespace {

class HeadlessWindow : public WindowBackend {
 public:
  bool create(const std::string& class_name, const std::string&, int client_w,
              int client_h) override {
    std::lock_guard lock(mutex_);
    int dw = s_.desktop_w, dh = s_.desktop_h;
    s_ = State{};
    s_.desktop_w = dw;
    s_.desktop_h = dh;
    s_.window.exists = true;
    s_.window.class_name = class_name;
    s_.client_w = client_w;
    s_.client_h = client_h;
    return true;
  }
  // The size stays what it was, as on the record of a destroyed window.
  void destroy() override {
    std::lock_guard lock(mutex_);
    s_.window = HeadlessWindowState{};
  }
  void pump_events(HWND) override { headless::input_feed_pump(); }
  void set_title(const std::string&) override {}
  void set_topmost(bool on) override {
    std::lock_guard lock(mutex_);
    s_.window.topmost = on;
    ++s_.window.topmost_calls;
  }
  void raise() override {
    std::lock_guard lock(mutex_);
    ++s_.window.raises;
  }
  void client_size(int* w, int* h) override {
    std::lock_guard lock(mutex_);
    *w = s_.client_w;
    *h = s_.client_h;
  }
  void set_client_size(int w, int h) override {
    std::lock_guard lock(mutex_);
    s_.client_w = w;
    s_.client_h = h;
  }
  void desktop_size(int* w, int* h) override {
    std::lock_guard lock(mutex_);
    *w = s_.desktop_w;
    *h = s_.desktop_h;
  }
  void set_desktop_size(int w, int h) {
    std::lock_guard lock(mutex_);
    s_.desktop_w = w;
    s_.desktop_h = h;
  }
  void work_area(int* x, int* y, int* w, int* h) override {
    *x = 0;
    *y = 0;
    *w = 1024;
    *h = 740;
  }
  void shutdown() override {}
  void reset() override {
    {
      std::lock_guard lock(mutex_);
      s_ = State{};
    }
    headless::input_feed_reset();
  }

  HeadlessWindowState state() {
    std::lock_guard lock(mutex_);
    return s_.window.exists ? s_.window : HeadlessWindowState{};
  }

 private:
  struct State {
    HeadlessWindowState window;
    int client_w = 0, client_h = 0;
    // The desktop's size: 1024 x 768 until a test sets another; a new window keeps it.
    int desktop_w = 1024, desktop_h = 768;
  };
  std::mutex mutex_;
  State s_;
};

HeadlessWindow& window() {
  static HeadlessWindow w;
  return w;
}

}  // namespace

WindowBackend* headless::window_area() { return &window(); }

HeadlessWindowState headless_window_state() { return window().state(); }

void headless_set_desktop_size(int width, int height) { window().set_desktop_size(width, height); }

void headless_inject(const MSG& m) { window_internal::inject(m); }

void headless_key(uint32_t vk, bool down) {
  HWND w = main_window();
  bool was_down = window_internal::note_key(vk, down);
  bool alt = window_internal::async_key_down(VK_MENU);
  bool is_alt = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
  // Alt and keys pressed while it is held, and F10, are system keys; the Alt release that ends
  // the combination is a system key too.
  bool sys = alt || is_alt || vk == VK_F10;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  bool ext = false;
  uint32_t scan = vk_scan_code(vk, &ext);
  // The messages name a side's modifier by the generic key; the scan code tells the side.
  uint32_t wp = vk;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) wp = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) wp = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) wp = VK_MENU;
  window_internal::push(w, msg, wp, key_lparam(scan, ext, alt, was_down, down));
}

void headless_mouse(uint32_t message, int x, int y, WPARAM mk_flags) {
  window_internal::push(main_window(), message, mk_flags, MAKELPARAM(x, y));
}

void headless_drop_file(const char* sjis_path) {
  window_internal::push_dropped_file(sjis_path ? sjis_path : "");
}

}  // namespace host

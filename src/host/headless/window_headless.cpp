// The headless main window: a record of what was asked of it, desktop events injected by tests
// or read from the input script.
#include <mutex>

#include "host/headless/backend_headless.h"
#include "host/headless/input_script.h"
#include "host/headless/window_testing.h"
#include "host/window_internal.h"

namespace host {
namespace {

// One plain mutex guards every field, and it does not nest: a method that still has work needing
// the lock in another method must let go first.
class HeadlessWindow : public WindowBackend {
 public:
  bool create(const std::string& class_name, const std::string&, int client_w,
              int client_h) override {
    std::lock_guard lock(mutex_);
    int dw = s_.desktop_w, dh = s_.desktop_h;
    // Everything but the desktop size starts from its default, so call counts, the full-screen
    // flag and any minimised or foreground setting made before creation are dropped.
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
    // Clears exists, so window_rect and fullscreen_enter fail until the next create.
    s_.window = HeadlessWindowState{};
  }
  void pump_events(HWND) override { headless::input_feed_pump(); }
  void set_title(const std::string&) override {}
  void set_topmost(bool on) override {
    std::lock_guard lock(mutex_);
    s_.window.topmost = on;
    // Counted even when the value does not change, so redundant calls show up in the record.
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
    // Only records the size: unlike the full-screen changes, this queues no WM_SIZE.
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
  // Fixed values that do not follow set_desktop_size.
  void work_area(int* x, int* y, int* w, int* h) override {
    *x = 0;
    *y = 0;
    *w = 1024;
    *h = 740;
  }
  // The rectangle is position plus client size, with no frame added: a 640 x 480 window at (10,
  // 20) gives {10, 20, 650, 500}. Without a window *out is left alone.
  bool window_rect(RECT* out) override {
    std::lock_guard lock(mutex_);
    if (!s_.window.exists) return false;
    *out = RECT{s_.window.x, s_.window.y, s_.window.x + s_.client_w, s_.window.y + s_.client_h};
    return true;
  }
  // The desktop keeps a full-screen window where it is.
  void set_window_rect(int x, int y, int w, int h) override {
    std::lock_guard lock(mutex_);
    // Counted before the full-screen check, so requests that are then ignored are counted too.
    ++s_.window.moves;
    if (s_.window.fullscreen) return;
    s_.window.x = x;
    s_.window.y = y;
    s_.client_w = w;
    s_.client_h = h;
  }
  int menu_rows() override { return 0; }
  void set_resizable(bool on, int min_w, int min_h) override {
    std::lock_guard lock(mutex_);
    s_.window.resizable = on;
    s_.window.min_w = min_w;
    s_.window.min_h = min_h;
  }
  bool is_minimised() override {
    std::lock_guard lock(mutex_);
    return s_.minimised;
  }
  bool is_maximised() override {
    std::lock_guard lock(mutex_);
    return s_.maximised;
  }
  void restore() override {
    std::lock_guard lock(mutex_);
    // Clears both flags, so a window that was maximised and then minimised comes back at normal
    // size, not maximised.
    s_.minimised = s_.maximised = false;
  }
  bool is_foreground() override {
    std::lock_guard lock(mutex_);
    return s_.foreground;
  }
  bool display_mode(int index, DisplayMode* out) override {
    std::lock_guard lock(mutex_);
    // The first index past the list fails and leaves *out alone, so counting up from 0 until false
    // lists every mode.
    if (index < 0 || index >= static_cast<int>(modes_.size())) return false;
    *out = modes_[index];
    return true;
  }
  // Like the desktop-sized window of the real backend, the client takes the mode's size.
  bool fullscreen_enter(const DisplayMode& mode, bool change_mode) override {
    // A unique_lock, because the lock has to end before report_size and not at the end of the
    // scope.
    std::unique_lock lock(mutex_);
    if (refuse_ || !s_.window.exists) return false;
    // Saved only on the first entry. Going from a 640 x 480 window at (50, 40) to 1024 x 768 and
    // then straight to 800 x 600 keeps {50, 40, 690, 520}; saving again would make leaving restore
    // the first mode's size.
    if (!s_.window.fullscreen) {
      s_.saved =
          RECT{s_.window.x, s_.window.y, s_.window.x + s_.client_w, s_.window.y + s_.client_h};
    }
    s_.window.fullscreen = true;
    s_.window.fullscreen_mode = mode;
    s_.window.mode_changed = change_mode;
    ++s_.window.fullscreen_enters;
    s_.window.x = s_.window.y = 0;
    s_.client_w = mode.width;
    s_.client_h = mode.height;
    // report_size takes the mutex again through client_size, so calling it with the lock held
    // would deadlock.
    lock.unlock();
    report_size();
    return true;
  }
  bool fullscreen_leave() override {
    std::unique_lock lock(mutex_);
    // Leaving while not full screen succeeds without being counted and without a WM_SIZE.
    if (!s_.window.fullscreen) return true;
    s_.window.fullscreen = false;
    ++s_.window.fullscreen_leaves;
    s_.window.x = s_.saved.left;
    s_.window.y = s_.saved.top;
    // The saved rectangle holds edges, so the size is their difference: {50, 40, 690, 520} gives
    // back 640 x 480.
    s_.client_w = s_.saved.right - s_.saved.left;
    s_.client_h = s_.saved.bottom - s_.saved.top;
    lock.unlock();
    report_size();
    return true;
  }
  // The desktop reports a full-screen change of the client size as its own event.
  void report_size() {
    int w = 0, h = 0;
    client_size(&w, &h);
    // The width goes in the low 16 bits and the height in the high 16: 1024 x 768 is sent as
    // 0x03000400.
    window_internal::push(main_window(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
  }
  bool fullscreen_active() override {
    std::lock_guard lock(mutex_);
    return s_.window.fullscreen;
  }
  std::vector<TopLevelWindow> others() override {
    std::lock_guard lock(mutex_);
    return others_;
  }
  bool placement_get(uintptr_t id, WindowPlacement* out) override {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < others_.size(); ++i) {
      // The two lists are matched by index and may differ in length: a window listed without a
      // placement counts as not found.
      if (others_[i].id == id && i < placements_.size()) {
        *out = placements_[i];
        return true;
      }
    }
    return false;
  }
  bool placement_set(uintptr_t id, const WindowPlacement& p) override {
    std::lock_guard lock(mutex_);
    // Counted before the search, so sets for an unknown id are included.
    ++placement_sets_;
    for (size_t i = 0; i < others_.size(); ++i) {
      if (others_[i].id == id && i < placements_.size()) {
        placements_[i] = p;
        return true;
      }
    }
    return false;
  }

  void set_modes(const std::vector<DisplayMode>& m) {
    std::lock_guard lock(mutex_);
    modes_ = m;
  }
  void set_refuse(bool on) {
    std::lock_guard lock(mutex_);
    refuse_ = on;
  }
  void set_shown(bool minimised, bool maximised) {
    std::lock_guard lock(mutex_);
    s_.minimised = minimised;
    s_.maximised = maximised;
  }
  void set_foreground(bool on) {
    std::lock_guard lock(mutex_);
    s_.foreground = on;
  }
  void set_others(const std::vector<TopLevelWindow>& w, const std::vector<WindowPlacement>& p) {
    std::lock_guard lock(mutex_);
    // Replaces both lists together, since they are matched by index. The count of placement sets
    // runs on; only reset clears it.
    others_ = w;
    placements_ = p;
  }
  std::vector<WindowPlacement> placements() {
    std::lock_guard lock(mutex_);
    return placements_;
  }
  int placement_sets() {
    std::lock_guard lock(mutex_);
    return placement_sets_;
  }
  void shutdown() override {}
  void reset() override {
    {
      std::lock_guard lock(mutex_);
      // Unlike create, this also puts the desktop back to its default size.
      s_ = State{};
      modes_ = default_modes();
      refuse_ = false;
      others_.clear();
      placements_.clear();
      placement_sets_ = 0;
    }
    // Runs after the inner scope has released the mutex, so the input feed's code is not called
    // under it.
    headless::input_feed_reset();
  }

  HeadlessWindowState state() {
    std::lock_guard lock(mutex_);
    // Calls such as set_topmost change the record even before create; the check hides that and
    // reports defaults until a window exists.
    return s_.window.exists ? s_.window : HeadlessWindowState{};
  }

 private:
  struct State {
    HeadlessWindowState window;
    int client_w = 0, client_h = 0;
    // The desktop's size: 1024 x 768 until a test sets another; a new window keeps it.
    int desktop_w = 1024, desktop_h = 768;
    bool minimised = false, maximised = false, foreground = true;
    RECT saved{0, 0, 0, 0};  // the window's rectangle before full screen
  };
  static std::vector<DisplayMode> default_modes() { return {{1024, 768, 32, 60}}; }
  std::mutex mutex_;
  State s_;
  std::vector<DisplayMode> modes_ = default_modes();
  // Kept outside State, like the modes and the other windows, so it outlasts create and destroy.
  bool refuse_ = false;
  std::vector<TopLevelWindow> others_;
  std::vector<WindowPlacement> placements_;
  int placement_sets_ = 0;
};

// The single instance, built on first use. The backend record and the test functions below share
// it, which is how a test's settings reach the engine's calls.
HeadlessWindow& window() {
  static HeadlessWindow w;
  return w;
}

}  // namespace

WindowBackend* headless::window_area() { return &window(); }

HeadlessWindowState headless_window_state() { return window().state(); }

void headless_set_desktop_size(int width, int height) { window().set_desktop_size(width, height); }

void headless_set_display_modes(const std::vector<DisplayMode>& modes) {
  window().set_modes(modes);
}
void headless_refuse_fullscreen(bool refuse) { window().set_refuse(refuse); }
void headless_set_window_shown(bool minimised, bool maximised) {
  window().set_shown(minimised, maximised);
}
void headless_set_foreground(bool foreground) { window().set_foreground(foreground); }
void headless_set_other_windows(const std::vector<TopLevelWindow>& windows,
                                const std::vector<WindowPlacement>& placements) {
  window().set_others(windows, placements);
}
std::vector<WindowPlacement> headless_other_placements() { return window().placements(); }
int headless_placement_sets() { return window().placement_sets(); }

void headless_inject(const MSG& m) { window_internal::inject(m); }

void headless_key(uint32_t vk, bool down) {
  HWND w = main_window();
  // The new key state is noted first, so the Alt state read on the next line is the one after this
  // event.
  bool was_down = window_internal::note_key(vk, down);
  bool alt = window_internal::async_key_down(VK_MENU);
  // Alt's own messages are system keys by this test, whatever the Alt state read above says.
  bool is_alt = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
  // Alt and keys pressed while it is held, and F10, are system keys; the Alt release that ends
  // the combination is a system key too.
  bool sys = alt || is_alt || vk == VK_F10;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  bool ext = false;
  // Looked up from the original key, before the sides are folded together below; from the generic
  // key the side would be lost.
  uint32_t scan = vk_scan_code(vk, &ext);
  // The messages name a side's modifier by the generic key; the scan code tells the side.
  uint32_t wp = vk;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) wp = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) wp = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) wp = VK_MENU;
  window_internal::push(w, msg, wp, key_lparam(scan, ext, alt, was_down, down));
}

void headless_mouse(uint32_t message, int x, int y, WPARAM mk_flags) {
  // Each coordinate keeps only its low 16 bits: (10, 20) becomes 0x0014000A, and x = -1 becomes
  // 0xFFFF, which the receiver must read as signed.
  window_internal::push(main_window(), message, mk_flags, MAKELPARAM(x, y));
}

void headless_drop_file(const char* sjis_path) {
  // A null path is passed on as an empty one, not skipped.
  window_internal::push_dropped_file(sjis_path ? sjis_path : "");
}

}  // namespace host

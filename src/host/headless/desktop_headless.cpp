// Headless clipboard (in memory), screen saver and input method (nothing to ask of).
#include <mutex>
#include <string>

#include "host/headless/backend_headless.h"

namespace host {
namespace {

// Every access to the clipboard text takes the mutex, so set, get and reset may come from
// different threads.
class HeadlessDesktop : public DesktopBackend {
 public:
  bool clipboard_set(const std::string& sjis) override {
    std::lock_guard lock(mutex_);
    clipboard_ = sjis;
    return true;
  }
  // Succeeds even when nothing was ever copied: the caller then gets an empty string, not a
  // failure.
  bool clipboard_get(std::string* sjis) override {
    std::lock_guard lock(mutex_);
    *sjis = clipboard_;
    return true;
  }
  void inhibit_screen_saver(bool) override {}
  void reset() override {
    std::lock_guard lock(mutex_);
    clipboard_.clear();
  }

 private:
  std::mutex mutex_;
  std::string clipboard_;  // Shift-JIS
};

class HeadlessIme : public ImeBackend {
 public:
  void set_text_input(bool) override {}
  void reset() override {}
};

}  // namespace

// A function-local static is built on first use, so the area is ready however early it is asked
// for; the caller gets a pointer it doesn't own.
DesktopBackend* headless::desktop_area() {
  static HeadlessDesktop d;
  return &d;
}

ImeBackend* headless::ime_area() {
  static HeadlessIme i;
  return &i;
}

}  // namespace host

// SDL2 clipboard, screen saver and input method.
#include <SDL.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "host/encoding.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_sdl.h"

namespace host::sdl {
namespace {

// The desktop's clipboard belongs to the main thread: other threads ask it and wait.
struct ClipJob {
  std::string text;  // UTF-8
  bool set = false;
  bool ok = false;
  bool done = false;
  std::mutex m;
  std::condition_variable cv;
};

void clip_job(void* ctx) {
  auto* j = static_cast<ClipJob*>(ctx);
  bool ok = j->set ? clipboard_set_utf8(j->text) : clipboard_get_utf8(&j->text);
  std::lock_guard lock(j->m);
  j->ok = ok;
  j->done = true;
  j->cv.notify_all();
}

bool clip_on_main(ClipJob* j) {
  if (is_main_thread()) {
    clip_job(j);
  } else {
    run_on_main_thread(clip_job, j);
    std::unique_lock lock(j->m);
    j->cv.wait(lock, [&] { return j->done; });
  }
  return j->ok;
}

class SdlDesktop : public DesktopBackend {
 public:
  bool clipboard_set(const std::string& sjis) override {
    ClipJob j;
    j.text = sjis_to_utf8(sjis);
    j.set = true;
    return clip_on_main(&j);
  }
  bool clipboard_get(std::string* sjis) override {
    ClipJob j;
    if (!clip_on_main(&j)) return false;
    *sjis = utf8_to_sjis(j.text);
    return true;
  }
  void inhibit_screen_saver(bool on) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // SDL asks the desktop for an inhibition held by this process, dropped when it ends.
    if (on) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
  }
  // The desktop's clipboard is not the process's to forget.
  void reset() override {}
};

class SdlIme : public ImeBackend {
 public:
  void set_text_input(bool on) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  void reset() override { set_text_input(false); }
};

}  // namespace

DesktopBackend* desktop_area() {
  static SdlDesktop d;
  return &d;
}

ImeBackend* ime_area() {
  static SdlIme i;
  return &i;
}

}  // namespace host::sdl

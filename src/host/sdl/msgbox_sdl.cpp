// SDL boxes: shown by the main thread (a box asked for on another thread is queued for it and
// shown inside its next peek_message while the asking thread waits), drawn with ImGui, or with
// the desktop's own box when ImGui cannot be set up.
#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "host/encoding.h"
#include "host/msgbox.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/msgbox_imgui.h"
#include "host/sdl/msgbox_sdl.h"
#include "host/sdl/window_sdl.h"
#include "host/sdl/window_testing.h"

namespace host::sdl {

int message_box_unshown_answer(unsigned style) {
  switch (style & 0xF) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

namespace {

// Shows a box on the calling (main) thread; returns the Win32 result id.
int show_on_main(const std::string& utf8_text, const std::string& utf8_caption, unsigned style) {
  SDL_Window* owner = static_cast<SDL_Window*>(native());
  if (video_up()) {
    int drawn = imgui_message_box(owner, utf8_text, utf8_caption, style);
    if (drawn > 0) return drawn;
  }
  // No ImGui window or no Japanese font: the desktop's own box.
  struct Set {
    int ids[3];
    const char* names[3];
    int count;
    int escape;  // the answer of Escape and of closing the box
  };
  Set set;
  switch (style & 0xF) {
    case MB_OKCANCEL:
      set = {{IDOK, IDCANCEL}, {"OK", "キャンセル"}, 2, IDCANCEL};
      break;
    case MB_ABORTRETRYIGNORE:
      set = {{IDABORT, IDRETRY, IDIGNORE}, {"中止", "再試行", "無視"}, 3, 0};
      break;
    case MB_YESNOCANCEL:
      set = {{IDYES, IDNO, IDCANCEL}, {"はい", "いいえ", "キャンセル"}, 3, IDCANCEL};
      break;
    case MB_YESNO:
      set = {{IDYES, IDNO}, {"はい", "いいえ"}, 2, IDNO};
      break;
    case MB_RETRYCANCEL:
      set = {{IDRETRY, IDCANCEL}, {"再試行", "キャンセル"}, 2, IDCANCEL};
      break;
    default:
      set = {{IDOK}, {"OK"}, 1, IDOK};
      break;
  }
  // The labels above are Shift-JIS in the program; the desktop wants UTF-8.
  std::string labels[3];
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < set.count; ++i) {
    labels[i] = sjis_to_utf8(set.names[i]);
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (set.ids[i] == set.escape) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[i] = SDL_MessageBoxButtonData{flags, set.ids[i], labels[i].c_str()};
  }
  Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  switch (style & 0xF0) {
    case MB_ICONERROR:
      flags |= SDL_MESSAGEBOX_ERROR;
      break;
    case MB_ICONWARNING:
      flags |= SDL_MESSAGEBOX_WARNING;
      break;
    default:
      flags |= SDL_MESSAGEBOX_INFORMATION;
      break;
  }
  SDL_MessageBoxData data{flags,   owner,  utf8_caption.c_str(), utf8_text.c_str(), set.count,
                          buttons, nullptr};
  int chosen = 0;
  if (SDL_ShowMessageBox(&data, &chosen) != 0) {
    std::fprintf(stderr, "[box] %s: %s\n", utf8_caption.c_str(), utf8_text.c_str());
    return message_box_unshown_answer(style);
  }
  if (chosen < IDOK) chosen = set.escape != 0 ? set.escape : set.ids[0];
  return chosen;
}

struct BoxRequest {
  std::string text, caption;
  unsigned style = 0;
  int result = 0;
  bool done = false;
  std::mutex m;
  std::condition_variable cv;
};

void serve_box(void* ctx) {
  auto* r = static_cast<BoxRequest*>(ctx);
  int result = show_on_main(r->text, r->caption, r->style);
  std::lock_guard lock(r->m);
  r->result = result;
  r->done = true;
  r->cv.notify_all();
}

class SdlBoxes : public BoxBackend {
 public:
  int show(HWND, const std::string& text, const std::string& caption, unsigned style) override {
    BoxRequest req;
    req.text = sjis_to_utf8(text);
    req.caption = sjis_to_utf8(caption);
    req.style = style;
    if (is_main_thread()) {
      serve_box(&req);
      return req.result;
    }
    run_on_main_thread(serve_box, &req);
    std::unique_lock lock(req.m);
    req.cv.wait(lock, [&] { return req.done; });
    return req.result;
  }
  // The desktop test's frame hook goes; boxes keep no other state.
  void reset() override { set_box_frame_hook(nullptr); }
};

}  // namespace

BoxBackend* box_area() {
  static SdlBoxes b;
  return &b;
}

}  // namespace host::sdl

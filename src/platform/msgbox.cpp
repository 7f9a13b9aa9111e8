#include "platform/msgbox.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/encoding.h"
#include "host/system.h"
#include "platform/reset_parts.h"
#include "platform/window.h"

namespace {

std::mutex g_park_mutex;
std::condition_variable g_park_cv;
unsigned g_park_generation = 0;

enum class Kind { error_retry, error, warning, message, question };

unsigned style_of(Kind k) {
  switch (k) {
    case Kind::error_retry:
      return WIN_STYLE_ERROR_RETRY;
    case Kind::error:
      return WIN_STYLE_ERROR;
    case Kind::warning:
      return WIN_STYLE_WARNING;
    case Kind::message:
      return WIN_STYLE_MESSAGE;
    case Kind::question:
      return WIN_STYLE_QUESTION;
  }
  return WIN_STYLE_MESSAGE;
}

// What comes before a box: the before-modal hook (error boxes) and bringing the window to the
// front. Both change the screen or the window, which only the main thread may do.
struct BeforeBox {
  bool modal = false;
  bool done = false;
  std::mutex m;
  std::condition_variable cv;
};

void before_box_on_main(void* ctx) {
  auto* job = static_cast<BeforeBox*>(ctx);
  if (job->modal) win_modal_hook_call();
  host::raise_window(win_main_get());
  std::lock_guard lock(job->m);
  job->done = true;
  job->cv.notify_all();
}

// On another thread the main thread does it at its next pump while this thread waits, as it
// then waits for the box itself.
void before_box(bool modal) {
  BeforeBox job;
  job.modal = modal;
  host::run_on_main_thread(before_box_on_main, &job);
  std::unique_lock lock(job.m);
  job.cv.wait(lock, [&] { return job.done; });
}

int show(Kind kind, const char* fmt, va_list args) {
  char text[WIN_BOX_TEXT_MAX];
  win_box_format(text, fmt, args);
  before_box(kind == Kind::error_retry || kind == Kind::error);
  if (kind == Kind::error_retry || kind == Kind::error || kind == Kind::warning) {
    win_clipboard_add(text);
  }
  return host::message_box(win_main_get(), text, win_main_title().c_str(), style_of(kind));
}

void fatal_exit(void*) {
  if (win_hook_fn hook = win_exit_hook_get()) hook();
  host::exit_process(-1);
}

}  // namespace

void win_box_format(char (&out)[WIN_BOX_TEXT_MAX], const char* fmt, va_list args) {
  out[0] = '\0';
  if (fmt == nullptr) return;
  int n = std::vsnprintf(out, sizeof out, fmt, args);
  if (n < 0) {
    out[0] = '\0';
    return;
  }
  if (static_cast<size_t>(n) < sizeof out) return;
  // Cut at 1023 bytes, and never on the first byte of a two-byte character.
  size_t len = sizeof out - 1;
  size_t i = 0;
  while (i < len) {
    if (host::sjis_lead(static_cast<unsigned char>(out[i]))) {
      if (i + 1 >= len) break;
      i += 2;
    } else {
      ++i;
    }
  }
  out[i] = '\0';
}

int win_error_box_retry(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = show(Kind::error_retry, fmt, args);
  va_end(args);
  if (r == IDRETRY) return IDRETRY;
  // Cancel: the process ends on the main thread, which may be running the engine meanwhile.
  if (host::is_main_thread()) fatal_exit(nullptr);
  unsigned generation;
  {
    std::lock_guard lock(g_park_mutex);
    generation = g_park_generation;
  }
  host::run_on_main_thread(fatal_exit, nullptr);
  std::unique_lock lock(g_park_mutex);
  g_park_cv.wait(lock, [&] { return g_park_generation != generation; });
  return IDCANCEL;
}

void win_error_box(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  show(Kind::error, fmt, args);
  va_end(args);
}

void win_warning_box(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  show(Kind::warning, fmt, args);
  va_end(args);
}

int win_message_box(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = show(Kind::message, fmt, args);
  va_end(args);
  return r;
}

int win_question_box(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = show(Kind::question, fmt, args);
  va_end(args);
  return r == IDYES ? 1 : 0;
}

void win_box_release_waiting_threads() {
  std::lock_guard lock(g_park_mutex);
  ++g_park_generation;
  g_park_cv.notify_all();
}

void platform_detail::msgbox_reset() { win_box_release_waiting_threads(); }

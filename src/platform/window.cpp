#include "platform/window.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "host/desktop.h"
#include "host/encoding.h"
#include "host/system.h"
#include "platform/platform_hooks.h"

namespace {

HWND g_main = nullptr;

std::mutex g_title_mutex;
char g_title[WIN_TEXT_MAX] = {};

bool g_hooks_zeroed = false;
std::array<msg_hook, WIN_HOOK_SLOTS> g_hooks{};
int g_hook_result = 0;

// Boxes put their text on the clipboard from any thread.
std::mutex g_clip_mutex;
int g_clip_append = 0;

win_hook_fn g_modal_hook = nullptr;
win_hook_fn g_exit_hook = nullptr;

char g_drop_file[WIN_TEXT_MAX] = {};
char g_script_file[WIN_TEXT_MAX] = {};
int g_script_line = 0;
int g_topmost = 0;

bool g_help_read = false;
char g_help_file[2048] = {};

std::map<HWND, WNDPROC> g_link_labels;

// Copies at most size - 1 bytes, never ending inside a two-byte Shift-JIS character.
void copy_cut(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = 0;
  if (src != nullptr) {
    while (src[n] != '\0' && n < size - 1) {
      unsigned char c = static_cast<unsigned char>(src[n]);
      if (host::sjis_lead(c)) {
        if (src[n + 1] == '\0' || n + 2 > size - 1) break;
        n += 2;
      } else {
        ++n;
      }
    }
    std::memcpy(dst, src, n);
  }
  dst[n] = '\0';
}

void hooks_zero_once() {
  if (!g_hooks_zeroed) {
    g_hooks.fill(nullptr);
    g_hooks_zeroed = true;
  }
}

bool hook_present(msg_hook h) {
  for (msg_hook x : g_hooks) {
    if (x == nullptr) return false;
    if (x == h) return true;
  }
  return false;
}

// The object name without folders and extension; "\" may be a trail byte, so walk characters.
std::string base_name(const char* name) {
  size_t start = 0;
  size_t n = std::strlen(name);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (host::sjis_lead(c) && i + 1 < n) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') start = i + 1;
  }
  std::string out(name + start, n - start);
  size_t dot = out.rfind('.');
  if (dot != std::string::npos && dot > 0) out.resize(dot);
  return out;
}

// Another thread may hold the clipboard lock while it waits for the main thread to reach the
// desktop's clipboard for it: the main thread keeps serving that work while it waits here.
std::unique_lock<std::mutex> clip_lock() {
  std::unique_lock lock(g_clip_mutex, std::defer_lock);
  if (!host::is_main_thread()) {
    lock.lock();
    return lock;
  }
  while (!lock.try_lock()) {
    MSG m;
    host::peek_message(&m, false);
    std::this_thread::yield();
  }
  return lock;
}

void set_caption(const char* text) {
  if (g_main != nullptr) host::set_window_title(g_main, text);
}

}  // namespace

void win_main_set(HWND w) { g_main = w; }
HWND win_main_get() { return g_main; }

const char* win_main_title() {
  std::string t = host::window_title(g_main);
  std::lock_guard lock(g_title_mutex);
  copy_cut(g_title, sizeof g_title, t.c_str());
  return g_title;
}

LRESULT win_main_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  int outer = g_hook_result;
  g_hook_result = 0;
  if (msg == WM_DESTROY) {
    host::post_quit_message(0);
    g_hook_result = outer;
    return 1;
  }
  hooks_zero_once();
  // A hook may add or remove hooks while it runs: walk a copy, and skip hooks removed meanwhile.
  std::array<msg_hook, WIN_HOOK_SLOTS> table = g_hooks;
  int claimed = 0;
  for (msg_hook h : table) {
    if (h == nullptr) break;
    if (!hook_present(h)) continue;
    claimed |= h(w, msg, wp, lp);
  }
  int result = g_hook_result;
  g_hook_result = outer;
  if (claimed != 0) return result;
  return host::default_window_proc(w, msg, wp, lp);
}

void win_hook_result_set(int result) { g_hook_result = result; }

int win_hook_add(msg_hook hook) {
  hooks_zero_once();
  if (hook == nullptr) return 1;
  for (msg_hook& slot : g_hooks) {
    if (slot == hook) return 1;
    if (slot == nullptr) {
      slot = hook;
      return 0;
    }
  }
  return 1;
}

int win_hook_remove(msg_hook hook) {
  hooks_zero_once();
  for (int i = 0; i < WIN_HOOK_SLOTS && g_hooks[i] != nullptr; ++i) {
    if (g_hooks[i] == hook) {
      for (int j = i; j + 1 < WIN_HOOK_SLOTS; ++j) g_hooks[j] = g_hooks[j + 1];
      g_hooks[WIN_HOOK_SLOTS - 1] = nullptr;
      return 0;
    }
  }
  return 1;
}

int win_pump_messages() {
  int count = 0;
  MSG m;
  while (host::peek_message(&m, true)) {
    if (m.message == WM_QUIT) host::exit_process(static_cast<int>(static_cast<intptr_t>(m.wParam)));
    host::translate_message(&m);
    if (m.message < 0xC000) host::dispatch_message(&m);
    ++count;
  }
  return count;
}

int win_clipboard_set(const char* text) {
  auto lock = clip_lock();
  host::clipboard_set_text(text ? text : "");
  g_clip_append = 1;
  return 0;
}

int win_clipboard_add(const char* text) {
  auto lock = clip_lock();
  std::string add = text ? text : "";
  std::string out = add;
  if (g_clip_append) {
    std::string old;
    if (!host::clipboard_get_text(&old)) old.clear();
    if (old.size() > WIN_CLIPBOARD_LIMIT - 1) old.resize(WIN_CLIPBOARD_LIMIT - 1);
    if (old.size() + add.size() < WIN_CLIPBOARD_LIMIT) out = old + add;
  }
  host::clipboard_set_text(out.c_str());
  g_clip_append = 0;
  return 0;
}

void win_modal_hook_set(win_hook_fn fn) { g_modal_hook = fn; }
void win_modal_hook_call() {
  if (g_modal_hook != nullptr) g_modal_hook();
}
void win_exit_hook_set(win_hook_fn fn) { g_exit_hook = fn; }
win_hook_fn win_exit_hook_get() { return g_exit_hook; }

void win_drop_file_clear() { g_drop_file[0] = '\0'; }
const char* win_drop_file_get() { return g_drop_file; }
void win_drop_file_set(const char* sjis_path) { copy_cut(g_drop_file, sizeof g_drop_file, sjis_path); }

void win_caption_status(const char* text) {
  platform_state_hooks& h = platform_hooks();
  if (h.silent() != 0 || h.skipping_to_choice() != 0) return;
  set_caption(text ? text : "");
}

void win_caption_script_line() {
  platform_state_hooks& h = platform_hooks();
  if (h.silent() != 0) return;
  char name[WIN_TEXT_MAX] = {};
  int line = 0;
  if (h.script_position(name, sizeof name, &line) == 0) return;
  name[sizeof name - 1] = '\0';
  copy_cut(g_script_file, sizeof g_script_file, base_name(name).c_str());
  g_script_line = line;
  if (h.skipping_to_choice() != 0) return;
  char caption[WIN_TEXT_MAX + 16];
  std::snprintf(caption, sizeof caption, "%s(%d)", g_script_file, g_script_line);
  set_caption(caption);
}

const char* win_script_position_file() { return g_script_file; }
int win_script_position_line() { return g_script_line; }

void win_cleanup_screen() {
  platform_state_hooks& h = platform_hooks();
  win_caption_status("KATAZUKE");
  int band = h.menu_band_auto_show_get();
  h.window_set_fullscreen(0);
  h.screen_detach_front_page();
  h.menu_band_auto_show_set(band);
  win_caption_status("KATAZUKE - END");
}

void win_request_windowed() { platform_hooks().vm_screen_mode_set(0); }
void win_request_fullscreen() { platform_hooks().vm_screen_mode_set(1); }

int win_topmost_set(int on) {
  int previous = g_topmost;
  if (on != -1) g_topmost = on;
  if (g_main != nullptr) host::set_topmost(g_main, g_topmost != 0);
  return previous;
}

int win_topmost_get() { return g_topmost; }

void win_help_open() {
  if (!g_help_read) {
    if (platform_hooks().env_string("HELP_FILE", g_help_file, sizeof g_help_file) == 0 ||
        g_help_file[0] == '\0') {
      std::snprintf(g_help_file, sizeof g_help_file, "%s", "none");
    }
    g_help_file[sizeof g_help_file - 1] = '\0';
    g_help_read = true;
  }
  if (host::ascii_iequal(g_help_file, "none")) {
    host::menu_delete(IDM_HELP);
    host::menu_delete(IDM_HELP_2);
    host::menu_redraw();
    return;
  }
  win_modal_hook_call();
  std::string target;
  if (std::strstr(g_help_file, "://") != nullptr) {
    target = host::sjis_to_utf8(g_help_file);
  } else {
    target = host::resolve_path(g_help_file);
    // The opener reads a leading "-" as an option.
    if (!target.empty() && target[0] == '-') target = "./" + target;
  }
  host::open_document(target);
}

void win_link_label_attach(HWND control, WNDPROC previous) { g_link_labels[control] = previous; }
void win_link_label_detach(HWND control) { g_link_labels.erase(control); }

LRESULT win_link_label_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) return platform_hooks().link_label_paint(w);
  auto it = g_link_labels.find(w);
  if (it != g_link_labels.end() && it->second != nullptr) return it->second(w, msg, wp, lp);
  return host::default_window_proc(w, msg, wp, lp);
}

void win_menu_state_update() {
  platform_state_hooks& h = platform_hooks();
  bool full = h.fullscreen_active() != 0;
  host::menu_set_checked(IDM_FULLSCREEN, full);
  host::menu_set_checked(IDM_WINDOW, !full);
  host::menu_set_enabled(IDM_SAVE_SCREEN, !full);
  bool can_save = h.saving_available() != 0 && h.input_disabled() == 0;
  host::menu_set_enabled(IDM_SAVE, can_save);
  host::menu_set_enabled(IDM_SAVE_AS, can_save);
  host::menu_set_enabled(IDM_QUICK_SAVE, can_save);
  host::menu_set_checked(IDM_TOPMOST, g_topmost != 0);
  host::menu_set_enabled(IDM_NEXT_CHOICE, h.next_choice_available() != 0);
  host::menu_set_enabled(IDM_PREVIOUS_CHOICE, h.previous_choice_available() != 0);
  int movie = h.movie_play_method();
  host::menu_set_checked(IDM_MOVIE_NONE, movie == 0);
  host::menu_set_checked(IDM_MOVIE_MCI, movie == 1);
  host::menu_set_checked(IDM_MOVIE_DSHOW, movie == 2);
  int difficulty = h.difficulty();
  for (int i = 0; i < 5; ++i) host::menu_set_checked(IDM_DIFFICULTY_0 + i, difficulty == i);
  int speed = h.game_speed();
  for (int i = 0; i < 4; ++i) host::menu_set_checked(IDM_GAME_SPEED_0 + i, speed == i);
  host::menu_redraw();
}

void win_state_reset() {
  g_main = nullptr;
  {
    std::lock_guard lock(g_title_mutex);
    g_title[0] = '\0';
  }
  g_hooks.fill(nullptr);
  g_hooks_zeroed = true;
  g_hook_result = 0;
  {
    std::lock_guard lock(g_clip_mutex);
    g_clip_append = 0;
  }
  g_modal_hook = nullptr;
  g_exit_hook = nullptr;
  g_drop_file[0] = '\0';
  g_script_file[0] = '\0';
  g_script_line = 0;
  g_topmost = 0;
  g_help_read = false;
  g_help_file[0] = '\0';
  g_link_labels.clear();
}

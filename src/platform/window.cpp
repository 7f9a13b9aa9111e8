/*
 * Routes each message of the main window through an ordered hook table and falls back to the
 * host's default procedure when no hook claims it. win_pump_messages takes messages from the queue
 * and dispatches them; a hook answers by returning non-zero and, for a result other than 0,
 * calling win_hook_result_set while it runs. The clipboard, caption, help and menu helpers share
 * the same state record and ask the upper layers through the upcall table. window_reset returns
 * all of it to the starting state.
 */
#include "platform/window.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "host/desktop.h"
#include "host/encoding.h"
#include "host/system.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/reset_parts.h"
#include "platform/upcalls.h"

namespace {

// The window layer's state, in one record. Other threads reach the clipboard's append flag
// (under g_clip_mutex) and the main window (g_main, beside the record).
struct window_layer_state {
  bool hooks_zeroed = false;
  // Filled from the front without gaps: the first null ends the table, and every walk stops there.
  std::array<msg_hook, WIN_HOOK_SLOTS> hooks{};
  // Holds a value only while win_main_proc runs its hooks; it is 0 again for each new message.
  int hook_result = 0;
  // 1 after win_clipboard_set, 0 after win_clipboard_add, so only the first add after a set
  // appends.
  int clip_append = 0;
  win_hook_fn modal_hook = nullptr;
  win_hook_fn exit_hook = nullptr;
  char drop_file[WIN_TEXT_MAX] = {};
  char script_file[WIN_TEXT_MAX] = {};
  int script_line = 0;
  int topmost = 0;
  bool help_read = false;
  char help_file[2048] = {};
};
// Constant-initialised, so hooks added by other files' static initialisers are never lost.
constinit window_layer_state W;
// Boxes on any thread read the main window while the front end sets it.
constinit std::atomic<HWND> g_main{nullptr};
// Link labels and the procedures they had.
std::map<HWND, WNDPROC> g_link_labels;

// Boxes put their text on the clipboard from any thread.
std::mutex g_clip_mutex;

// Copies at most size - 1 bytes, never ending inside a two-byte Shift-JIS character.
void copy_cut(char* dst, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = 0;
  if (src != nullptr) {
    while (src[n] != '\0' && n < size - 1) {
      unsigned char c = static_cast<unsigned char>(src[n]);
      if (host::sjis_lead(c)) {
        // Stops before a pair that would not fit: with size 4 and "ab" plus a two-byte character,
        // n is 2 and 2 + 2 exceeds 3, so the result is "ab". A lead byte with nothing behind it is
        // dropped too.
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
  if (!W.hooks_zeroed) {
    W.hooks.fill(nullptr);
    W.hooks_zeroed = true;
  }
}

bool hook_present(msg_hook h) {
  for (msg_hook x : W.hooks) {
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
  // A byte search is enough here, since "." is never a Shift-JIS trail byte. Only the last
  // extension goes ("a.b.txt" gives "a.b"), and a name whose only dot comes first stays whole.
  size_t dot = out.rfind('.');
  if (dot != std::string::npos && dot > 0) out.resize(dot);
  return out;
}

// Another thread may hold the clipboard lock while it waits for the main thread to reach the
// desktop's clipboard for it: the main thread keeps serving that work while it waits here.
std::unique_lock<std::mutex> clip_lock() {
  // Starts unlocked so that the main thread can poll with try_lock; the returned lock holds the
  // mutex until the caller's scope ends.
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
  if (HWND main = g_main.load()) host::set_window_title(main, text);
}

}  // namespace

void win_main_set(HWND w) { g_main.store(w); }
HWND win_main_get() { return g_main.load(); }

std::string win_main_title() {
  std::string t = host::window_title(g_main.load());
  char title[WIN_TEXT_MAX];
  copy_cut(title, sizeof title, t.c_str());
  return title;
}

LRESULT win_main_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  // A hook can cause another message to be handled before it returns. Saving the result keeps the
  // calls apart: if the outer hook set 5 and the inner one sets 7, the inner call returns 7 and
  // the outer still returns 5.
  int outer = W.hook_result;
  W.hook_result = 0;
  // Handled ahead of the table, so hooks are not offered WM_DESTROY.
  if (msg == WM_DESTROY) {
    host::post_quit_message(0);
    W.hook_result = outer;
    return 1;
  }
  hooks_zero_once();
  // A hook may add or remove hooks while it runs: walk a copy, and skip hooks removed meanwhile.
  std::array<msg_hook, WIN_HOOK_SLOTS> table = W.hooks;
  int claimed = 0;
  for (msg_hook h : table) {
    if (h == nullptr) break;
    if (!hook_present(h)) continue;
    // A claim does not stop the walk: later hooks still see the message, and the last result set
    // wins. A claim without a set result returns 0.
    claimed |= h(w, msg, wp, lp);
  }
  int result = W.hook_result;
  W.hook_result = outer;
  if (claimed != 0) return result;
  return host::default_window_proc(w, msg, wp, lp);
}

void win_hook_result_set(int result) { W.hook_result = result; }

int win_hook_add(msg_hook hook) {
  hooks_zero_once();
  if (hook == nullptr) return 1;
  // The duplicate test and the search for a free slot share one pass; this works because nothing
  // can stand behind the first null.
  for (msg_hook& slot : W.hooks) {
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
  for (int i = 0; i < WIN_HOOK_SLOTS && W.hooks[i] != nullptr; ++i) {
    if (W.hooks[i] == hook) {
      // Closes the gap to keep order: removing B from A, B, C leaves A, C. The last slot is
      // cleared separately because a full table has no null to shift into it.
      for (int j = i; j + 1 < WIN_HOOK_SLOTS; ++j) W.hooks[j] = W.hooks[j + 1];
      W.hooks[WIN_HOOK_SLOTS - 1] = nullptr;
      return 0;
    }
  }
  return 1;
}

int win_pump_messages() {
  int count = 0;
  MSG m;
  while (host::peek_message(&m, true)) {
    // Ends the process from inside the loop, so messages still queued behind WM_QUIT are not
    // handled.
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
  W.clip_append = 1;
  return 0;
}

int win_clipboard_add(const char* text) {
  auto lock = clip_lock();
  std::string add = text ? text : "";
  std::string out = add;
  if (W.clip_append) {
    std::string old;
    if (!host::clipboard_get_text(&old)) old.clear();
    if (old.size() > WIN_CLIPBOARD_LIMIT - 1) old.resize(WIN_CLIPBOARD_LIMIT - 1);
    // The sum must leave room for a terminator within the limit: 4000 old bytes plus 95 new ones
    // are joined, but with 96 the sum is 4096 and the new text replaces the old.
    if (old.size() + add.size() < WIN_CLIPBOARD_LIMIT) out = old + add;
  }
  host::clipboard_set_text(out.c_str());
  W.clip_append = 0;
  return 0;
}

void win_modal_hook_set(win_hook_fn fn) { W.modal_hook = fn; }
void win_modal_hook_call() {
  if (W.modal_hook != nullptr) W.modal_hook();
}
void win_exit_hook_set(win_hook_fn fn) { W.exit_hook = fn; }
win_hook_fn win_exit_hook_get() { return W.exit_hook; }

void win_drop_file_clear() { W.drop_file[0] = '\0'; }
const char* win_drop_file_get() { return W.drop_file; }
void win_drop_file_set(const char* sjis_path) {
  copy_cut(W.drop_file, sizeof W.drop_file, sjis_path);
}

void win_caption_status(const char* text) {
  platform_upcalls& h = platform_upcalls_get();
  if (h.silent() != 0 || h.skipping_to_choice() != 0) return;
  set_caption(text ? text : "");
}

void win_caption_script_line() {
  platform_upcalls& h = platform_upcalls_get();
  if (h.silent() != 0) return;
  char name[WIN_TEXT_MAX] = {};
  int line = 0;
  // Without a script thread the position stored earlier stays as it was.
  if (h.script_position(name, sizeof name, &line) == 0) return;
  name[sizeof name - 1] = '\0';
  copy_cut(W.script_file, sizeof W.script_file, base_name(name).c_str());
  W.script_line = line;
  // Tested only after the position is stored, so win_script_position_file and
  // win_script_position_line keep up while the caption stands still.
  if (h.skipping_to_choice() != 0) return;
  // Room for the longest case: 259 bytes of name, two brackets, 11 characters of a negative int
  // and the terminator make 273 of the 276 bytes.
  char caption[WIN_TEXT_MAX + 16];
  std::snprintf(caption, sizeof caption, "%s(%d)", W.script_file, W.script_line);
  set_caption(caption);
}

const char* win_script_position_file() { return W.script_file; }
int win_script_position_line() { return W.script_line; }

void win_cleanup_screen() {
  platform_upcalls& h = platform_upcalls_get();
  win_caption_status("KATAZUKE");
  // Read before leaving full screen and written back at the end, so the setting survives whatever
  // the two calls between do to it.
  int band = h.menu_band_auto_show_get();
  h.window_set_fullscreen(0);
  h.screen_detach_front_page();
  h.menu_band_auto_show_set(band);
  win_caption_status("KATAZUKE - END");
}

void win_request_windowed() { platform_upcalls_get().vm_screen_mode_set(0); }
void win_request_fullscreen() { platform_upcalls_get().vm_screen_mode_set(1); }

int win_topmost_set(int on) {
  int previous = W.topmost;
  if (on != -1) W.topmost = on;
  // Without a main window only the flag is stored; a call with -1 once the window exists applies
  // it.
  if (HWND main = g_main.load()) host::set_topmost(main, W.topmost != 0);
  return previous;
}

int win_topmost_get() { return W.topmost; }

void win_help_open() {
  // HELP_FILE is read at the first call only; a later change goes unnoticed until window_reset. A
  // missing or empty value counts as "none".
  if (!W.help_read) {
    if (env_value("HELP_FILE") == nullptr ||
        env_get_string("HELP_FILE", W.help_file, sizeof W.help_file, "")[0] == '\0') {
      std::snprintf(W.help_file, sizeof W.help_file, "%s", "none");
    }
    W.help_file[sizeof W.help_file - 1] = '\0';
    W.help_read = true;
  }
  if (host::ascii_iequal(W.help_file, "none")) {
    host::menu_delete(IDM_HELP);
    host::menu_delete(IDM_HELP_2);
    host::menu_redraw();
    return;
  }
  // Runs before the document opens, and not at all when there is no help file.
  win_modal_hook_call();
  std::string target;
  // A text with "://" is an address and is passed on without path resolution; anything else is
  // resolved as a file.
  if (std::strstr(W.help_file, "://") != nullptr) {
    target = host::sjis_to_utf8(W.help_file);
  } else {
    target = host::resolve_path(W.help_file);
    // The opener reads a leading "-" as an option.
    if (!target.empty() && target[0] == '-') target = "./" + target;
  }
  host::open_document(target);
}

// Attaching again overwrites the recorded procedure. It must not be win_link_label_proc itself, or
// every message but WM_PAINT would call it without end.
void win_link_label_attach(HWND control, WNDPROC previous) { g_link_labels[control] = previous; }
void win_link_label_detach(HWND control) { g_link_labels.erase(control); }

LRESULT win_link_label_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) return platform_upcalls_get().link_label_paint(w);
  auto it = g_link_labels.find(w);
  if (it != g_link_labels.end() && it->second != nullptr) return it->second(w, msg, wp, lp);
  // Reached by controls that were detached or recorded with a null procedure.
  return host::default_window_proc(w, msg, wp, lp);
}

void win_menu_state_update() {
  platform_upcalls& h = platform_upcalls_get();
  bool full = h.fullscreen_active() != 0;
  host::menu_set_checked(IDM_FULLSCREEN, full);
  host::menu_set_checked(IDM_WINDOW, !full);
  host::menu_set_enabled(IDM_SAVE_SCREEN, !full);
  bool can_save = h.saving_available() != 0 && input_is_disabled() == 0;
  host::menu_set_enabled(IDM_SAVE, can_save);
  host::menu_set_enabled(IDM_SAVE_AS, can_save);
  host::menu_set_enabled(IDM_QUICK_SAVE, can_save);
  host::menu_set_checked(IDM_TOPMOST, W.topmost != 0);
  host::menu_set_enabled(IDM_NEXT_CHOICE, h.next_choice_available() != 0);
  host::menu_set_enabled(IDM_PREVIOUS_CHOICE, h.previous_choice_available() != 0);
  int movie = cfg_movie_play_method_get();
  host::menu_set_checked(IDM_MOVIE_NONE, movie == 0);
  host::menu_set_checked(IDM_MOVIE_MCI, movie == 1);
  host::menu_set_checked(IDM_MOVIE_DSHOW, movie == 2);
  int difficulty = cfg_difficulty_get();
  // Relies on consecutive command ids: difficulty 3 checks 40018 + 3 = 40021. A value outside 0 to
  // 4 leaves all five unchecked; the speed loop below works the same way with four.
  for (int i = 0; i < 5; ++i) host::menu_set_checked(IDM_DIFFICULTY_0 + i, difficulty == i);
  int speed = cfg_game_speed_get();
  for (int i = 0; i < 4; ++i) host::menu_set_checked(IDM_GAME_SPEED_0 + i, speed == i);
  host::menu_redraw();
}

void platform_detail::window_reset() {
  // The record includes the append flag, which other threads change under this lock. Hooks and
  // link labels are dropped as well, so their owners must add them again.
  std::lock_guard lock(g_clip_mutex);
  W = window_layer_state{};
  g_main.store(nullptr);
  W.hooks_zeroed = true;
  g_link_labels.clear();
}

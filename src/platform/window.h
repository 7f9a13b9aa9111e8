// The engine's main window layer: the window procedure that offers every message to an ordered
// table of hooks, the one message pump, the clipboard helpers of the error boxes, the
// before-modal and exit hook slots, development captions and a few window helpers.
// Main thread only, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "host/window.h"

// A message hook: non-zero claims the message (the procedure then returns the hook result).
using msg_hook = int (*)(HWND, uint32_t, WPARAM, LPARAM);
// The before-modal and exit hook slots.
using win_hook_fn = void (*)();

enum : int { WIN_HOOK_SLOTS = 256, WIN_TEXT_MAX = 260, WIN_CLIPBOARD_LIMIT = 4096 };

// Menu commands the window layer touches.
enum : int {
  IDM_FULLSCREEN = 40002,
  IDM_WINDOW = 40003,
  IDM_SAVE_SCREEN = 40007,
  IDM_SAVE = 40009,
  IDM_SAVE_AS = 40011,
  IDM_DIFFICULTY_0 = 40018,
  IDM_GAME_SPEED_0 = 40023,
  IDM_HELP = 40028,
  IDM_TOPMOST = 40029,
  IDM_MOVIE_NONE = 40040,
  IDM_HELP_2 = 40042,
  IDM_QUICK_SAVE = 40045,
  IDM_PREVIOUS_CHOICE = 40047,
  IDM_NEXT_CHOICE = 40048,
  IDM_MOVIE_MCI = 40052,
  IDM_MOVIE_DSHOW = 40053,
};

// The main window: set by the front end, read by boxes on any thread.
void win_main_set(HWND w);
HWND win_main_get();
// The window's title, at most 259 bytes, never cut inside a two-byte character. Any thread: each
// caller gets its own copy.
std::string win_main_title();
// The class procedure of the main window.
LRESULT win_main_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

void win_hook_result_set(int result);
// 0 added; 1 when already present or the table is full.
int win_hook_add(msg_hook hook);
// 0 removed; 1 when not present. The others keep their order.
int win_hook_remove(msg_hook hook);

// Handles every queued message without waiting and returns their number. WM_QUIT ends the
// process with its WPARAM as exit code (the exit handlers run); messages from 0xC000 up are
// translated but not dispatched.
int win_pump_messages();

// Replaces the clipboard text and arms the append flag. Any thread. 0 (failures are ignored).
int win_clipboard_set(const char* text);
// Puts the text on the clipboard, after the current text when the append flag is armed and both
// stay below 4096 bytes; disarms the flag. Any thread. 0.
int win_clipboard_add(const char* text);

void win_modal_hook_set(win_hook_fn fn);
void win_modal_hook_call();
void win_exit_hook_set(win_hook_fn fn);
win_hook_fn win_exit_hook_get();

// The last file dropped on the window (Shift-JIS, at most 259 bytes); the front end's handler
// stores it when WM_DROPFILES arrives (host::dropped_file_take gives the path).
void win_drop_file_clear();
const char* win_drop_file_get();
void win_drop_file_set(const char* sjis_path);

// Development captions: nothing in release mode; nothing while skipping to the next choice.
void win_caption_status(const char* text);
void win_caption_script_line();
// The position win_caption_script_line last stored (the developer tools open it).
const char* win_script_position_file();
int win_script_position_line();

// Leaves full screen and detaches the front page before shutdown.
void win_cleanup_screen();
void win_request_windowed();
void win_request_fullscreen();

// 1 on, 0 off, -1 re-apply the stored flag; returns the previous flag.
int win_topmost_set(int on);
int win_topmost_get();

// Opens the "HELP_FILE" document; with "none" the help commands leave the menu.
void win_help_open();

// Link labels: a static control shown as a link. attach records the procedure the control had;
// every message but WM_PAINT goes to it, WM_PAINT draws the label (through the dialogs layer).
void win_link_label_attach(HWND control, WNDPROC previous);
void win_link_label_detach(HWND control);
LRESULT win_link_label_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

// Refreshes checks and greying of the menu from the engine's state, then redraws the bar.
void win_menu_state_update();

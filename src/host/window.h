// The main window and its message queue, shaped like the Win32 records the engine was designed
// around: (window, message, wparam, lparam) with the Win32 message numbers, a thread-safe post
// queue, non-blocking peek, translate and dispatch through a window procedure.
// Texts cross this seam in Shift-JIS; the backends convert at the desktop edge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct host_window;
using HWND = host_window*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND, uint32_t, WPARAM, LPARAM);

struct MSG {
  HWND hwnd;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t time;  // host::clock_ms() when posted
};

// Message numbers.
enum : uint32_t {
  WM_NULL = 0x0000,
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006,
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ERASEBKGND = 0x0014,
  WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020,
  WM_GETMINMAXINFO = 0x0024,
  WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_COPYDATA = 0x004A,
  WM_DISPLAYCHANGE = 0x007E,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105,
  WM_SYSCHAR = 0x0106,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  WM_INITMENU = 0x0116,
  WM_MENUSELECT = 0x011F,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  WM_MOUSEWHEEL = 0x020A,
  WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212,
  WM_CAPTURECHANGED = 0x0215,
  WM_POWERBROADCAST = 0x0218,
  WM_DROPFILES = 0x0233,
  WM_IME_NOTIFY = 0x0282,
  WM_MOUSELEAVE = 0x02A3,
  WM_USER = 0x0400,
  WM_APP = 0x8000,
};

// Mouse message WPARAM flags; mouse LPARAM is MAKELPARAM(x, y) in client pixels (signed 16-bit).
enum : uint32_t {
  MK_LBUTTON = 0x01,
  MK_RBUTTON = 0x02,
  MK_SHIFT = 0x04,
  MK_CONTROL = 0x08,
  MK_MBUTTON = 0x10
};

// Virtual-key codes the engine uses (letters and digits are their ASCII capitals).
enum : uint32_t {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD1,
  VK_NUMPAD2,
  VK_NUMPAD3,
  VK_NUMPAD4,
  VK_NUMPAD5,
  VK_NUMPAD6,
  VK_NUMPAD7,
  VK_NUMPAD8,
  VK_NUMPAD9,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F2,
  VK_F3,
  VK_F4,
  VK_F5,
  VK_F6,
  VK_F7,
  VK_F8,
  VK_F9,
  VK_F10,
  VK_F11,
  VK_F12,
  VK_F13,
  VK_F14,
  VK_F15,
  VK_F16,
  VK_F17,
  VK_F18,
  VK_F19,
  VK_F20,
  VK_F21,
  VK_F22,
  VK_F23,
  VK_F24,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
  VK_OEM_1 = 0xBA,
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,
  VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB,
  VK_OEM_5 = 0xDC,
  VK_OEM_6 = 0xDD,
  VK_OEM_7 = 0xDE,
  VK_OEM_102 = 0xE2,
};

// WM_ACTIVATE WPARAM values.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
// Wheel: the high word of WPARAM holds the signed delta in these steps.
enum : int { WHEEL_DELTA = 120 };
// Key message LPARAM bits above the repeat count (bits 0-15) and scan code (bits 16-23).
enum : uint32_t {
  KF_EXTENDED_BIT = 1u << 24,
  KF_ALTDOWN_BIT = 1u << 29,
  KF_PREVIOUS_BIT = 1u << 30,
  KF_TRANSITION_BIT = 1u << 31,
};

struct RECT {
  int left, top, right, bottom;
};
struct POINT {
  int x, y;
};

// WM_SYSCOMMAND commands, the power query, WM_SIZE kinds and placement flags.
enum : uint32_t {
  SC_MINIMIZE = 0xF020,
  SC_MAXIMIZE = 0xF030,
  SC_KEYMENU = 0xF100,
  SC_RESTORE = 0xF120,
  PBT_APMQUERYSUSPEND = 0x0000,
  SIZE_RESTORED = 0,
  SIZE_MINIMIZED = 1,
  SIZE_MAXIMIZED = 2,
  SWP_NOSIZE = 0x0001,
  SWP_NOMOVE = 0x0002,
};
enum : int { SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_MINIMIZE = 6 };

// WM_WINDOWPOSCHANGING / WM_WINDOWPOSCHANGED: LPARAM points at this record; a hook may change
// the position and size of a move that is about to happen.
struct WINDOWPOS {
  HWND hwnd;
  int x, y, cx, cy;  // the window rectangle, screen pixels
  uint32_t flags;    // SWP_NOSIZE, SWP_NOMOVE
};
// WM_GETMINMAXINFO: LPARAM points at this record.
struct MINMAXINFO {
  POINT reserved, max_size, max_position, min_track_size, max_track_size;
};

// A mode the display offers.
struct DisplayMode {
  int width, height;
  int bpp;      // bits per pixel
  int refresh;  // Hz, 0 when unknown
};

// One of the engine's own top-level windows besides the main one (dialogs, the movie window),
// with the placement that the display-mode switches save and restore.
struct WindowPlacement {
  int show;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED
  RECT normal;
};
struct TopLevelWindow {
  uintptr_t id;
  bool visible;
  bool owned;
  std::string title;       // Shift-JIS
  std::string class_name;  // Shift-JIS
};

inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(lp & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(int lo, int hi) {
  return static_cast<WPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline int GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return static_cast<int16_t>((wp >> 16) & 0xFFFF); }

namespace host {

// Chooses the backend once: headless when TESSEL_HOST=headless (or when SDL's video cannot
// start), otherwise SDL2 (docs/architecture-host.md). The thread that calls it is the main
// thread: the only one that reads desktop events and shows boxes. Functions below call it on
// first use when the program has not.
void init_backend();
// "sdl" or "headless": which one init_backend chose (for tests and logs; nothing branches on it).
const char* backend_name();
bool is_main_thread();

HWND create_main_window(const char* class_name, const char* title, int client_w, int client_h,
                        WNDPROC proc);
void destroy_window(HWND w);
HWND main_window();

// Thread-safe: may be called from any thread.
void post_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// WM_QUIT (WPARAM = exit code) is returned by peek_message once the queue is otherwise empty.
void post_quit_message(int exit_code);
// Non-blocking. On the main thread it first serves the work other threads asked of it
// (message boxes, see host/msgbox.h) and turns the backend's pending desktop events into
// messages. False when nothing is queued.
bool peek_message(MSG* out, bool remove);
// Key-down messages of printable keys put a WM_CHAR (WM_SYSCHAR for system keys) in the queue.
void translate_message(const MSG* m);
// Calls the procedure of the message's window; 0 for thread messages (no window).
LRESULT dispatch_message(const MSG* m);
// Calls the window's procedure at once, on the calling thread.
LRESULT send_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// WM_CLOSE destroys the window (which sends WM_DESTROY); Alt+F4 asks to close; the rest is 0.
LRESULT default_window_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// Drops every queued message and the quit request (the backend's shutdown).
void clear_message_queue();

// Timers: WM_TIMER (WPARAM = id) is produced by peek_message when the queue is otherwise empty
// and the timer is due, at most one pending per timer, on host::clock_ms(). Setting an id again
// restarts it with the new period. Main thread.
void set_timer(HWND w, uintptr_t id, uint32_t period_ms);
bool kill_timer(HWND w, uintptr_t id);

// The update region (kept as its bounding rectangle, in client pixels): WM_PAINT is produced by
// peek_message while it is not empty and nothing else is queued, like the desktop does.
// nullptr invalidates the whole client area. Taking the WM_PAINT from the queue validates the
// window, so a handler that draws nothing cannot make the pump spin.
void invalidate_rect(HWND w, const RECT* r);
void validate_window(HWND w);
// The update rectangle still waiting for a WM_PAINT; false when nothing is invalid.
bool update_rect(HWND w, RECT* out);
// The rectangle the WM_PAINT last taken covers (what BeginPaint would report).
RECT paint_rect(HWND w);

// Runs fn(ctx) on the main thread: now when called there, else at the main thread's next
// peek_message. Thread-safe.
void run_on_main_thread(void (*fn)(void*), void* ctx);

// Holds back what peek_message serves beyond the queue: while the main thread has a hold up, it
// runs no work queued by other threads and hands out no WM_QUIT (whose exit runs the exit
// handlers); both wait for its first peek after the last hold ends. For a lock that such work or
// the exit handlers may need (the data sources hold one with theirs). Holds nest and count per
// thread; on another thread they change nothing, as only the main thread serves that work.
void hold_main_thread_work();
void release_main_thread_work();

// Dropped files: each file dropped on the window is queued here and announced by a
// WM_DROPFILES (WPARAM 1, LPARAM 0). The handler takes the path, in Shift-JIS.
bool dropped_file_take(std::string* sjis_path);

// The keyboard state as of the last key message taken from the queue (the desktop's
// GetKeyState): what character translation and the engine see. Either side's modifier sets the
// generic one (VK_SHIFT, VK_CONTROL, VK_MENU).
bool key_is_down(uint32_t vk);

void set_window_title(HWND w, const char* title);
std::string window_title(HWND w);
void set_topmost(HWND w, bool on);
// Brings the main window to the front. Main thread: another thread's call does nothing (the
// engine's boxes have the main thread raise the window for them).
void raise_window(HWND w);
void client_size(HWND w, int* width, int* height);
void set_client_size(HWND w, int width, int height);
void desktop_size(int* width, int* height);
void work_area(int* x, int* y, int* width, int* height);

// ---- window geometry and full screen ----
// The window rectangle is the client area with the menu rows above it (the desktop draws the
// frame outside it), in screen pixels.
bool window_rect(HWND w, RECT* out);
// Rows of the menu bar above the client area (0 without one).
int menu_bar_height();
// Like MoveWindow: sends WM_WINDOWPOSCHANGING (whose record the hooks may change), places the
// window, then sends WM_WINDOWPOSCHANGED, and WM_MOVE and WM_SIZE when the place or the client
// size changed; repaint invalidates the client.
// In full screen the desktop keeps the window where it is; the messages still come.
void move_window(HWND w, int x, int y, int width, int height, bool repaint);
// Lets the user resize the window, or not; the smallest size is what the window procedure
// answers to WM_GETMINMAXINFO (its min_track_size; 0 x 0 when it leaves the record alone).
void set_window_resizable(HWND w, bool on);
bool window_is_minimised(HWND w);
bool window_is_maximised(HWND w);
// Back from minimised or maximised to the normal placement.
void restore_window(HWND w);
// The window has the keyboard focus of the desktop.
bool window_is_foreground(HWND w);
// The display's modes, index 0 up; false past the last one.
bool display_mode_get(int index, DisplayMode* out);
// Whether the display offers the mode (a depth or refresh of 0 matches any).
bool display_mode_offered(const DisplayMode& m);
// Full screen: the desktop-sized full-screen window showing a client of mode's size scaled to
// the display (change_mode false), or the display switched to that mode (true: depth and
// refresh asked for). Leaving gives the window back its place and size. False when refused.
bool fullscreen_enter(HWND w, const DisplayMode& mode, bool change_mode);
bool fullscreen_leave(HWND w);
bool fullscreen_active(HWND w);
// The engine's own other top-level windows, in enumeration order, and their placements.
std::vector<TopLevelWindow> top_level_windows();
bool window_placement_get(uintptr_t id, WindowPlacement* out);
bool window_placement_set(uintptr_t id, const WindowPlacement& p);

// Menus held by the host: a model of items by command id. Drawing comes with the front end.
void menu_set_checked(int command, bool checked);
void menu_set_enabled(int command, bool enabled);
void menu_delete(int command);
bool menu_is_checked(int command);
bool menu_is_enabled(int command);
bool menu_exists(int command);
void menu_reset(const std::vector<int>& commands);  // the items the loaded menu holds
void menu_redraw();

// Key messages for a desktop key: the LPARAM a keyboard gives (repeat count 1, the scan code,
// the extended bit, bit 29 when Alt is down, bit 30 previous state, bit 31 transition).
LPARAM key_lparam(uint32_t scan, bool extended, bool alt_down, bool was_down, bool down);
// The Windows scan code and extended flag of a virtual key (0 when the key has none).
uint32_t vk_scan_code(uint32_t vk, bool* extended);

}  // namespace host

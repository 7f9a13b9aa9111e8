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
  WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_ACTIVATEAPP = 0x001C,
  WM_SETCURSOR = 0x0020, WM_COPYDATA = 0x004A, WM_DISPLAYCHANGE = 0x007E,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
  WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113, WM_INITMENU = 0x0116, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_ENTERMENULOOP = 0x0211,
  WM_EXITMENULOOP = 0x0212, WM_CAPTURECHANGED = 0x0215, WM_DROPFILES = 0x0233,
  WM_IME_NOTIFY = 0x0282, WM_MOUSELEAVE = 0x02A3, WM_USER = 0x0400, WM_APP = 0x8000,
};

// Mouse message WPARAM flags; mouse LPARAM is MAKELPARAM(x, y) in client pixels (signed 16-bit).
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };

// Virtual-key codes the engine uses (letters and digits are their ASCII capitals).
enum : uint32_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08, VK_TAB = 0x09,
  VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
  VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
  VK_NUMPAD0 = 0x60, VK_NUMPAD1, VK_NUMPAD2, VK_NUMPAD3, VK_NUMPAD4, VK_NUMPAD5, VK_NUMPAD6,
  VK_NUMPAD7, VK_NUMPAD8, VK_NUMPAD9, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_F13, VK_F14, VK_F15, VK_F16, VK_F17, VK_F18, VK_F19, VK_F20, VK_F21, VK_F22, VK_F23, VK_F24,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
};

inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(lp & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>((lp >> 16) & 0xFFFF); }

namespace host {

// Chooses the backend once: headless when TESSEL_HOST=headless, otherwise SDL2.
void init_backend();
bool headless();
// Ends the backend (tests that switch backends, and the program's exit).
void shutdown_backend();

HWND create_main_window(const char* class_name, const char* title, int client_w, int client_h,
                        WNDPROC proc);
void destroy_window(HWND w);
HWND main_window();

// Thread-safe: may be called from any thread.
void post_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
void post_quit_message(int exit_code);
// Non-blocking: first turns the backend's pending desktop events into messages.
bool peek_message(MSG* out, bool remove);
// Key-down messages of printable keys put a WM_CHAR (WM_SYSCHAR for system keys) in the queue.
void translate_message(const MSG* m);
LRESULT dispatch_message(const MSG* m);
LRESULT send_message(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
LRESULT default_window_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);

void set_window_title(HWND w, const char* title);
std::string window_title(HWND w);
void set_topmost(HWND w, bool on);
void raise_window(HWND w);
void client_size(HWND w, int* width, int* height);
void set_client_size(HWND w, int width, int height);
void desktop_size(int* width, int* height);
void work_area(int* x, int* y, int* width, int* height);

// Clipboard text (Shift-JIS).
bool clipboard_set_text(const char* text);
bool clipboard_get_text(std::string* text);

// Menus held by the host: a model of items by command id. Drawing comes with the front end.
void menu_set_checked(int command, bool checked);
void menu_set_enabled(int command, bool enabled);
void menu_delete(int command);
bool menu_is_checked(int command);
bool menu_is_enabled(int command);
bool menu_exists(int command);
void menu_reset(const std::vector<int>& commands);  // the items the loaded menu holds
void menu_redraw();

}  // namespace host

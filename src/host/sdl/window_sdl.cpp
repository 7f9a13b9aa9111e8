// SDL2 desktop side of the main window: the window and its events as Win32-numbered messages.
// Every function here runs on the main thread.
#include "host/sdl/window_sdl.h"

#include <SDL.h>

#include <cstdio>

#include "host/encoding.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_testing.h"
#include "host/window_internal.h"

namespace host::sdl {
namespace {

// Null until create succeeds and again after close_window. The methods that touch the window test
// it first, so without a window setters do nothing and queries give false, zero or a fallback.
SDL_Window* g_window = nullptr;
// True from a successful start_video until shutdown. Window creation, event polling and the
// clipboard all depend on it, so with no desktop they fail or do nothing instead of calling SDL.
bool g_video = false;
uint32_t g_buttons = 0;  // MK_ button flags as the events left them
EventObserver g_observer = nullptr;
// The SDL window is this many rows taller than the client area. With 20 rows a 640x480 client
// needs a 640x500 window, and a click at SDL y 30 is client y 10.
int g_client_top = 0;
// The desktop-sized full screen shows a client of the chosen mode's size (0: not in it).
int g_emul_w = 0, g_emul_h = 0;
// The window's place and size before full screen.
SDL_Rect g_saved{0, 0, 0, 0};
// Set by the first fullscreen_enter, so entering again with another mode does not overwrite the
// windowed place with a full-screen one.
bool g_saved_valid = false;

// One row serves both directions: find_key looks up by scancode for real events, push_test_key_to
// by virtual key for tests. Several scancodes may share a virtual key, so the order of rows
// decides which one a test gets.
struct KeyEntry {
  SDL_Scancode sc;
  uint32_t vk;    // the virtual key in WPARAM
  uint32_t side;  // the left or right modifier that key_is_down also follows (0: none)
};

// Physical keys to Windows virtual keys on a US layout; letters and digits are their capitals.
constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0},
    {SDL_SCANCODE_B, 'B', 0},
    {SDL_SCANCODE_C, 'C', 0},
    {SDL_SCANCODE_D, 'D', 0},
    {SDL_SCANCODE_E, 'E', 0},
    {SDL_SCANCODE_F, 'F', 0},
    {SDL_SCANCODE_G, 'G', 0},
    {SDL_SCANCODE_H, 'H', 0},
    {SDL_SCANCODE_I, 'I', 0},
    {SDL_SCANCODE_J, 'J', 0},
    {SDL_SCANCODE_K, 'K', 0},
    {SDL_SCANCODE_L, 'L', 0},
    {SDL_SCANCODE_M, 'M', 0},
    {SDL_SCANCODE_N, 'N', 0},
    {SDL_SCANCODE_O, 'O', 0},
    {SDL_SCANCODE_P, 'P', 0},
    {SDL_SCANCODE_Q, 'Q', 0},
    {SDL_SCANCODE_R, 'R', 0},
    {SDL_SCANCODE_S, 'S', 0},
    {SDL_SCANCODE_T, 'T', 0},
    {SDL_SCANCODE_U, 'U', 0},
    {SDL_SCANCODE_V, 'V', 0},
    {SDL_SCANCODE_W, 'W', 0},
    {SDL_SCANCODE_X, 'X', 0},
    {SDL_SCANCODE_Y, 'Y', 0},
    {SDL_SCANCODE_Z, 'Z', 0},
    {SDL_SCANCODE_1, '1', 0},
    {SDL_SCANCODE_2, '2', 0},
    {SDL_SCANCODE_3, '3', 0},
    {SDL_SCANCODE_4, '4', 0},
    {SDL_SCANCODE_5, '5', 0},
    {SDL_SCANCODE_6, '6', 0},
    {SDL_SCANCODE_7, '7', 0},
    {SDL_SCANCODE_8, '8', 0},
    {SDL_SCANCODE_9, '9', 0},
    {SDL_SCANCODE_0, '0', 0},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0},
    {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0},
    {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0},
    {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0},
    {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0},
    {SDL_SCANCODE_F1, VK_F1, 0},
    {SDL_SCANCODE_F2, VK_F2, 0},
    {SDL_SCANCODE_F3, VK_F3, 0},
    {SDL_SCANCODE_F4, VK_F4, 0},
    {SDL_SCANCODE_F5, VK_F5, 0},
    {SDL_SCANCODE_F6, VK_F6, 0},
    {SDL_SCANCODE_F7, VK_F7, 0},
    {SDL_SCANCODE_F8, VK_F8, 0},
    {SDL_SCANCODE_F9, VK_F9, 0},
    {SDL_SCANCODE_F10, VK_F10, 0},
    {SDL_SCANCODE_F11, VK_F11, 0},
    {SDL_SCANCODE_F12, VK_F12, 0},
    {SDL_SCANCODE_F13, VK_F13, 0},
    {SDL_SCANCODE_F14, VK_F14, 0},
    {SDL_SCANCODE_F15, VK_F15, 0},
    {SDL_SCANCODE_F16, VK_F16, 0},
    {SDL_SCANCODE_F17, VK_F17, 0},
    {SDL_SCANCODE_F18, VK_F18, 0},
    {SDL_SCANCODE_F19, VK_F19, 0},
    {SDL_SCANCODE_F20, VK_F20, 0},
    {SDL_SCANCODE_F21, VK_F21, 0},
    {SDL_SCANCODE_F22, VK_F22, 0},
    {SDL_SCANCODE_F23, VK_F23, 0},
    {SDL_SCANCODE_F24, VK_F24, 0},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0},
    {SDL_SCANCODE_UP, VK_UP, 0},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0},
    {SDL_SCANCODE_HOME, VK_HOME, 0},
    {SDL_SCANCODE_END, VK_END, 0},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0},
    {SDL_SCANCODE_RETURN2, VK_RETURN, 0},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0},
    {SDL_SCANCODE_TAB, VK_TAB, 0},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, VK_LSHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, VK_RSHIFT},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, VK_RCONTROL},
    {SDL_SCANCODE_LALT, VK_MENU, VK_LMENU},
    {SDL_SCANCODE_RALT, VK_MENU, VK_RMENU},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0},
    // Japanese keyboards: the "ro" key and the yen key.
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, 0},
    {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, 0},
};

// The result points into the static table and stays valid. Null means the key has no row, and
// key_event then drops the event.
const KeyEntry* find_key(SDL_Scancode sc) {
  for (const KeyEntry& e : kKeys) {
    if (e.sc == sc) return &e;
  }
  return nullptr;
}

// Buttons come from the recorded events, but Shift and Ctrl come from SDL's keyboard state at the
// moment of the call.
WPARAM mk_flags() {
  WPARAM f = g_buttons;
  SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) f |= MK_SHIFT;
  if (mod & KMOD_CTRL) f |= MK_CONTROL;
  return f;
}

// Zero marks a button with no message here, such as the side buttons; mouse_button_event ignores
// those.
uint32_t button_flag(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return MK_LBUTTON;
    case SDL_BUTTON_RIGHT:
      return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
      return MK_MBUTTON;
    default:
      return 0;
  }
}

// Modifiers use two codes. For the right Ctrl key, VK_RCONTROL goes to note_key and to the scan
// code lookup, while WPARAM carries the general VK_CONTROL.
void key_event(HWND main, const SDL_KeyboardEvent& k) {
  const KeyEntry* e = find_key(k.keysym.scancode);
  if (e == nullptr) return;
  bool down = k.state == SDL_PRESSED;
  bool was_down = window_internal::note_key(e->side != 0 ? e->side : e->vk, down);
  // An auto-repeat is by definition a key already held, so the message must say so whatever
  // note_key answered.
  if (k.repeat) was_down = true;
  // Read after note_key has recorded this event, so when Alt itself is released it may already
  // count as up. The is_alt test keeps that release a system key message.
  bool alt = window_internal::async_key_down(VK_MENU);
  bool is_alt = e->vk == VK_MENU;
  // Keys with Alt held, Alt itself and F10 are system keys, as the desktop sends them.
  bool sys = alt || is_alt || e->vk == VK_F10;
  bool ext = false;
  uint32_t scan = vk_scan_code(e->side != 0 ? e->side : e->vk, &ext);
  // Both Enter keys send VK_RETURN, so a lookup by virtual key cannot tell them apart. Only the
  // extended flag marks the keypad one.
  if (k.keysym.scancode == SDL_SCANCODE_KP_ENTER) ext = true;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  window_internal::push(main, msg, e->vk, key_lparam(scan, ext, alt, was_down, down));
}

// The button record changes before mk_flags reads it: a left press carries MK_LBUTTON in its own
// WPARAM, and the release no longer does. Mouse events that SDL makes from touches are dropped
// before they can alter the record.
void mouse_button_event(HWND main, const SDL_MouseButtonEvent& b) {
  uint32_t flag = button_flag(b.button);
  if (flag == 0 || b.which == SDL_TOUCH_MOUSEID) return;
  bool down = b.state == SDL_PRESSED;
  if (down) {
    g_buttons |= flag;
  } else {
    g_buttons &= ~flag;
  }
  uint32_t msg = 0;
  // SDL keeps counting quick clicks, while Win32 alternates. Counts 1, 2, 3, 4 become down,
  // double, down, double.
  bool dbl = down && b.clicks >= 2 && (b.clicks % 2) == 0;
  switch (flag) {
    case MK_LBUTTON:
      msg = down ? (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) : WM_LBUTTONUP;
      break;
    case MK_RBUTTON:
      msg = down ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN) : WM_RBUTTONUP;
      break;
    default:
      msg = down ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN) : WM_MBUTTONUP;
      break;
  }
  // Over the menu rows the client y is negative: with 20 rows, a press at y 5 is sent as -15,
  // which is 0xFFF1 in the high word. Receivers must read the coordinates as signed.
  window_internal::push(main, msg, mk_flags(), MAKELPARAM(b.x, b.y - g_client_top));
}

void window_event(HWND main, const SDL_WindowEvent& w) {
  using window_internal::push;
  switch (w.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      invalidate_rect(main, nullptr);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      push(main, WM_CLOSE, 0, 0);
      break;
    // Gaining focus announces the application first, then the window, then the keyboard focus. In
    // the loss case below the application message comes last.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      push(main, WM_ACTIVATEAPP, 1, 0);
      push(main, WM_ACTIVATE, WA_ACTIVE, 0);
      push(main, WM_SETFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      push(main, WM_ACTIVATE, WA_INACTIVE, 0);
      push(main, WM_KILLFOCUS, 0, 0);
      push(main, WM_ACTIVATEAPP, 0, 0);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      push(main, WM_MOUSELEAVE, 0, 0);
      break;
    // SDL sends this for sizes set by the program as well as by the user, so set_client_size and
    // set_client_top also lead to a WM_SIZE. In the desktop-sized full screen SDL reports the
    // display's size, so the emulated size is sent in its place. Otherwise the menu rows come off:
    // 800x620 with 20 rows is sent as 800x600.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (g_emul_w > 0) {
        push(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(g_emul_w, g_emul_h));
      } else {
        push(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w.data1, w.data2 - g_client_top));
      }
      invalidate_rect(main, nullptr);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      // The display modes look at the window's state, not at the record.
      push(main, WM_WINDOWPOSCHANGED, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      push(main, WM_MOVE, 0, MAKELPARAM(w.data1, w.data2));
      break;
    default:
      break;
  }
}

// Turns one SDL event into at most a few queued messages or an invalidation. Only window events
// are matched by window ID here; keys and mouse events for another SDL window also go to the main
// window unless the observer keeps them.
void translate_event(HWND main, const SDL_Event& ev) {
  using window_internal::push;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key_event(main, ev.key);
      break;
    case SDL_MOUSEMOTION:
      if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
      push(main, WM_MOUSEMOVE, mk_flags(), MAKELPARAM(ev.motion.x, ev.motion.y - g_client_top));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouse_button_event(main, ev.button);
      break;
    case SDL_MOUSEWHEEL: {
      int dy = ev.wheel.y;
      // A flipped (natural scrolling) wheel reports the opposite sign, so it is turned back before
      // the delta is made.
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      // A purely horizontal scroll has no vertical part and sends nothing.
      if (dy == 0) break;
      // The wheel message carries screen coordinates.
      int gx = 0, gy = 0;
      SDL_GetGlobalMouseState(&gx, &gy);
      // The flags go in the low word and the signed delta in the high word. One notch down is -1 *
      // 120 = -120, stored as 0xFF88.
      push(main, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mk_flags()), dy * WHEEL_DELTA),
           MAKELPARAM(gx, gy));
      break;
    }
    case SDL_WINDOWEVENT:
      // Other SDL windows of the process share this queue; closing or resizing one of them must
      // not reach the main window's handler.
      if (g_window != nullptr && ev.window.windowID == SDL_GetWindowID(g_window)) {
        window_event(main, ev.window);
      }
      break;
    // SDL hands over ownership of the path, so it is freed here once the Shift-JIS copy has been
    // made.
    case SDL_DROPFILE:
      if (ev.drop.file != nullptr) {
        window_internal::push_dropped_file(utf8_to_sjis(ev.drop.file));
        SDL_free(ev.drop.file);
      }
      break;
    // Dropped text is not used, but its string still belongs to the receiver and has to be freed.
    case SDL_DROPTEXT:
      if (ev.drop.file != nullptr) SDL_free(ev.drop.file);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's pixels are gone: the next paint uploads the whole client area.
      renderer_lost();
      invalidate_rect(main, nullptr);
      break;
    case SDL_QUIT:
      // A termination request from outside (the last window's close comes as its own event).
      push(main, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// Common end of the window for create, destroy, shutdown and reset. The full-screen state is
// cleared even when there is no window, so nothing from an old window carries over into the next
// one.
void close_window() {
  g_emul_w = g_emul_h = 0;
  g_saved_valid = false;
  if (g_window == nullptr) return;
  release_renderer();
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
}

// Holds no data of its own: the state is in the file's globals, which the free functions below
// share, so there is one main window per process. Titles arrive in Shift-JIS and are converted for
// SDL.
class SdlWindow : public WindowBackend {
 public:
  // Replaces an existing window rather than adding a second. A width or height of zero or less
  // falls back to 640 or 480, and the menu rows are added to the height.
  bool create(const std::string&, const std::string& sjis_title, int client_w,
              int client_h) override {
    if (!g_video) return false;
    if (g_window != nullptr) close_window();
    g_window = SDL_CreateWindow(sjis_to_utf8(sjis_title).c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, client_w > 0 ? client_w : 640,
                                (client_h > 0 ? client_h : 480) + g_client_top, SDL_WINDOW_SHOWN);
    if (g_window == nullptr) {
      std::fprintf(stderr, "tessel: cannot create the window: %s\n", SDL_GetError());
      return false;
    }
    // Characters come from key translation; the input method is switched on only where text is
    // typed.
    SDL_StopTextInput();
    // A button held over the old window would never report its release to this one, so the record
    // starts empty.
    g_buttons = 0;
    return true;
  }

  void destroy() override { close_window(); }

  // Empties SDL's queue. Each event goes to the observer first and is translated only if the
  // observer lets it through.
  void pump_events(HWND main) override {
    if (!g_video) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (g_observer != nullptr && g_observer(&ev)) {
        // An event the observer keeps skips translate_event, which would have freed the dropped
        // string, so it is freed here. An observer must therefore copy the string if it needs it,
        // and not free it.
        if (ev.type == SDL_DROPFILE || ev.type == SDL_DROPTEXT) SDL_free(ev.drop.file);
        continue;
      }
      // Before the main window exists (a termination request in the first milliseconds) the
      // messages are still made: the host keeps them for the window.
      translate_event(main, ev);
    }
  }

  void set_title(const std::string& sjis_title) override {
    if (g_window != nullptr) SDL_SetWindowTitle(g_window, sjis_to_utf8(sjis_title).c_str());
  }

  void set_topmost(bool on) override {
    if (g_window != nullptr) SDL_SetWindowAlwaysOnTop(g_window, on ? SDL_TRUE : SDL_FALSE);
  }

  void raise() override {
    if (g_window != nullptr) SDL_RaiseWindow(g_window);
  }

  // Gives 0x0 without a window. The height is held at zero when the menu rows take up the whole
  // window: 15 rows of window under a 20-row menu give 0, not -5.
  void client_size(int* w, int* h) override {
    *w = 0;
    *h = 0;
    if (g_window != nullptr && g_emul_w > 0) {
      *w = g_emul_w;
      *h = g_emul_h;
      return;
    }
    if (g_window != nullptr) SDL_GetWindowSize(g_window, w, h);
    *h = *h > g_client_top ? *h - g_client_top : 0;
  }

  void set_client_size(int w, int h) override {
    if (g_window != nullptr && w > 0 && h > 0) SDL_SetWindowSize(g_window, w, h + g_client_top);
  }

  // Asks about the display the window is on, or the first display when there is no window or SDL
  // cannot tell. If SDL gives no mode, the answer is 1024x768.
  void desktop_size(int* w, int* h) override {
    SDL_DisplayMode mode;
    int display = g_window != nullptr ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (display < 0) display = 0;
    if (g_video && SDL_GetDesktopDisplayMode(display, &mode) == 0) {
      *w = mode.w;
      *h = mode.h;
      return;
    }
    *w = 1024;
    *h = 768;
  }

  void work_area(int* x, int* y, int* w, int* h) override {
    SDL_Rect r;
    int display = g_window != nullptr ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (display < 0) display = 0;
    if (g_video && SDL_GetDisplayUsableBounds(display, &r) == 0) {
      *x = r.x;
      *y = r.y;
      *w = r.w;
      *h = r.h;
      return;
    }
    *x = 0;
    *y = 0;
    // With no usable bounds the whole desktop counts as the work area, placed at the origin.
    desktop_size(w, h);
  }

  // The rectangle includes the menu rows but not the desktop's frame, which SDL leaves out of its
  // sizes. A 640x480 client with 20 rows at 100,50 gives right 740 and bottom 550.
  bool window_rect(RECT* out) override {
    if (g_window == nullptr) return false;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(g_window, &x, &y);
    if (g_emul_w > 0) {
      w = g_emul_w;
      h = g_emul_h + g_client_top;
    } else {
      SDL_GetWindowSize(g_window, &w, &h);
    }
    *out = RECT{x, y, x + w, y + h};
    return true;
  }

  // The desktop keeps a full-screen window where it is.
  void set_window_rect(int x, int y, int w, int h) override {
    if (g_window == nullptr || fullscreen_active()) return;
    // Here the height includes the menu rows, as in window_rect and unlike set_client_size. A zero
    // width or height moves the window without resizing it.
    SDL_SetWindowPosition(g_window, x, y);
    if (w > 0 && h > 0) SDL_SetWindowSize(g_window, w, h);
  }

  int menu_rows() override { return g_client_top; }

  void set_resizable(bool on, int min_w, int min_h) override {
    if (g_window == nullptr) return;
    SDL_SetWindowResizable(g_window, on ? SDL_TRUE : SDL_FALSE);
    // SDL would grow a smaller window to its minimum: only a resizable one gets one.
    if (on && min_w > 0 && min_h > 0) SDL_SetWindowMinimumSize(g_window, min_w, min_h);
    // SDL rejects a minimum of zero, so 1x1 is what lifts an earlier limit.
    if (!on) SDL_SetWindowMinimumSize(g_window, 1, 1);
  }

  bool is_minimised() override {
    return g_window != nullptr && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MINIMIZED) != 0;
  }
  bool is_maximised() override {
    return g_window != nullptr && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_MAXIMIZED) != 0;
  }
  void restore() override {
    if (g_window != nullptr) SDL_RestoreWindow(g_window);
  }
  // This is the keyboard focus of the main window alone: while another window of the same process
  // has it, the answer is false.
  bool is_foreground() override {
    return g_window != nullptr && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }

  // Indexes start at 0 and the first one past the end gives false, so a caller can list the modes
  // by counting up until that happens. The depth is SDL's count of colour bits, which is 24 for
  // its RGB888 format although a pixel takes four bytes.
  bool display_mode(int index, DisplayMode* out) override {
    if (!g_video) return false;
    int display = g_window != nullptr ? SDL_GetWindowDisplayIndex(g_window) : 0;
    if (display < 0) display = 0;
    if (index >= SDL_GetNumDisplayModes(display)) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display, index, &m) != 0) return false;
    *out = DisplayMode{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
    return true;
  }

  // With change_mode the display is switched to the mode itself. Without it the desktop's mode
  // stays, and only the client pretends to have the mode's size while the renderer scales the
  // picture.
  bool fullscreen_enter(const DisplayMode& mode, bool change_mode) override {
    if (g_window == nullptr) return false;
    if (!g_saved_valid) {
      SDL_GetWindowPosition(g_window, &g_saved.x, &g_saved.y);
      SDL_GetWindowSize(g_window, &g_saved.w, &g_saved.h);
      g_saved_valid = true;
    }
    int result = 0;
    if (change_mode) {
      int display = SDL_GetWindowDisplayIndex(g_window);
      if (display < 0) display = 0;
      SDL_DisplayMode want{0, mode.width, mode.height, mode.refresh, nullptr};
      SDL_DisplayMode got;
      if (SDL_GetClosestDisplayMode(display, &want, &got) == nullptr) return false;
      // SDL may offer a larger mode than the one wanted. If 640x480 is asked for and the smallest
      // is 800x600, it answers 800x600, which is refused here.
      if (got.w != mode.width || got.h != mode.height) return false;
      // In a real mode switch the window's own size is the client's size, so any emulated size
      // from an earlier entry has to go.
      g_emul_w = g_emul_h = 0;
      result = SDL_SetWindowDisplayMode(g_window, &got);
      if (result == 0) result = SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN);
    } else {
      result = SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      // The emulated size is set only once SDL has agreed. The size events of the switch are
      // translated later, in pump_events, so their WM_SIZE already carries the mode's size.
      if (result == 0) {
        g_emul_w = mode.width;
        g_emul_h = mode.height;
      }
    }
    if (result != 0) {
      std::fprintf(stderr, "tessel: full screen refused: %s\n", SDL_GetError());
      return false;
    }
    return true;
  }

  bool fullscreen_leave() override {
    if (g_window == nullptr) return false;
    g_emul_w = g_emul_h = 0;
    if (SDL_SetWindowFullscreen(g_window, 0) != 0) return false;
    // The size and place go back only after full screen has ended. If SDL refuses to leave, the
    // saved rectangle is kept for the next attempt.
    if (g_saved_valid) {
      SDL_SetWindowSize(g_window, g_saved.w, g_saved.h);
      SDL_SetWindowPosition(g_window, g_saved.x, g_saved.y);
      g_saved_valid = false;
    }
    return true;
  }

  // SDL's desktop full-screen flag contains the plain full-screen bit, so this one test covers
  // both ways of entering.
  bool fullscreen_active() override {
    return g_window != nullptr && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
  }

  // The dialogs and the movie window list themselves here when they come; none exists yet.
  std::vector<TopLevelWindow> others() override { return {}; }
  bool placement_get(uintptr_t, WindowPlacement*) override { return false; }
  bool placement_set(uintptr_t, const WindowPlacement&) override { return false; }

  // The window has to go before the video subsystem it belongs to. The subsystem is given back
  // only if start_video got it, since SDL counts its users.
  void shutdown() override {
    close_window();
    if (g_video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_video = false;
    // The last user of SDL lets it release what it holds for the whole process (its bus link).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  // Drops the window and the button record but leaves video running, and keeps the observer and
  // the menu rows, so create can follow at once.
  void reset() override {
    close_window();
    g_buttons = 0;
  }
};

}  // namespace

// The hints are set before SDL starts. With the quit hint off, closing the last window does not
// add an SDL_QUIT to the close event, which would send WM_CLOSE twice. The click-through hint lets
// the click that focuses the window also count as a click. Call this once for each shutdown,
// because SDL counts starts and shutdown gives back one.
bool start_video() {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Focus loss in full screen is the display modes' decision (they leave it, or keep it for a
  // movie), not SDL's minimising.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "tessel: no desktop (%s); running without a window\n", SDL_GetError());
    return false;
  }
  g_video = true;
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  return true;
}

bool video_up() { return g_video; }

WindowBackend* window_area() {
  static SdlWindow w;
  return &w;
}

// The pointer is dead after destroy or a new create, so callers should ask again rather than keep
// it.
void* native() { return g_window; }

void set_event_observer(EventObserver fn) { g_observer = fn; }

// Resizes an open window so the client keeps its height: 500 rows with a 20-row menu become 500 -
// 20 + 30 = 510 for a 30-row menu, and the client stays 480. The old value is needed for that sum,
// so it is replaced last.
void set_client_top(int rows) {
  if (rows < 0) rows = 0;
  if (g_window != nullptr && rows != g_client_top) {
    int w = 0, h = 0;
    SDL_GetWindowSize(g_window, &w, &h);
    SDL_SetWindowSize(g_window, w, h - g_client_top + rows);
  }
  g_client_top = rows;
}

int client_top() { return g_client_top; }

// On false the outputs are left as they were.
bool emulated_client(int* w, int* h) {
  if (g_window == nullptr || g_emul_w <= 0) return false;
  *w = g_emul_w;
  *h = g_emul_h;
  return true;
}

std::string title() { return g_window != nullptr ? SDL_GetWindowTitle(g_window) : ""; }

bool clipboard_set_utf8(const std::string& utf8) {
  return g_video && SDL_SetClipboardText(utf8.c_str()) == 0;
}

// An empty clipboard gives true with an empty string; false means the clipboard could not be read.
bool clipboard_get_utf8(std::string* utf8) {
  utf8->clear();
  if (!g_video) return false;
  if (!SDL_HasClipboardText()) return true;  // no text counts as empty
  char* t = SDL_GetClipboardText();
  if (t == nullptr) return false;
  *utf8 = t;
  // SDL allocates the returned text, so it is freed once copied.
  SDL_free(t);
  return true;
}

bool push_test_key(uint32_t vk, bool down, bool repeat) {
  if (g_window == nullptr) return false;
  return push_test_key_to(SDL_GetWindowID(g_window), vk, down, repeat);
}

// Takes the first row whose general or sided key matches: VK_SHIFT presses the left Shift,
// VK_RSHIFT the right one, and VK_RETURN the keypad Enter, which is listed before the main one.
// The event only waits in the queue until pump_events runs, and pushing it does not change SDL's
// modifier state that mk_flags reads.
bool push_test_key_to(uint32_t window_id, uint32_t vk, bool down, bool repeat) {
  for (const KeyEntry& e : kKeys) {
    if (e.vk != vk && e.side != vk) continue;
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = window_id;
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.scancode = e.sc;
    ev.key.keysym.sym = SDL_GetKeyFromScancode(e.sc);
    return SDL_PushEvent(&ev) == 1;
  }
  return false;
}

// The coordinates are those of the SDL window, menu rows included: to reach client y 10 under 20
// rows, pass 30.
bool push_test_mouse_motion(int x, int y) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = SDL_GetWindowID(g_window);
  ev.motion.x = x;
  ev.motion.y = y;
  return SDL_PushEvent(&ev) == 1;
}

// Any flag other than right or middle presses the left button. Passing 2 as clicks on a press
// produces the double-click message.
bool push_test_mouse_button(int button_mk_flag, bool down, int clicks, int x, int y) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  ev.button.windowID = SDL_GetWindowID(g_window);
  ev.button.button = button_mk_flag == MK_RBUTTON   ? SDL_BUTTON_RIGHT
                     : button_mk_flag == MK_MBUTTON ? SDL_BUTTON_MIDDLE
                                                    : SDL_BUTTON_LEFT;
  ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = static_cast<Uint8>(clicks);
  ev.button.x = x;
  ev.button.y = y;
  return SDL_PushEvent(&ev) == 1;
}

bool push_test_wheel(int dy) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_MOUSEWHEEL;
  ev.wheel.windowID = SDL_GetWindowID(g_window);
  ev.wheel.y = dy;
  ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return SDL_PushEvent(&ev) == 1;
}

// The argument is an index into this table, so its order is part of the contract with the callers:
// 0 exposed, 1 close, 2 focus gained, 3 focus lost.
bool push_test_window_event(int which) {
  if (g_window == nullptr) return false;
  static const Uint8 events[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_CLOSE,
                                 SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_LOST};
  if (which < 0 || which > 3) return false;
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = SDL_GetWindowID(g_window);
  ev.window.event = events[which];
  return SDL_PushEvent(&ev) == 1;
}

bool push_test_drop(const char* utf8_path) {
  if (g_window == nullptr) return false;
  SDL_Event ev{};
  ev.type = SDL_DROPFILE;
  ev.drop.windowID = SDL_GetWindowID(g_window);
  // The receiver frees the path with SDL_free, so the copy must come from SDL's allocator.
  ev.drop.file = SDL_strdup(utf8_path);
  return SDL_PushEvent(&ev) == 1;
}

bool push_test_click_to(uint32_t window_id, int x, int y) {
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.windowID = window_id;
    ev.button.button = SDL_BUTTON_LEFT;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = x;
    ev.button.y = y;
    if (SDL_PushEvent(&ev) != 1) return false;
  }
  return true;
}

// For any window but the main one, translate_event ignores this close, so only the observer can
// act on it.
bool push_test_close_to(uint32_t window_id) {
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.windowID = window_id;
  ev.window.event = SDL_WINDOWEVENT_CLOSE;
  return SDL_PushEvent(&ev) == 1;
}

bool test_window_exists(uint32_t window_id) { return SDL_GetWindowFromID(window_id) != nullptr; }

// Needs no window, so it can also test a termination request that arrives before the main window
// exists.
bool push_test_quit() {
  SDL_Event ev{};
  ev.type = SDL_QUIT;
  return SDL_PushEvent(&ev) == 1;
}

}  // namespace host::sdl

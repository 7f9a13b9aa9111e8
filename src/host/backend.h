// The seam between the host root files and the two backends (internal to host/; the engine
// includes the area headers, never this one). Each host area is one interface here, implemented
// once in src/host/sdl/ and once in src/host/headless/; init_backend picks one Backend record at
// start-up and every root file reaches its area through backend(). Texts cross the seam in
// Shift-JIS: a backend converts at the desktop edge.
//
// Adding an area (sound device, movies, dialogs): write its interface
// below, add its pointer to Backend, implement it in both folders, list it in their
// make_backend, and reset it in reset_all (host/reset.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cursor.h"
#include "host/file_chooser.h"
#include "host/fonts.h"
#include "host/joystick.h"
#include "host/window.h"

namespace host {

// Window and messages: the desktop side of the main window. The root (window.cpp) keeps the
// queue, the window record, keys, timers, paint and menus; this is what the desktop adds.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // The main window appears on the desktop; false when it cannot.
  virtual bool create(const std::string& class_name, const std::string& sjis_title, int client_w,
                      int client_h) = 0;
  virtual void destroy() = 0;
  // Turns the desktop's pending events into messages for `main` (main thread; main may be null).
  virtual void pump_events(HWND main) = 0;
  virtual void set_title(const std::string& sjis_title) = 0;
  virtual void set_topmost(bool on) = 0;
  // Main thread only: host::raise_window drops other threads' calls.
  virtual void raise() = 0;
  virtual void client_size(int* w, int* h) = 0;
  virtual void set_client_size(int w, int h) = 0;
  virtual void desktop_size(int* w, int* h) = 0;
  virtual void work_area(int* x, int* y, int* w, int* h) = 0;
  // Geometry and full screen (host/window.h): the window rectangle holds the menu rows.
  virtual bool window_rect(RECT* out) = 0;
  virtual void set_window_rect(int x, int y, int w, int h) = 0;
  virtual int menu_rows() = 0;
  // The user may resize the window (not smaller than min_w x min_h, window rectangle).
  virtual void set_resizable(bool on, int min_w, int min_h) = 0;
  virtual bool is_minimised() = 0;
  virtual bool is_maximised() = 0;
  virtual void restore() = 0;
  virtual bool is_foreground() = 0;
  virtual bool display_mode(int index, DisplayMode* out) = 0;
  virtual bool fullscreen_enter(const DisplayMode& mode, bool change_mode) = 0;
  virtual bool fullscreen_leave() = 0;
  virtual bool fullscreen_active() = 0;
  // The engine's other top-level windows (dialogs, movies).
  virtual std::vector<TopLevelWindow> others() = 0;
  virtual bool placement_get(uintptr_t id, WindowPlacement* out) = 0;
  virtual bool placement_set(uintptr_t id, const WindowPlacement& p) = 0;
  // Lets the desktop go (the program's exit, tests that switch backends).
  virtual void shutdown() = 0;
  // Forgets the window the desktop shows (the root forgets its record at the same time).
  virtual void reset() = 0;
};

// Cursor: capture, confinement, position, leave tracking and shapes (host/cursor.h).
class CursorBackend {
 public:
  virtual ~CursorBackend() = default;
  virtual void capture(HWND w) = 0;
  virtual void release_capture() = 0;
  virtual bool is_captured() = 0;
  virtual void clip_client(HWND w, int left, int top, int right, int bottom) = 0;
  virtual void clip_release() = 0;
  virtual bool is_clipped() = 0;
  virtual void pos_client(HWND w, int* x, int* y) = 0;
  virtual void warp_client(HWND w, int x, int y) = 0;
  virtual void track_leave(HWND w) = 0;
  virtual HCURSOR blank() = 0;
  virtual HCURSOR arrow() = 0;
  virtual HCURSOR current() = 0;
  virtual HCURSOR set(HCURSOR c) = 0;
  // Lets go of capture and confinement, back to the arrow.
  virtual void reset() = 0;
};

// Game pads (host/joystick.h).
class PadBackend {
 public:
  virtual ~PadBackend() = default;
  virtual bool read(int pad, JoyReading* out) = 0;
  virtual void shutdown() = 0;
  virtual void reset() = 0;
};

// Input method: on only while a dialog takes typed text (host/ime.h keeps the flag).
class ImeBackend {
 public:
  virtual ~ImeBackend() = default;
  virtual void set_text_input(bool on) = 0;
  virtual void reset() = 0;
};

// Desktop: the clipboard (Shift-JIS text, any thread) and what the process asks of the desktop
// for its own life (host/desktop.h).
class DesktopBackend {
 public:
  virtual ~DesktopBackend() = default;
  virtual bool clipboard_set(const std::string& sjis) = 0;
  // Leaves `sjis` untouched when the clipboard cannot be read.
  virtual bool clipboard_get(std::string* sjis) = 0;
  virtual void inhibit_screen_saver(bool on) = 0;
  virtual void reset() = 0;
};

// Message boxes (host/msgbox.h): any thread; returns the Win32 result id.
class BoxBackend {
 public:
  virtual ~BoxBackend() = default;
  virtual int show(HWND owner, const std::string& sjis_text, const std::string& sjis_caption,
                   unsigned style) = 0;
  virtual void reset() = 0;
};

// Fonts (host/fonts.h): faces by Shift-JIS name, and the font files added for the process.
// The fonts it makes are deleted by the root; measuring and drawing are their own calls.
class FontBackend {
 public:
  virtual ~FontBackend() = default;
  // Never null; the request comes clamped (fonts::clamp_request).
  virtual HFONT create(const FontRequest& request) = 0;
  virtual bool add_file(const std::string& native) = 0;
  virtual void remove_file(const std::string& native) = 0;
  // Forgets the added files (fonts still open keep working).
  virtual void reset() = 0;
};

// Presentation: shows the picture of the client area. The root (present.cpp) keeps the
// client-sized surface the paints draw into (host/present.h); the backend holds its own copy of
// the client area (a texture, or memory) and shows it.
class PresentBackend {
 public:
  virtual ~PresentBackend() = default;
  // The surface (w x h pixels of 0x00RRGGBB, `pitch` bytes a row) changed inside `dirty`, which
  // lies within it: upload that part and show the client area. When w x h differs from the last
  // call, or the backend lost its copy, it uploads the whole surface.
  virtual void present(const uint32_t* pixels, int pitch, int w, int h, const RECT& dirty) = 0;
  virtual void reset() = 0;
};

// The save-file chooser (host/file_chooser.h): main thread, modal. `sjis_path` is set only
// when the result is `chosen`.
class ChooserBackend {
 public:
  virtual ~ChooserBackend() = default;
  virtual ChooserResult save_file(HWND owner, const SaveFileRequest& request,
                                  std::string* sjis_path) = 0;
  virtual void reset() = 0;
};

// Shared by the choosers: the path with ".ext" added when its file name has no extension, and
// the question before a file is replaced (true when it does not exist or the player says yes).
std::string with_default_ext(const std::string& path, const std::string& ext);
bool may_replace(const std::string& sjis_path);

// One backend: one implementation of every area, alive for the whole process.
struct Backend {
  const char* name = nullptr;  // "sdl" or "headless"
  WindowBackend* window = nullptr;
  CursorBackend* cursor = nullptr;
  PadBackend* pads = nullptr;
  ImeBackend* ime = nullptr;
  DesktopBackend* desktop = nullptr;
  BoxBackend* boxes = nullptr;
  FontBackend* fonts = nullptr;
  PresentBackend* present = nullptr;
  ChooserBackend* chooser = nullptr;
  // Areas to come, one pointer each: sound device, movies, dialogs.
};

// The backend init_backend chose (choosing it on first use).
const Backend& backend();

}  // namespace host

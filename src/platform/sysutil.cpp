#include "platform/sysutil.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/ime.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/window.h"

namespace {

constexpr const char kNoMemory[] = "メモリ容量が不足しています。処理を中断します。";

[[noreturn]] void out_of_memory(const char* caption) {
  // Showing the box may need memory too: a failure inside it ends the process at once.
  static std::atomic<bool> showing{false};
  if (!showing.exchange(true)) {
    host::message_box(nullptr, kNoMemory, caption, MB_OK | MB_ICONERROR);
    showing = false;
  }
  host::exit_process(-1);
}

bool slack_size(int n, size_t* out) {
  if (n < 0) return false;
  *out = static_cast<size_t>(n) + 32u;
  return true;
}

}  // namespace

void* mem_alloc(int n) {
  size_t size = 0;
  void* p = slack_size(n, &size) ? std::calloc(1, size) : nullptr;
  if (!p) out_of_memory("malloc");
  return p;
}

void* mem_realloc(void* block, int n) {
  size_t size = 0;
  void* p = slack_size(n, &size) ? std::realloc(block, size) : nullptr;
  if (!p) out_of_memory("realloc");
  return p;
}

void mem_free(void* block) { std::free(block); }

void mem_install_new_handler() {
  std::set_new_handler([] { out_of_memory("new"); });
}

int sjis_is_lead_byte(int byte) {
  return host::sjis_lead(static_cast<unsigned char>(byte & 0xFF)) ? 1 : 0;
}

int dir_create_path(const char* path) {
  if (!path || !*path) return 1;
  std::string native = host::resolve_path(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return host::make_directories(native) ? 0 : 1;
}

int shell_get_special_folder(HWND, int csidl, char* out) {
  out[0] = 0;
  std::string native;
  switch (csidl) {
    case CSIDL_PERSONAL:
    case CSIDL_MYDOCUMENTS:
      native = host::documents_directory();
      break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      native = host::desktop_directory();
      break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      native = host::config_directory();
      break;
    default:
      return 0;
  }
  std::string sjis = host::utf8_to_sjis(native);
  if (sjis.empty() || sjis.size() > 259) return 0;
  std::memcpy(out, sjis.c_str(), sjis.size() + 1);
  return 1;
}

namespace {

// A file address for the desktop: every byte outside the unreserved set and "/" is escaped, so
// names with spaces, "#" or "%" reach the desktop as the same file.
std::string file_uri(const std::string& absolute) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : absolute) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Runs the desktop's settings tool to its end: -1 when it cannot be started, else its exit code.
int run_settings_tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"gsettings", "set", "org.gnome.desktop.background"};
  argv.insert(argv.end(), args.begin(), args.end());
  int pid = host::start_process(argv);
  if (pid <= 0) return -1;
  return host::wait_process(pid);
}

}  // namespace

int win_set_wallpaper(const char* path, int style) {
  // The desktop's own settings tool applies it for the user; the path goes as one argument.
  std::string native = host::resolve_path(path ? path : "");
  if (native.empty() || native[0] != '/') native = host::current_directory() + "/" + native;
  const char* option = style == 1 ? "wallpaper" : style == 2 ? "stretched" : "centered";
  std::string uri = file_uri(native);
  int r = run_settings_tool({"picture-uri", uri});
  if (r < 0) return 3;
  if (r != 0) return 4;
  // Desktops with a dark theme show their own picture; older ones lack the key, which is fine.
  run_settings_tool({"picture-uri-dark", uri});
  if (run_settings_tool({"picture-options", option}) != 0) return 2;
  return 0;
}

int win_ime_filter_hook(HWND, uint32_t msg, WPARAM wp, LPARAM) {
  // The editor's status window opening or closing: keep it from appearing over the game.
  return msg == WM_IME_NOTIFY && (wp == 1 || wp == 2);
}

void win_center_on(win_rect* window, const win_rect* other) {
  int screen_w = 0, screen_h = 0;
  host::desktop_size(&screen_w, &screen_h);
  win_rect desk{0, 0, screen_w, screen_h};
  const win_rect& o = other ? *other : desk;
  int w = window->right - window->left, h = window->bottom - window->top;
  int x = o.left + ((o.right - o.left) - w) / 2;
  int y = o.top + ((o.bottom - o.top) - h) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + w > screen_w) x = screen_w - w;
  if (y + h > screen_h) y = screen_h - h;
  *window = {x, y, x + w, y + h};
}

void win_center_on_screen(win_rect* window) {
  int screen_w = 0, screen_h = 0;
  host::desktop_size(&screen_w, &screen_h);
  int w = window->right - window->left, h = window->bottom - window->top;
  int x = (screen_w - w) / 2, y = (screen_h - h) / 2;
  *window = {x, y, x + w, y + h};
}

// The engine runs on a modern system: the version tests that gated old-system workarounds
// answer as on the newest system the games knew.
int os_is_nt() { return 1; }
int os_is_xp_or_later() { return 1; }
int os_is_vista_or_later() { return 1; }

int cpu_has_mmx() {
  static std::atomic<int> cached{-1};
  if (cached < 0) {
#if defined(__x86_64__) || defined(__i386__)
    cached = __builtin_cpu_supports("mmx") ? 1 : 0;
#else
    cached = 0;
#endif
  }
  return cached;
}

int cpu_count() {
  static std::atomic<int> cached{-1};
  if (cached < 0) cached = host::processor_count() > 0 ? host::processor_count() : 1;
  return cached;
}

void win_ime_disable() {
  host::set_text_input(false);
  win_hook_add(win_ime_filter_hook);
}

void win_ime_enable() {
  win_hook_remove(win_ime_filter_hook);
  host::set_text_input(true);
}

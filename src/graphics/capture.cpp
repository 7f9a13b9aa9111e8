// The screen capture file (a 24-bit BMP of the part of the front page the window shows) and the
// dialog that proposes its name, asks for the file and remembers the folder.
#include "graphics/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/presentation.h"
#include "host/encoding.h"
#include "host/file_chooser.h"
#include "host/system.h"
#include "platform/env.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/registry.h"
#include "platform/sysutil.h"
#include "platform/window.h"
#include "vm/error.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr size_t kPathLimit = 192;    // a chosen path this long or longer is refused
constexpr size_t kNameBuffer = 260;   // the dialog's answer, terminator included

// A base name is a file name, never a path: a window title may hold "/" or "\".
std::string file_name_safe(const std::string& sjis) {
  std::string out = sjis;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (host::sjis_lead(c) && i + 1 < out.size()) {
      ++i;
    } else if (c == '/' || c == '\\') {
      out[i] = '_';
    }
  }
  return out;
}

// The proposed file name: the base name and the local time, each field two digits.
std::string proposed_name(const std::string& base) {
  const host::LocalTime t = host::local_time();
  char f[6][8];
  const int v[6] = {t.year % 100, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) std::snprintf(f[i], sizeof f[i], "%02d", v[i] % 100);
  const std::string safe = file_name_safe(base);
  const int n = std::snprintf(nullptr, 0, "%s(%s年%s月%s日 %s時%s分%s秒).bmp", safe.c_str(), f[0],
                              f[1], f[2], f[3], f[4], f[5]);
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%s(%s年%s月%s日 %s時%s分%s秒).bmp", safe.c_str(), f[0],
                f[1], f[2], f[3], f[4], f[5]);
  return out;
}

// Shows the chooser and writes the file; the chosen path on success.
bool choose_and_write(const std::string& folder, std::string* written) {
  const std::string base =
      vm_error_silent_get() == 1 ? std::string(env_capture_name()) : win_main_title();
  host::SaveFileRequest request;
  request.title = "画面の保存(キャプチャ)";
  request.filter_name = "BMP Files (*.BMP)";
  request.pattern = "*.bmp";
  request.default_ext = "bmp";
  request.folder = folder;
  request.name = proposed_name(base);
  request.confirm_overwrite = true;
  request.buffer = kNameBuffer;
  win_ime_enable();
  std::string path;
  const host::ChooserResult r = host::save_file_chooser(win_main_get(), request, &path);
  if (r == host::ChooserResult::failed) win_error_box("エラーです");
  if (r != host::ChooserResult::chosen) return false;
  if (path.size() >= kPathLimit) {
    win_error_box("ファイル名が長すぎます");
    return false;
  }
  if (capture_write_bmp(path.c_str()) != 0) return false;
  *written = path;
  return true;
}

}  // namespace

int capture_write_bmp(const char* path) {
  page* f = screen_get_frontbuffer();
  if (!f || f->is_8bit || !path) return 1;
  page_rect r;
  screen_visible_rect(&r);
  // What the window shows always lies on the page; a view pushed wholly off it captures nothing.
  const int32_t x = std::clamp(r.x, 0, f->width), y = std::clamp(r.y, 0, f->height);
  const int32_t w = std::clamp(r.width, 0, f->width - x),
                h = std::clamp(r.height, 0, f->height - y);
  const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  const size_t pixels = row * static_cast<size_t>(h);
  std::vector<uint8_t> out;
  out.reserve(54 + pixels + 2);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(54 + pixels + 2));
  put32(out, 0);
  put32(out, 54);
  // The front page's own header, with the captured size, bottom row first.
  put32(out, f->bitmap_info->header.biSize);
  put32(out, static_cast<uint32_t>(w));
  put32(out, static_cast<uint32_t>(h));
  put16(out, 1);
  put16(out, 24);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  const bool bottom_up = f->bitmap_info->header.biHeight > 0;
  for (int32_t k = 0; k < h; ++k) {
    const int32_t page_row = bottom_up ? y + k : y + h - 1 - k;
    const uint8_t* src = f->bits + static_cast<size_t>(page_row) * static_cast<size_t>(f->pitch) +
                         static_cast<size_t>(x) * 3;
    out.insert(out.end(), src, src + static_cast<size_t>(w) * 3);
    out.insert(out.end(), row - static_cast<size_t>(w) * 3, 0);
  }
  out.push_back(0);
  out.push_back(0);
  return host::atomic_write(host::resolve_path(path), out) ? 0 : 1;
}

int capture_save_dialog() {
  // The capture folder by default is "savedata" under the current folder, in our path form.
  const std::string cwd = host::current_directory();
  const std::string fallback = host::utf8_to_sjis(cwd) + "/savedata";
  char folder[512];
  reg_read_string(reg_global_name(), reg_local_name(), "CapFolder", fallback.c_str(), folder,
                  sizeof folder);
  std::string written;
  const page* f = screen_get_frontbuffer();
  const bool ok = f != nullptr && !f->is_8bit && choose_and_write(folder, &written);
  host::set_current_directory(cwd);
  win_ime_disable();
  // The chooser's clicks and keys must not reach the game.
  input_reset();
  if (!ok) return -1;
  const size_t slash = written.find_last_of('/');
  const std::string dir = slash == std::string::npos ? host::utf8_to_sjis(cwd)
                          : slash == 0               ? std::string("/")
                                                     : written.substr(0, slash);
  reg_set_string(reg_global_name(), reg_local_name(), "CapFolder", dir.c_str());
  return 0;
}

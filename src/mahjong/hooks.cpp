#include "mahjong/hooks.h"

#include <cstdarg>
#include <cstdio>

#include "platform/msgbox.h"
#include "vm/error.h"

namespace {

void default_error_box(const char* text) { win_error_box("%s", text); }

void default_script_error(const char* text) { vm_script_error("%s", text); }

mah_text_hook g_error_box = default_error_box;
mah_text_hook g_script_error = default_script_error;

void emit(mah_text_hook hook, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  hook(text);
}

}  // namespace

void mah_set_error_box_hook(mah_text_hook hook) { g_error_box = hook ? hook : default_error_box; }
void mah_set_script_error_hook(mah_text_hook hook) { g_script_error = hook ? hook : default_script_error; }

void mah_hooks_reset() {
  g_error_box = default_error_box;
  g_script_error = default_script_error;
}

void mah_error_box(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(g_error_box, format, args);
  va_end(args);
}

void mah_script_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit(g_script_error, format, args);
  va_end(args);
}

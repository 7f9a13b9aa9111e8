/*
 * Builds printf-style text in a 1024-byte stack buffer, then passes it on as a "%s" argument, so
 * percent signs produced by the formatting are not read as format directives again.
 */
#include "mahjong/hooks.h"

#include <cstdarg>
#include <cstdio>

#include "platform/msgbox.h"
#include "vm/error.h"

namespace {

void format_text(char (&text)[1024], const char* format, va_list args) {
  std::vsnprintf(text, sizeof text, format, args);
}

}  // namespace

void mah_error_box(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  format_text(text, fmt, args);
  va_end(args);
  win_error_box("%s", text);
}

void mah_script_error(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  format_text(text, fmt, args);
  va_end(args);
  vm_script_error("%s", text);
}

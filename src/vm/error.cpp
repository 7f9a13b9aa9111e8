#include "vm/error.h"

#include <cstdarg>
#include <cstdio>

#include "host/encoding.h"

namespace {

// Kept reports are capped so a script that reports in a loop cannot grow memory without end.
constexpr size_t kKeep = 1000;
std::vector<std::string> g_reports;

void default_hook(const char* text) {
  std::fprintf(stderr, "script error: %s\n", host::sjis_to_utf8(text).c_str());
}

vm_error_hook g_hook = default_hook;

}  // namespace

void vm_script_error(const char* fmt, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (g_reports.size() < kKeep) g_reports.emplace_back(buf);
  g_hook(buf);
}

void vm_error_set_hook(vm_error_hook fn) { g_hook = fn ? fn : default_hook; }

std::vector<std::string> vm_error_take() {
  std::vector<std::string> out;
  out.swap(g_reports);
  return out;
}

void vm_error_reset() {
  g_reports.clear();
  g_hook = default_hook;
}

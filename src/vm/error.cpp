/*
 * Turns script errors and log messages into text with their place in the call stack, and delivers
 * them. An error is formatted, kept for vm_error_take and handed to the sink, which by default
 * logs it, may open the editor and shows a message box; a log message goes to the log file alone.
 * The silence setting, kept reports, sink and location source share one state object, which a
 * reset returns to its defaults. Locations come through the replaceable source, normally the
 * current script thread.
 */
#include "vm/error.h"
#include "vm/pending.h"
#include "vm/reset_parts.h"

#include <cstdarg>
#include <cstdio>

#include "host/system.h"
#include "platform/config.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/user_data.h"
#include "vm/vm_hooks.h"

namespace {

// Kept reports are capped so a script that reports in a loop cannot grow memory without end.
constexpr size_t kKeep = 1000;

// The call stack of the current script thread: each frame's object is the one its ip lies in.
int machine_depth() {
  vm_thread* t = vm_thread_current();
  return t ? t->depth : 0;
}
void machine_frame(int index, vm_location* out) {
  *out = vm_location{};
  vm_thread* t = vm_thread_current();
  // depth is the index of the innermost frame, not a count: at depth 2 the frames are 0, 1 and 2.
  // Outside that range the location stays blank.
  if (!t || index < 0 || index > t->depth) return;
  const vm_frame& f = t->frames[index];
  out->line = f.line;
  if (vm_object* obj = vm_object_by_code(f.ip)) {
    out->in_object = true;
    out->object = obj->name;
    out->has_read_marks = obj->readmark != nullptr;
  }
}
const vm_location_source kMachineStack{machine_depth, machine_frame};

struct report_state {
  // Only 1 suppresses output; the other values let it through.
  int silent = -1;
  std::vector<std::string> reports;
  vm_error_hook sink = vm_error_report;
  vm_location_source source = kMachineStack;
};

report_state g_rep;

std::string vformat(const char* format, va_list ap) {
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and ap stays fresh for the real
  // formatting.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string text(static_cast<size_t>(n), '\0');
  // n leaves out the NUL, hence the size plus one; that byte falls on the string's own terminator.
  std::vsnprintf(text.data(), text.size() + 1, format, ap);
  return text;
}

std::string location_text(const vm_location& at) {
  // The longest int gives "(-2147483648)", 13 characters and a NUL, which fits.
  char line[16];
  std::snprintf(line, sizeof line, "(%d)", at.line);
  return at.object + line;
}

vm_location frame_at(int index) {
  vm_location at;
  g_rep.source.frame(index, &at);
  return at;
}

// Lower-cases single-byte letters; the second byte of a double-byte character is left alone.
void lower_sjis(std::string* text) {
  for (size_t i = 0; i < text->size(); ++i) {
    unsigned char c = static_cast<unsigned char>((*text)[i]);
    // In the pair 0x83 0x41 the second byte equals 'A'; lowering it would make a different
    // character, so the pair is stepped over.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      (*text)[i] = static_cast<char>(c + ('a' - 'A'));
    }
  }
}

void replace_all(std::string* text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement is not replaced again. from must
  // not be empty, or the loop would not end.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

void vm_error_silent_set(int kind) {
  // Kind 2 is stored as 1, which is also what the getter then returns. Kinds other than -2, 0 and
  // 2 leave the setting as it was.
  if (kind == -2)
    g_rep.silent = -2;
  else if (kind == 0)
    g_rep.silent = 0;
  else if (kind == 2)
    g_rep.silent = 1;
}

int vm_error_silent_get() { return g_rep.silent; }

void vm_log_write(const char* text) {
  if (g_rep.silent == 1) return;
  // Opened and closed for each line, so no handle is held between lines; if the file cannot be
  // opened the line is dropped.
  FILE* f = host::open_file(user_data_path("debugout.log"), "a");
  if (!f) return;
  host::LocalTime t = host::local_time();
  char yy[8], mo[8], dd[8], hh[8], mi[8];
  std::snprintf(yy, sizeof yy, "%02d", t.year % 100);
  std::snprintf(mo, sizeof mo, "%02d", t.month);
  std::snprintf(dd, sizeof dd, "%02d", t.day);
  std::snprintf(hh, sizeof hh, "%02d", t.hour);
  std::snprintf(mi, sizeof mi, "%02d", t.minute);
  std::fprintf(f, "%s%s%s_%s%s %s\n", yy, mo, dd, hh, mi, text);
  std::fclose(f);
}

void vm_log_open() {
  win_modal_hook_call();
  host::open_document(host::resolve_path(user_data_path("debugout.log")));
}

void vm_location_source_set(const vm_location_source& source) { g_rep.source = source; }

std::string vm_location_prefix(const std::string& message) {
  int depth = g_rep.source.depth();
  if (depth < 0) depth = 0;
  vm_location current = frame_at(depth);
  // The innermost frame decides: when its ip lies in no object the message stays bare, whatever
  // the outer frames hold.
  if (!current.in_object) return message;
  if (depth == 0) return location_text(current) + " : " + message;
  // Up to three levels from the outermost frame; deeper stacks show the innermost four.
  int first = depth <= 2 ? 0 : depth - 3;
  std::string text;
  // At depth 5 first is 2, so frames 2 to 5 are joined by dots, outermost first.
  for (int i = first; i <= depth; ++i) {
    if (i > first) text += '.';
    text += i == depth ? location_text(current) : location_text(frame_at(i));
  }
  text += depth <= 2 ? " : " : " : \n";
  return text + message;
}

std::string vm_call_stack_text() {
  std::string text;
  // Innermost frame first, the reverse of the prefix.
  for (int i = g_rep.source.depth(); i >= 0; --i) {
    text += '\n';
    text += location_text(frame_at(i));
  }
  lower_sjis(&text);
  return text;
}

std::string vm_debugout_finish(std::string text) {
  text += vm_call_stack_text();
  text += "\n-------------------";
  // The stack lines are already lower-case, so an upper-case extension in them matches too; the
  // caller's text is replaced only where it is written in lower case.
  replace_all(&text, ".tso", ".tss");
  return text;
}

void vm_script_log_text(const char* message) {
  if (g_rep.silent == 1) return;
  vm_pending_get().watch_refresh();
  vm_log_write(vm_location_prefix(message).c_str());
}

void vm_script_error_text(const char* message) {
  // Kept even when silent, since silence is tested in the default sink. Once 1000 are held,
  // further messages still reach the sink but are not stored.
  if (g_rep.reports.size() < kKeep) g_rep.reports.emplace_back(message);
  g_rep.sink(message);
}

void vm_error_report(const char* message) {
  if (g_rep.silent == 1) return;
  vm_pending_get().watch_refresh();
  int depth = g_rep.source.depth();
  if (depth < 0) depth = 0;
  vm_location current = frame_at(depth);
  if (current.in_object && cfg_auto_open_error_line()) {
    vm_pending_get().editor_open(current.object.c_str(), current.line);
    // A library without read marks: also show where the story script called it from.
    if (!current.has_read_marks) {
      // One outer frame with read marks is enough, but the second place opened is that of frame 0.
      bool outer_has_marks = false;
      for (int i = 0; i < depth && !outer_has_marks; ++i)
        outer_has_marks = frame_at(i).has_read_marks;
      if (outer_has_marks) {
        vm_location outer = frame_at(0);
        vm_pending_get().editor_open(outer.object.c_str(), outer.line);
      }
    }
  }
  std::string text = vm_location_prefix(message);
  vm_pending_get().skip_mode_set(0);
  vm_log_write(text.c_str());
  // The text is shown as it is: a "%" in it is never taken for a directive. Cancel ends the
  // process with -1 through the exit hook; Retry returns.
  win_error_box_retry("%s", text.c_str());
}

// A null hook brings the default report back.
void vm_error_set_hook(vm_error_hook fn) { g_rep.sink = fn ? fn : vm_error_report; }

std::vector<std::string> vm_error_take() {
  std::vector<std::string> out;
  // The swap empties the list, so a report is handed out once and the cap starts afresh.
  out.swap(g_rep.reports);
  return out;
}

void vm_script_log(const char* format, ...) {
  // Tested before formatting to spare the work; vm_script_error has no such test because its
  // message is kept regardless.
  if (g_rep.silent == 1) return;
  va_list ap;
  va_start(ap, format);
  std::string message = vformat(format, ap);
  va_end(ap);
  vm_script_log_text(message.c_str());
}

void vm_script_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string message = vformat(format, ap);
  va_end(ap);
  vm_script_error_text(message.c_str());
}

// Also drops the kept reports and any hook or location source set before.
void vm_detail::error_reset() { g_rep = report_state{}; }

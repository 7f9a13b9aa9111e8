// The backlog's script library: page navigation, counting, dropping and clearing, and the replay
// of one page through the console.
#include <cstring>
#include <string>

#include "text/backlog.h"
#include "text/console.h"
#include "text/render.h"
#include "text/text_builtins.h"

namespace {

void add_voice(console_state& c, std::string_view name) {
  // With every line used, further names are dropped, which also keeps k inside the array.
  if (c.voice_count >= CONSOLE_VOICE_LINES) return;
  // A name joins the last line while its quote is still open. Otherwise it goes to the next line,
  // which message_op_proc counts once an opening quote is shown.
  int k = c.voice_count > 0 && c.voice_lines[c.voice_count - 1].open ? c.voice_count - 1
                                                                     : c.voice_count;
  console_voice_line& v = c.voice_lines[k];
  // Names "a", "b" and "c" for one line end up as voice "a" and voices "b,c".
  if (!v.voice[0]) {
    console_copy_cut(v.voice, sizeof v.voice, name);
  } else if (!v.voices[0]) {
    console_copy_cut(v.voices, sizeof v.voices, name);
  } else {
    std::string all = std::string(v.voices) + "," + std::string(name);
    console_copy_cut(v.voices, sizeof v.voices, all);
  }
}

// One record of the page per execution; the call runs again (code position back by its 8
// bytes) until the page ends. The frame's wait stamp holds the position + 1 (0: not started).
int replay(const vm_call& c) {
  console_state& con = console();
  vm_frame* f = vm_frame_current();
  // Text queued by an earlier execution is shown first, a line at a time; message_op_proc has then
  // already moved the code position back itself.
  if (con.current && message_op_proc(8)) return 0;
  auto again = [&] { f->ip -= 8; };
  bool first = false;
  if (f->wait_stamp == 0) {
    con.replay = 1;
    con.replay_click_seen = 0;
    // An explicit position replays in paragraph mode; for -1 and -2 backlog_page_back sets the
    // mode again.
    backlog_page_mode_set(0);
    int32_t p = c.int_arg(1);
    if (p == -1 || p == -2) p = backlog_page_back(p);
    // A position no record starts at replays nothing.
    if (p < 0 || p > BACKLOG_SIZE) p = BACKLOG_SIZE;
    f->wait_stamp = p + 1;
    first = true;
  }
  int32_t pos = f->wait_stamp - 1;
  auto advance = [&] { f->wait_stamp = backlog_record_after(pos) + 1; };
  auto finish = [&] {
    if (con.voice_count > 0) {
      console_voice_line& v = con.voice_lines[con.voice_count - 1];
      // A quote still open at the page's end gets its height here, down to the bottom of the
      // current row.
      if (v.height == 0)
        v.height = text_add32(text_add32(con.rec.y, con.rec.line_height), -int64_t{v.y});
    }
    vm_stack_complete(c, 0);
    f->wait_stamp = 0;
    con.rec.page_skip = 0;
    con.replay = 0;
    return 0;
  };
  if (pos >= BACKLOG_SIZE) return finish();
  std::string_view rec = backlog_record_text(pos);
  // Text is only queued here; the next execution draws it through message_op_proc.
  if (rec.empty() || rec[0] != '\\') {
    console_pending_append(rec);
    advance();
    again();
    return 0;
  }
  std::string cmd(rec.substr(1));
  char letter = cmd.empty() ? '\0' : cmd[0];
  bool paragraph = backlog_page_mode() == 0;
  // A later "w" belongs to the next page, while the first record may be the "w" that opened this
  // one.
  if (letter == 'w' && !first) return finish();
  if (paragraph && letter == 'n' && cmd.size() == 1) {
    // In paragraph mode a bare "n" after a click wait starts the next paragraph. Without a click
    // it is an ordinary newline, unless it is the record the page opened with.
    if (con.replay_click_seen) return finish();
    if (first) {
      again();
      advance();
      return 0;
    }
  }
  if (letter == 'p' && cmd.size() == 1) {
    con.replay_click_seen = 1;
    again();
    advance();
    // "P" stands in for "p": it raises its own event and leaves the script-line caption alone.
    // Caller 0 gets past the console's block on script commands during a replay.
    console_exec_command("P", 0);
    return 0;
  }
  // Recorded colours are not applied, and the opening "w" must not break the page again.
  if (letter == 'c' || letter == 'w' || letter == '\0') {
    again();
    advance();
    return 0;
  }
  if (letter == 'v') {
    // The name follows the letter and the loop digit, so "v1abc" gives "abc". While skipping, the
    // voice is listed but not played.
    add_voice(con, cmd.size() > 2 ? std::string_view(cmd).substr(2) : std::string_view());
    if (con.rec.page_skip) {
      again();
      advance();
      return 0;
    }
  }
  again();
  console_exec_command(cmd, 0);
  advance();
  return 0;
}

int bi_console_replay(const vm_call& c) { return replay(c); }

int bi_console_replay_skip(const vm_call& c) {
  // Set again on every execution, since a replayed click wait clears it; the end of the replay
  // clears it for good.
  console().rec.page_skip = 1;
  return replay(c);
}

int bi_console_num_hist(const vm_call&) {
  // Later steps stay in page-break mode here, while bi_console_num_page counts them by paragraphs.
  // An empty backlog still counts as 1.
  vm_push_int(backlog_count_pages(1));
  return 0;
}

int bi_console_num_page(const vm_call&) {
  vm_push_int(backlog_count_pages(0));
  return 0;
}

int bi_console_hist_pos(const vm_call& c) {
  int32_t a = backlog_page_back(-2);
  // A value of 3 takes two steps back from the newest page; 1 or less stays on it. Once the pages
  // run out, the position stays at the oldest.
  for (int32_t n = c.int_arg(1); n > 1; --n) a = backlog_page_back(a);
  vm_push_int(a);
  return 0;
}

int32_t step(int mode, bool back, int32_t p) {
  // Forward steps use this mode; a backward step from -1 or -2 replaces it with the mode that
  // value stands for.
  backlog_page_mode_set(mode);
  return back ? backlog_page_back(p) : backlog_page_forward(p);
}

int bi_console_prev(const vm_call& c) {
  vm_push_int(step(0, true, c.int_arg(1)));
  return 0;
}
int bi_console_next(const vm_call& c) {
  vm_push_int(step(0, false, c.int_arg(1)));
  return 0;
}
int bi_console_prev_hist(const vm_call& c) {
  vm_push_int(step(1, true, c.int_arg(1)));
  return 0;
}
int bi_console_next_hist(const vm_call& c) {
  vm_push_int(step(1, false, c.int_arg(1)));
  return 0;
}

int bi_console_hist_drop(const vm_call&) {
  backlog_drop_page();
  vm_push_int(0);
  return 0;
}

int bi_console_hist_clear(const vm_call&) {
  backlog_clear();
  vm_push_int(0);
  return 0;
}

// The two replay calls finish through vm_stack_complete when the page ends; the other handlers
// push one integer straight away.
constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"console_replay", 0x59180bbb, VM_BUILTIN_STACK, "i", bi_console_replay},
    {"bi_console_replay_skip", 0x307f28bc, VM_BUILTIN_STACK, "i", bi_console_replay_skip},
    {"console_num_hist", 0x88b4b26c, VM_BUILTIN_REGULAR, "", bi_console_num_hist},
    {"bi_console_num_page", 0x3f401bbd, VM_BUILTIN_REGULAR, "", bi_console_num_page},
    {"console_hist_pos", 0x2cb1bc41, VM_BUILTIN_REGULAR, "i", bi_console_hist_pos},
    {"console_prev", 0x6621f84d, VM_BUILTIN_REGULAR, "i", bi_console_prev},
    {"console_next", 0x728876a3, VM_BUILTIN_REGULAR, "i", bi_console_next},
    {"bi_console_prev_hist", 0x0c6d0129, VM_BUILTIN_REGULAR, "i", bi_console_prev_hist},
    {"bi_console_next_hist", 0x6e080825, VM_BUILTIN_REGULAR, "i", bi_console_next_hist},
    {"bi_console_hist_drop", 0x8d8d8817, VM_BUILTIN_REGULAR, "", bi_console_hist_drop},
    {"bi_console_hist_clear", 0xe6a97e70, VM_BUILTIN_REGULAR, "", bi_console_hist_clear},
};

}  // namespace

std::span<const vm_builtin> text_lib_backlog() { return kTable; }

// Message boxes. Headless: answered from a script of answers, every box printed on stderr.
// SDL: the box is shown by the main thread. A box asked for on another thread is queued for
// the main thread, which shows it inside its next peek_message (the engine pumps once per
// interpreter step and in every wait loop); the asking thread waits for the answer meanwhile.
// The main thread must therefore never wait on a thread that may be showing a box.
#include "host/msgbox.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/encoding.h"
#include "host/window_backend.h"

namespace host {
namespace {

std::mutex g_box_mutex;
bool g_answers_set = false;  // by set_box_answers: TESSEL_BOX is no longer read
std::vector<int> g_answers;
size_t g_next_answer = 0;
std::vector<std::string> g_log;
unsigned g_last_style = 0;

// The buttons of each set, first button first.
std::vector<int> buttons_of(unsigned style) {
  switch (style & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int parse_answer(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const struct {
    const char* name;
    int id;
  } names[] = {{"ok", IDOK},         {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
               {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};
  for (const auto& n : names) {
    if (word == n.name) return n.id;
  }
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (!word.empty() && end != nullptr && *end == '\0' && v >= IDOK && v <= IDNO) {
    return static_cast<int>(v);
  }
  return 0;
}

std::vector<int> answers_from_env() {
  std::vector<int> out;
  const char* env = std::getenv("TESSEL_BOX");
  if (env == nullptr) return out;
  std::string all = env;
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    std::string word = all.substr(pos, comma - pos);
    while (!word.empty() && word.front() == ' ') word.erase(word.begin());
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (!word.empty()) {
      int id = parse_answer(word);
      if (id == 0) std::fprintf(stderr, "[box] TESSEL_BOX: unknown answer \"%s\"\n", word.c_str());
      out.push_back(id);  // 0: the box's first button
    }
    pos = comma + 1;
  }
  return out;
}

int scripted_answer(unsigned style) {
  std::vector<int> buttons = buttons_of(style);
  if (!g_answers_set) {
    g_answers = answers_from_env();
    g_answers_set = true;
  }
  int id = 0;
  if (!g_answers.empty()) {
    size_t i = g_next_answer < g_answers.size() ? g_next_answer : g_answers.size() - 1;
    id = g_answers[i];
    if (g_next_answer < g_answers.size()) ++g_next_answer;
  }
  for (int b : buttons) {
    if (b == id) return id;
  }
  // An answer the box does not offer: the box's first button, as pressing Enter would.
  return buttons.front();
}

struct BoxRequest {
  std::string text, caption;
  unsigned style = 0;
  int result = 0;
  bool done = false;
  std::mutex m;
  std::condition_variable cv;
};

void serve_box(void* ctx) {
  auto* r = static_cast<BoxRequest*>(ctx);
  int result = sdl_window::message_box(r->text, r->caption, r->style);
  std::lock_guard lock(r->m);
  r->result = result;
  r->done = true;
  r->cv.notify_all();
}

}  // namespace

int message_box(HWND owner, const char* text, const char* caption, unsigned style) {
  (void)owner;
  std::string t = text ? text : "";
  std::string c = caption ? caption : "";
  {
    std::lock_guard lock(g_box_mutex);
    g_log.push_back(c + "|" + t);
    g_last_style = style;
  }
  if (headless()) {
    std::fprintf(stderr, "[box] %s: %s\n", sjis_to_utf8(c).c_str(), sjis_to_utf8(t).c_str());
    std::lock_guard lock(g_box_mutex);
    return scripted_answer(style);
  }
  BoxRequest req;
  req.text = sjis_to_utf8(t);
  req.caption = sjis_to_utf8(c);
  req.style = style;
  if (is_main_thread()) {
    serve_box(&req);
    return req.result;
  }
  run_on_main_thread(serve_box, &req);
  std::unique_lock lock(req.m);
  req.cv.wait(lock, [&] { return req.done; });
  return req.result;
}

void set_box_answers(const std::vector<int>& answers) {
  std::lock_guard lock(g_box_mutex);
  g_answers = answers;
  g_answers_set = true;
  g_next_answer = 0;
}

void reset_boxes() {
  std::lock_guard lock(g_box_mutex);
  g_answers.clear();
  g_answers_set = false;
  g_next_answer = 0;
  g_log.clear();
  g_last_style = 0;
}

unsigned last_box_style() {
  std::lock_guard lock(g_box_mutex);
  return g_last_style;
}

std::vector<std::string> take_box_log() {
  std::lock_guard lock(g_box_mutex);
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}

}  // namespace host

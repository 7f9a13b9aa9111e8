// Headless boxes: answered from a script of answers (TESSEL_BOX, or set by a test), every box
// printed on stderr and kept in a log the tests read.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/headless/backend_headless.h"
#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"

namespace host {
namespace {

// The buttons of each set, first button first.
std::vector<int> buttons_of(unsigned style) {
  // The low four bits of the style select the button set; icon and default-button flags lie above
  // them and are ignored. Other values, MB_OK among them, give a lone OK.
  switch (style & 0xF) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

// Takes a button's name in either case or its decimal id, from IDOK (1) to IDNO (7). Anything else
// gives 0, which is no button's id.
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
  // For "yes, no" the first pass takes "yes" and moves to 4; the second finds no comma, takes "
  // no" up to the end at 7, and sets pos to 8, which ends the loop. Empty words, as after a final
  // comma, are skipped.
  while (pos <= all.size()) {
    size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    std::string word = all.substr(pos, comma - pos);
    while (!word.empty() && word.front() == ' ') word.erase(word.begin());
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (!word.empty()) {
      int id = parse_answer(word);
      if (id == 0) std::fprintf(stderr, "[box] TESSEL_BOX: unknown answer \"%s\"\n", word.c_str());
      // An unknown word still takes its place in the list, so the answers after it stay matched to
      // their boxes.
      out.push_back(id);  // 0: the box's first button
    }
    pos = comma + 1;
  }
  return out;
}

class HeadlessBoxes : public BoxBackend {
 public:
  int show(HWND, const std::string& text, const std::string& caption, unsigned style) override {
    {
      std::lock_guard lock(mutex_);
      s_.log.push_back(caption + "|" + text);
      s_.last_style = style;
    }
    // Converted and printed with the mutex released, so another thread's box may be logged or
    // answered in between. Log order and answer order match for sure only when boxes are shown one
    // at a time.
    std::fprintf(stderr, "[box] %s: %s\n", sjis_to_utf8(caption).c_str(),
                 sjis_to_utf8(text).c_str());
    std::lock_guard lock(mutex_);
    return scripted_answer(style);
  }
  void reset() override {
    std::lock_guard lock(mutex_);
    // Also clears answers_set, so the next box reads TESSEL_BOX again.
    s_ = State{};
  }

  void set_answers(const std::vector<int>& answers) {
    std::lock_guard lock(mutex_);
    s_.answers = answers;
    // Set even for an empty list, which keeps the environment from being read and gives each box
    // its first button.
    s_.answers_set = true;
    s_.next_answer = 0;
  }
  std::vector<std::string> take_log() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(s_.log);
    return out;
  }
  unsigned last_style() {
    std::lock_guard lock(mutex_);
    return s_.last_style;
  }

 private:
  struct State {
    bool answers_set = false;  // by set_box_answers, or TESSEL_BOX once read
    std::vector<int> answers;
    size_t next_answer = 0;
    std::vector<std::string> log;
    unsigned last_style = 0;
  };

  // The caller must hold mutex_, which is not recursive. The environment is read at the first box,
  // not at construction, so a test can set its answers beforehand.
  int scripted_answer(unsigned style) {
    std::vector<int> buttons = buttons_of(style);
    if (!s_.answers_set) {
      s_.answers = answers_from_env();
      s_.answers_set = true;
    }
    int id = 0;
    if (!s_.answers.empty()) {
      // With answers {yes, no} the index runs 0, 1, 1, 1: once next_answer reaches the size, the
      // last entry repeats. An empty list leaves id at 0.
      size_t i = s_.next_answer < s_.answers.size() ? s_.next_answer : s_.answers.size() - 1;
      id = s_.answers[i];
      if (s_.next_answer < s_.answers.size()) ++s_.next_answer;
    }
    // The answer counts only if this box has that button: "cancel" for a yes/no box gives IDYES.
    // The entry is used up all the same.
    for (int b : buttons) {
      if (b == id) return id;
    }
    // An answer the box does not offer: the box's first button, as pressing Enter would.
    return buttons.front();
  }

  std::mutex mutex_;
  State s_;
};

HeadlessBoxes& boxes() {
  static HeadlessBoxes b;
  return b;
}

}  // namespace

BoxBackend* headless::box_area() { return &boxes(); }

void set_box_answers(const std::vector<int>& answers) { boxes().set_answers(answers); }
std::vector<std::string> take_box_log() { return boxes().take_log(); }
unsigned last_box_style() { return boxes().last_style(); }

}  // namespace host

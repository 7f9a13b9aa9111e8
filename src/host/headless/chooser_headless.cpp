// Headless save-file chooser: answered from the tests' list, every request printed on stderr and
// kept in a log. Without answers it is cancelled, so nothing is ever written unasked.
#include <cstdio>
#include <mutex>

#include "host/encoding.h"
#include "host/headless/backend_headless.h"
#include "host/headless/chooser_testing.h"
#include "host/ime.h"

namespace host {
namespace {

// One mutex covers the answers, the position in them and the log, so a request sees a consistent
// set of all three.
class HeadlessChooser : public ChooserBackend {
 public:
  ChooserResult save_file(HWND, const SaveFileRequest& request, std::string* path) override {
    std::fprintf(stderr, "[chooser] %s: %s/%s\n", sjis_to_utf8(request.title).c_str(),
                 sjis_to_utf8(request.folder).c_str(), sjis_to_utf8(request.name).c_str());
    std::lock_guard lock(mutex_);
    // Logged before an answer is picked, so a request cancelled for lack of answers is recorded
    // too, with the text input state at that moment.
    log_.push_back({request, text_input_on()});
    if (answers_.empty()) return ChooserResult::cancelled;
    // The last answer repeats once the list runs out: with two answers, successive requests get 0,
    // 1, 1. The empty check above keeps size() - 1 from wrapping.
    const ChooserAnswer& a = answers_[next_ < answers_.size() ? next_ : answers_.size() - 1];
    if (next_ < answers_.size()) ++next_;
    if (a.result == ChooserResult::chosen) *path = a.path;
    return a.result;
  }
  void reset() override {
    std::lock_guard lock(mutex_);
    answers_.clear();
    next_ = 0;
    log_.clear();
  }

  void set_answers(const std::vector<ChooserAnswer>& answers) {
    std::lock_guard lock(mutex_);
    answers_ = answers;
    // A new list starts at its first answer; the log is kept.
    next_ = 0;
  }
  std::vector<ChooserShown> take_log() {
    std::lock_guard lock(mutex_);
    std::vector<ChooserShown> out;
    // Swapping empties the log, so each request is handed out once.
    out.swap(log_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<ChooserAnswer> answers_;
  size_t next_ = 0;
  std::vector<ChooserShown> log_;
};

HeadlessChooser& chooser() {
  // Built on first use and shared by the backend area and the test functions.
  static HeadlessChooser c;
  return c;
}

}  // namespace

ChooserBackend* headless::chooser_area() { return &chooser(); }

void set_chooser_answers(const std::vector<ChooserAnswer>& answers) {
  chooser().set_answers(answers);
}
std::vector<ChooserShown> take_chooser_log() { return chooser().take_log(); }

}  // namespace host

// Tests: the headless backend's save-file chooser, answered from a list and logged.
#pragma once

#include <string>
#include <vector>

#include "host/file_chooser.h"

namespace host {

struct ChooserAnswer {
  ChooserResult result = ChooserResult::cancelled;
  std::string path;  // Shift-JIS, for `chosen`
};
// Answers used in order, the last repeating; without any the chooser is cancelled.
void set_chooser_answers(const std::vector<ChooserAnswer>& answers);
struct ChooserShown {
  SaveFileRequest request;
  bool text_input = false;  // the input method was on while it was open
};
// Every chooser shown since the last call.
std::vector<ChooserShown> take_chooser_log();

}  // namespace host

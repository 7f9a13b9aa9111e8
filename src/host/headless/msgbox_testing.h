// Tests: the headless backend's boxes, answered from a script and logged.
#pragma once

#include <string>
#include <vector>

namespace host {

// Answers used in order, the last repeating; empty means "the first button". TESSEL_BOX is no
// longer read until host::reset_all.
void set_box_answers(const std::vector<int>& answers);
// Every box shown since the last call, as "caption|text" in Shift-JIS.
std::vector<std::string> take_box_log();
// The style bits of the last box shown (0 before any).
unsigned last_box_style();

}  // namespace host

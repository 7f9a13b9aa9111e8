/*
 * Remembers the last text-input request in an atomic flag and forwards each request to the
 * backend.
 */
#include "host/ime.h"

#include <atomic>

#include "host/backend.h"
#include "host/state.h"

namespace host {
namespace {
std::atomic<bool> g_on{false};
}

void set_text_input(bool on) {
  g_on = on;
  backend().ime->set_text_input(on);
}

bool text_input_on() { return g_on; }

void state::reset_ime() { g_on = false; }

}  // namespace host

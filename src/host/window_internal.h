// What the backends call in the shared window code (internal to host/): the queue, already
// translated desktop events, and the keyboard state.
#pragma once

#include <string>

#include "host/window.h"

namespace host::window_internal {

void push(HWND w, uint32_t msg, WPARAM wp, LPARAM lp);
// Puts a message into the queue as the desktop would; a key message moves the keyboard as the
// desktop reported it (async_key_down) at once, and key_is_down when it is taken.
void inject(const MSG& m);
// The backend reports a key so key_is_down and the LPARAM's previous-state bit follow it.
// Returns whether the key was down before.
bool note_key(uint32_t vk, bool down);
// The keyboard as the desktop last reported it (ahead of what the queue has handed out).
bool async_key_down(uint32_t vk);
void push_dropped_file(const std::string& sjis);

}  // namespace host::window_internal

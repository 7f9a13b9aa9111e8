// Script events: handler functions registered by name key; raising an event opens a call frame
// on each handler's thread with a copy of the event's values, so the handler runs the next time
// that thread executes and the thread then continues where it was interrupted.
#pragma once

#include <cstdint>
#include <vector>

struct vm_event_handler {
  int32_t owner;         // id of the script thread that registered it
  int32_t is_protected;  // protected handlers survive the engine reset
  uint32_t key;          // crc32_string of the event name
  uint32_t target;       // code position of the handler function
};

// While the lock is set no handler is deleted by any operation (held while the init script runs).
void vm_event_lock(int flag);
int vm_event_locked();
// Marks every registered handler protected (after the init script).
void vm_event_protect_all();
// Engine reset: deletes every handler that is not protected (nothing while locked).
void vm_event_sweep();
// Shutdown: clears every protected flag and deletes every handler (while locked: only the flags).
void vm_event_clear_all();
// Deletes the unprotected handlers owned by a thread (nothing while locked).
void vm_event_remove_thread(int32_t thread_id);

// Registers a handler at the tail (or the head) of the list.
void vm_event_add(int32_t owner, uint32_t key, uint32_t target, bool at_head);
// Deletes the owner's handlers with that key and target, unless protected or locked.
void vm_event_release(int32_t owner, uint32_t key, uint32_t target);

// Raises an event with the n values on top of the current stack (argument 1 on top), which are
// taken off; each handler starts on its owner's thread. With push_result an int 0 is pushed on
// the current stack first. Handlers of owners that no longer exist are deleted (unless
// protected or locked).
void vm_event_fire(uint32_t key, int n, int push_result);
// The same, but every handler of the key starts on the given thread, in registration order.
void vm_event_fire_on(uint32_t key, int32_t thread_id, int n, int push_result);

// The handler list in registration order (head first).
const std::vector<vm_event_handler>& vm_event_handlers();

// Tests: a look at the current thread's stack. The engine reads arguments through the call
// record (vm/builtin.h) and pushes through vm/thread.h; nothing in it reads the stack this way.
#pragma once

#include "vm/thread.h"

// The record at the top of the current frame's stack.
vm_value* vm_top();

// The interpreter: runs the current thread's code until the status is no longer 0.
#pragma once

#include <cstdint>

// Per-instruction status: 0 go on, 1 suspend until the next cycle, 2 load a saved game,
// 4 end this thread's slice, 5 restart from the start script.
extern int vm_status;
void vm_status_set(int status);

// Executes instructions of the current thread while vm_status is 0.
void vm_execute();
// Executes the return instruction (the scheduler does so for a frame whose ip is 0).
void vm_execute_return();

// The next i16 of the current frame's code (ip advances by 2); 0 past the end of the code.
int16_t vm_fetch_word();
// The next n bytes of the current frame's code (ip advances by n); nullptr when the code ends
// before them (nothing advances then).
const uint8_t* vm_fetch_bytes(uint32_t n);

// Back ends of the three text instructions; each reads its own operands with vm_fetch_word and
// vm_fetch_bytes. Null members fall back to defaults that skip the operands.
struct vm_message_ops {
  int (*message_op_text)();
  int (*message_op_proc)(int rewind);
  int (*message_op_ctrl)();
};
void vm_set_message_ops(const vm_message_ops& ops);

// Called by the line instruction after the frame's line is set (read marks, debugger).
using vm_line_hook = void (*)(int32_t line);
void vm_set_line_hook(vm_line_hook fn);

// Reports a fault in the code itself (a position, slot or operand outside its bounds) and ends
// the current thread: it is destroyed after its slice.
void vm_code_fault(const char* what, uint32_t position);

// Forgets the cached code block (the objects are being freed).
void vm_interpreter_forget_code();

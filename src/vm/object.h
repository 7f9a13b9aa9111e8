// Compiled script objects: loading by name, reloading, function lookup and the code blocks.
//
// Code positions are 32-bit numbers. Every code block that is loaded gets its own range of
// positions, above every earlier one and never starting at 0, so 0 can mean "none" and the
// positions inside one object keep their order. A reload gives the object a new block; the old
// block stays readable (retired) until vm_object_free_all, so frames and caches that still hold
// its positions finish safely in the old code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct vm_object;

// Zero bytes after the code of every block: the interpreter reads the next opcode word before
// it knows that the word lies in the block, and a word with a zero high byte is no opcode.
constexpr uint32_t vm_code_padding = 16;

struct vm_code_block {
  uint32_t base;  // position of byte 0
  uint32_t size;
  std::unique_ptr<uint8_t[]> bytes;  // size bytes of code, then vm_code_padding zeros
  vm_object* object;
  bool retired;  // replaced by a reload: calls resolve again into the new block
};

struct vm_function_entry {
  uint32_t key;
  uint32_t offset;
};

struct vm_object {
  char name[128];      // upper-cased file name with extension
  uint64_t file_time;  // 0 for archive members
  uint32_t name_key;
  int32_t function_count;
  uint32_t code_size;
  int32_t entry;  // code offset or -1
  int32_t mark_count;
  void* readmark;  // the read-mark record, owned by the read marks
  std::vector<vm_function_entry> functions;
  vm_code_block* code;  // the current block
  vm_object* next;
};

// Object name of a script name: file-name part, ".tso", upper case. False (after the report)
// when the result is longer than 127 characters.
bool vm_object_name(const char* script, std::string* out);

vm_object* vm_object_load(const char* script);
void vm_object_exec(const char* script);
uint32_t vm_function_find(uint32_t key);
// As vm_function_find, but searching `first` before the object of the current frame.
uint32_t vm_function_find_in(vm_object* first, uint32_t key);
void vm_call_function(uint32_t key, int32_t n);

// Starts a thread at the function of `key` (resolved from the current thread) with the current
// builtin's arguments 2..argc, lowest first, each with one more reference. The new thread is
// the newest of the list and runs from the next cycle on.
struct vm_thread;
vm_thread* vm_thread_start(uint32_t key, int argc);

// Script callbacks a builtin asks for while it still works on the thread's own records (a
// poll): kept with up to five int values, then entered together with vm_call_function (the
// first value as argument 1), each frame above the one before.
void vm_callbacks_clear();
void vm_callback_defer(int32_t key, const int32_t* args, int n);
void vm_callbacks_enter();

vm_object* vm_object_by_code(uint32_t position);
vm_object* vm_object_current();
vm_object* vm_object_first();
void vm_object_free_all();

// Position of an object's code offset (0 when the offset is outside its code).
uint32_t vm_object_position(const vm_object* obj, uint32_t offset);
// The block containing a position (retired blocks included), or nullptr.
vm_code_block* vm_code_block_at(uint32_t position);
// Tests: a code block for bytes that belong to no file (an object named `name`).
vm_object* vm_object_from_image(const char* name, const std::vector<uint8_t>& file_bytes,
                                std::string* error);

// Parses the bytes of an object file. False when it is damaged (bad magic, counts or sizes).
struct vm_object_image {
  bool scrambled = false;
  int32_t entry = -1;
  int32_t mark_count = 0;
  std::vector<vm_function_entry> functions;
  std::vector<uint8_t> code;
};
bool vm_object_parse(const uint8_t* data, size_t size, vm_object_image* out, std::string* why);

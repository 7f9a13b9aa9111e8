/*
 * Loads compiled script objects from files, gives their code 32-bit positions and enters their
 * functions by pushing frames on the current thread. A load turns the script name into an object
 * name, reads and parses the file, and ends in install, which puts the code into a new block.
 * Objects and blocks live in one global store, with the blocks in ascending order so that a
 * position can be searched back to its block and object. Function lookup walks the objects and
 * yields a position, which a call writes into a frame's ip. Deferred callbacks wait in a second
 * global list until vm_callbacks_enter turns them into calls.
 */
#include "vm/object.h"

#include <algorithm>
#include <cstring>

#include "host/encoding.h"
#include "platform/hash.h"
#include "platform/msgbox.h"
#include "platform/sources.h"
#include "vm/error.h"
#include "vm/interpreter.h"
#include "vm/pending.h"
#include "vm/thread.h"
#include "vm/vm_hooks.h"

namespace {

// The 15 characters and the terminating zero fill the array, and the parser compares all 16 bytes,
// so the zero is part of the magic.
constexpr char kPlainMagic[16] = "TesselObjV1.000";
constexpr char kScrambledMagic[16] = "TesselObjX1.000";
// Object files larger than this are treated as damaged rather than read into memory.
constexpr uint64_t kMaxObjectFile = 256ull * 1024 * 1024;
constexpr uint32_t kFirstPosition = 0x10000;

// The loaded objects, newest first, and every code block loaded since the last free.
struct object_store {
  // Owned through the next links: vm_object_free_all deletes the records one by one, while the
  // blocks go with their vector.
  vm_object* objects = nullptr;
  std::vector<std::unique_ptr<vm_code_block>> blocks;  // ascending base
  uint32_t next_position = kFirstPosition;
};

// Callbacks a poll asked for, entered once it has finished with the thread's records.
struct deferred_call {
  int32_t key;
  int32_t args[5];
  int n;
};

object_store g_store;
std::vector<deferred_call> g_deferred;

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

vm_code_block* new_block(vm_object* obj, std::vector<uint8_t>&& code) {
  auto size = static_cast<uint32_t>(code.size());
  uint64_t base = g_store.next_position;
  // Rounds up to a multiple of 16 and leaves at least 16 unused positions after the code, so a
  // position just past the end lies in no block. A size of 100 at base 0x10000 gives 0x10080 as
  // the next base, and even an empty block moves it on to 0x10010. The sum is 64-bit, so it cannot
  // wrap before the limit check.
  uint64_t next = (base + size + 16 + 15) & ~uint64_t(15);
  if (next >= 0xFFFF0000ull) return nullptr;  // the position space is used up
  g_store.next_position = static_cast<uint32_t>(next);
  auto b = std::make_unique<vm_code_block>();
  b->base = static_cast<uint32_t>(base);
  b->size = size;
  b->bytes = std::make_unique<uint8_t[]>(size + vm_code_padding);  // zeros after the code
  if (size) std::memcpy(b->bytes.get(), code.data(), size);
  b->object = obj;
  b->retired = false;
  g_store.blocks.push_back(std::move(b));
  return g_store.blocks.back().get();
}

// Reads exactly `size` bytes: an archive member is followed by the next member, not by the end.
bool read_exact(FILE* f, uint64_t size, std::vector<uint8_t>* out) {
  out->resize(static_cast<size_t>(size));
  return size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
}

// Installs a parsed image into an object record (new or reloaded).
bool install(vm_object* obj, vm_object_image&& img) {
  vm_code_block* b = new_block(obj, std::move(img.code));
  if (!b) return false;
  // Nothing in obj has changed before this point, so a failed install leaves an already loaded
  // object on its old code. The old block is only marked, because frames may still hold positions
  // in it.
  if (obj->code) obj->code->retired = true;
  obj->code = b;
  obj->code_size = b->size;
  obj->entry = img.entry;
  obj->mark_count = img.mark_count;
  obj->functions = std::move(img.functions);
  obj->function_count = static_cast<int32_t>(obj->functions.size());
  return true;
}

vm_object* find_loaded(const std::string& name) {
  for (vm_object* o = g_store.objects; o; o = o->next)
    if (vm_text_compare(o->name, name) == 0) return o;
  return nullptr;
}

// The record is zeroed, so code stays null until install fills it, which find_in_object checks
// for. It becomes the head of the list, so lookups meet it before older objects.
vm_object* link_new(const std::string& name) {
  auto* o = new vm_object{};
  std::snprintf(o->name, sizeof o->name, "%s", name.c_str());
  o->name_key = crc32_string(o->name);
  o->entry = -1;
  o->next = g_store.objects;
  g_store.objects = o;
  return o;
}

// Reads and parses the file; false when missing or damaged.
bool read_object(const std::string& name, uint64_t* time, vm_object_image* img) {
  if (!src_exists(name.c_str())) {
    // A freshly compiled object may sit in a scenario source that was not there at start-up.
    static const char* const kSources[] = {"scenario",  "scenario9", "scenario8", "scenario7",
                                           "scenario6", "scenario5", "scenario4", "scenario3",
                                           "scenario2", "scenario1"};
    for (const char* s : kSources) src_register(s, 0);
    if (!src_exists(name.c_str())) return false;
  }
  int64_t size = src_file_size(name.c_str());
  // 32 bytes is the smallest possible file: 16 of magic, 12 for entry, mark count and function
  // count, and 4 for the code size.
  if (size < 32 || static_cast<uint64_t>(size) > kMaxObjectFile) return false;
  *time = src_file_time(name.c_str());
  FILE* f = Ffopen(name.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  bool ok = read_exact(f, static_cast<uint64_t>(size), &bytes);
  std::fclose(f);
  std::string why;
  return ok && vm_object_parse(bytes.data(), bytes.size(), img, &why);
}

uint32_t find_in_object(vm_object* obj, uint32_t key) {
  if (!obj || !obj->code) return 0;
  // If a key occurs twice in the table, the first entry wins.
  for (const auto& fe : obj->functions)
    if (fe.key == key) return obj->code->base + fe.offset;
  return 0;
}

}  // namespace

// Checks every size against the data before reading what it covers. The caller may use the image
// only after true: on a false return it can be partly filled.
bool vm_object_parse(const uint8_t* data, size_t size, vm_object_image* out, std::string* why) {
  *out = vm_object_image{};
  if (size < 32) {
    *why = "short header";
    return false;
  }
  if (std::memcmp(data, kPlainMagic, 16) == 0) {
    out->scrambled = false;
  } else if (std::memcmp(data, kScrambledMagic, 16) == 0) {
    out->scrambled = true;
  } else {
    *why = "bad magic";
    return false;
  }
  auto entry = static_cast<int32_t>(le32(data + 16));
  auto marks = static_cast<int32_t>(le32(data + 20));
  uint64_t n = le32(data + 24);
  // With one function the table ends at 28 + 8 = 36, the code size is read there and the code
  // starts at 40. The 64-bit count keeps 8 * n from wrapping even for the largest stored value.
  uint64_t table_end = 28 + 8 * n;
  if (table_end + 4 > size) {
    *why = "function table beyond the file";
    return false;
  }
  uint64_t code_size = le32(data + table_end);
  if (table_end + 4 + code_size > size) {
    *why = "code beyond the file";
    return false;
  }
  if (marks < 0) {
    *why = "bad mark count";
    return false;
  }
  // -1 is the only negative entry accepted and means that the object has no start function. Any
  // other value must be the offset of an existing code byte.
  if (entry != -1 && (entry < 0 || static_cast<uint64_t>(entry) >= code_size)) {
    *why = "entry outside the code";
    return false;
  }
  out->functions.resize(static_cast<size_t>(n));
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 28 + 8 * i;
    vm_function_entry fe{le32(p), le32(p + 4)};
    if (fe.offset >= code_size) {
      *why = "function outside the code";
      return false;
    }
    out->functions[static_cast<size_t>(i)] = fe;
  }
  out->entry = entry;
  out->mark_count = marks;
  out->code.assign(data + table_end + 4, data + table_end + 4 + code_size);
  if (out->scrambled && !out->code.empty())
    xor_buffer_fixed_key(out->code.data(), static_cast<uint32_t>(out->code.size()));
  return true;
}

// "data/intro.txt" becomes "INTRO.TSO". Only the last extension is replaced, so "a.b.txt" becomes
// "A.B.TSO".
bool vm_object_name(const char* script, std::string* out) {
  std::string_view s = script ? script : "";
  // The file-name part: after the last folder separator or drive colon (never a trail byte).
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (host::sjis_lead(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') start = i + 1;
  }
  std::string_view base = s.substr(start);
  // A plain byte search is enough for the dot: Shift-JIS trail bytes start at 0x40, above the code
  // of '.'.
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  std::string name(base);
  name += ".tso";
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // A trail byte can have the same code as a lower-case letter, and changing it would turn the
    // character into another one, so both bytes are stepped over.
    if (host::sjis_lead(c) && i + 1 < name.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      name[i] = static_cast<char>(c - 32);
    }
  }
  // The length counts bytes; 127 leaves room for the terminating zero in vm_object::name.
  if (name.size() > 127) {
    vm_script_error("ファイル名[%s]が長すぎます%d文字以内にしてください。", script ? script : "",
                    127);
    return false;
  }
  *out = std::move(name);
  return true;
}

vm_object* vm_object_load(const char* script) {
  std::string name;
  bool named = vm_object_name(script, &name);
  vm_object* obj = named ? find_loaded(name) : nullptr;
  // An unchanged file time returns the loaded object without reading the file again. Otherwise the
  // same record is filled anew below, so pointers to the object stay valid across a reload.
  if (obj && src_file_time(name.c_str()) == obj->file_time) return obj;
  // The loop is left only with an installed object, and callers such as vm_object_exec use the
  // result without a null check.
  for (;;) {
    uint64_t time = 0;
    vm_object_image img;
    if (named && read_object(name, &time, &img)) {
      bool fresh = obj == nullptr;
      vm_object* target = fresh ? link_new(name) : obj;
      if (install(target, std::move(img))) {
        target->file_time = time;
        vm_pending_get().readmark_link(target);
        return target;
      }
      // Takes back link_new: the record is still the head of the list, so moving the head to its
      // next removes it.
      if (fresh) {
        g_store.objects = target->next;
        delete target;
      }
    }
    char text[1024];
    std::snprintf(text, sizeof text, "TesselObj : ファイル [%s] の読み込みで失敗しました",
                  script ? script : "");
    // Retry loads again; Cancel ends the process.
    win_error_box_retry("%s", text);
  }
}

uint32_t vm_object_position(const vm_object* obj, uint32_t offset) {
  if (!obj || !obj->code || offset >= obj->code->size) return 0;
  return obj->code->base + offset;
}

void vm_object_exec(const char* script) {
  vm_object* obj = vm_object_load(script);
  vm_thread* t = vm_thread_current();
  if (!t) return;
  vm_thread_reset(t);
  if (obj->entry < 0) {
    // Without an entry the thread ends: frame 0 returns at once.
    vm_script_error("[%s]実行関数が設定されていません。", script ? script : "");
    t->frames[0].ip = 0;
    return;
  }
  t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
}

// Searches `first`, then the object whose code the current frame runs, then all objects from the
// newest on. The same key in several objects therefore resolves to the nearest one. After 100
// reports without a match the result is 0.
uint32_t vm_function_find_in(vm_object* first, uint32_t key) {
  // The report repeats until the user ends the program; a bound keeps an unattended run alive.
  for (int tries = 0; tries < 100; ++tries) {
    if (uint32_t p = find_in_object(first, key)) return p;
    if (uint32_t p = find_in_object(vm_object_current(), key)) return p;
    for (vm_object* o = g_store.objects; o; o = o->next)
      if (uint32_t p = find_in_object(o, key)) return p;
    // A missing function is never silent, not even with release data.
    vm_error_silent_set(0);
    vm_script_error(
        "関数 [%08X] がメモリ上に発見できませんでした。\n関数が存在する場合には、$load_libraryを忘れていませんか？\n"
        "グループ指定(@～～)は正しく行われていますか？",
        key);
  }
  return 0;
}

uint32_t vm_function_find(uint32_t key) { return vm_function_find_in(nullptr, key); }

// Expects the n arguments on the current frame's stack and adds their count on top. The key is
// resolved before the new frame exists, because the lookup consults the object of the current
// frame.
void vm_call_function(uint32_t key, int32_t n) {
  vm_thread* t = vm_thread_current();
  if (!t) return;
  uint32_t pos = vm_function_find(key);
  vm_frame* caller = vm_frame_current();
  caller->discard = 0;
  vm_push_int(n);
  vm_frame_push(t);
  vm_frame* callee = vm_frame_current();
  // Lowers the caller's sp below the arguments and their count, so they are gone from its view
  // when the callee returns. With n = 2 and sp at 7 after the arguments, the count makes it 8 and
  // taking off 3 leaves 5.
  caller = &t->frames[t->depth - 1];
  caller->sp -= n + 1;
  if (caller->sp < 1) caller->sp = 1;
  // A function that exists nowhere returns at once.
  callee->ip = pos;
}

vm_code_block* vm_code_block_at(uint32_t position) {
  // Finds the first block whose base lies above the position, so the candidate is the one before
  // it. With a block of size 100 at 0x10000, position 0x10005 is offset 5 and matches, while
  // 0x10070 is offset 112 and gives nullptr. This relies on new_block appending in ascending
  // order.
  auto it = std::upper_bound(
      g_store.blocks.begin(), g_store.blocks.end(), position,
      [](uint32_t p, const std::unique_ptr<vm_code_block>& b) { return p < b->base; });
  if (it == g_store.blocks.begin()) return nullptr;
  vm_code_block* b = std::prev(it)->get();
  return position - b->base < b->size ? b : nullptr;
}

vm_object* vm_object_by_code(uint32_t position) {
  vm_code_block* b = vm_code_block_at(position);
  return b ? b->object : nullptr;
}

vm_object* vm_object_current() {
  vm_frame* f = vm_frame_current();
  return f ? vm_object_by_code(f->ip) : nullptr;
}

vm_object* vm_object_first() { return g_store.objects; }

// The interpreter must drop its cached block before the store is replaced, since that frees the
// code bytes. Positions start again at 0x10000 afterwards, so one kept from before could point
// into different code.
void vm_object_free_all() {
  while (g_store.objects) {
    vm_object* o = g_store.objects;
    g_store.objects = o->next;
    delete o;
  }
  vm_interpreter_forget_code();
  g_store = object_store{};
}

vm_thread* vm_thread_start(uint32_t key, int argc) {
  uint32_t pos = vm_function_find(key);
  std::vector<vm_value> args;
  vm_thread* caller = vm_thread_current();
  vm_frame* f = vm_frame_current();
  for (int32_t i = f->sp - argc; i < f->sp - 1; ++i) {
    vm_value v;
    vm_value_copy(&v, &caller->stack[static_cast<size_t>(i)]);
    args.push_back(v);
  }
  vm_thread* nt = vm_thread_create(-1);
  nt->frames[0].ip = pos;
  vm_thread_switch(nt);
  for (auto& v : args) vm_push(v);
  vm_push_int(static_cast<int32_t>(args.size()));
  nt->frames[0].base = nt->frames[0].sp;
  vm_thread_switch(caller);
  return nt;
}

void vm_callbacks_clear() { g_deferred.clear(); }

// Copies the values, so args need not outlive the call. Values after the fifth are dropped.
void vm_callback_defer(int32_t key, const int32_t* args, int n) {
  deferred_call c{key, {}, n > 5 ? 5 : n};
  for (int i = 0; i < c.n; ++i) c.args[i] = args[i];
  g_deferred.push_back(c);
}

// Must run once the builtin is done with the thread's records, since each call changes the stack
// and pushes a frame. The last deferred callback ends up on top and so runs first.
void vm_callbacks_enter() {
  std::vector<deferred_call> calls;
  // The list is emptied before any frame is pushed, so the same request is not entered twice.
  calls.swap(g_deferred);
  for (const deferred_call& c : calls) {
    // Pushed so that the first listed is argument 1.
    for (int i = c.n - 1; i >= 0; --i) vm_push_int(c.args[i]);
    vm_call_function(static_cast<uint32_t>(c.key), c.n);
  }
}

// Installs like vm_object_load but from memory, without setting a file time or linking read marks.
// A loaded object of the same name gets the new code in its existing record.
vm_object* vm_object_from_image(const char* name, const std::vector<uint8_t>& file_bytes,
                                std::string* error) {
  std::string oname;
  if (!vm_object_name(name, &oname)) {
    *error = "name too long";
    return nullptr;
  }
  vm_object_image img;
  if (!vm_object_parse(file_bytes.data(), file_bytes.size(), &img, error)) return nullptr;
  vm_object* obj = find_loaded(oname);
  bool fresh = obj == nullptr;
  if (fresh) obj = link_new(oname);
  if (!install(obj, std::move(img))) {
    *error = "code positions used up";
    return nullptr;
  }
  return obj;
}

// The interpreter on three loops that stress what scripts do most, each against the same loop in
// Lua 5.4 in the same run: calls and int arithmetic (against a plain switch interpreter over a
// minimal bytecode too), string building and comparison, and array elements in nested loops;
// and a loop of builtin calls through the dispatcher. At the end the program prints the ratio
// ours/Lua of each loop: both sides run in turn, and the fastest run of each is compared.
//
// The Lua loops are written as the script compiler lays out ours: while loops with an explicit
// compare and increment, globals where ours reads globals, one native function where ours calls
// a builtin. Each run of a loop is a function, so `valgrind --tool=callgrind
// --toggle-collect=run_script --toggle-collect=run_lua` counts the instructions of the loops
// alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <lua.hpp>
#include <string>
#include <vector>

#include "app/builtins.h"
#include "fixtures/assembler.h"
#include "platform/hash.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/string_ops.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace {

// ---- The two sides ----

// Assembles a script and loads it; returns its entry position (0, with the reason, on failure).
uint32_t script_load(const std::string& source, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!tso_assemble(source, &bytes, error)) return 0;
  vm_object* obj = vm_object_from_image("BENCH", bytes, error);
  return obj ? vm_object_position(obj, static_cast<uint32_t>(obj->entry)) : 0;
}

// One run of a script loop: a main thread at the entry, run until it has ended; the result is
// the global int @result.
[[gnu::noinline]] int32_t run_script(uint32_t entry) {
  vm_thread* t = vm_thread_create(0);
  t->frames[0].ip = entry;
  vm_run_until_idle(10);
  vm_value* r = vm_var_find(crc32_string("@result@GLOBAL"));
  return r ? r->i : -1;
}

void set_global(const char* name, const vm_value& v) {
  vm_value g = v;
  g.key = crc32_string(name);
  g.scope = VM_GLOBAL;
  vm_var_define(&g, nullptr);
}

void set_global_string(const char* name, const char* text) {
  vm_value v{};
  v.type = VM_STRING;
  v.s = vm_string_new(text);
  set_global(name, v);
}

// A Lua state with the standard libraries and the chunk run once (it defines `run`); nullptr,
// with the reason, on failure.
lua_State* lua_load_chunk(const std::string& chunk, std::string* error) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
    *error = lua_tostring(L, -1);
    lua_close(L);
    return nullptr;
  }
  return L;
}

// One run of a Lua loop: run(); the result wrapped to 32 bits as our ints are.
[[gnu::noinline]] int32_t run_lua(lua_State* L) {
  lua_getglobal(L, "run");
  lua_call(L, 0, 1);
  auto r = static_cast<int32_t>(static_cast<uint32_t>(lua_tointeger(L, -1)));
  lua_pop(L, 1);
  return r;
}

// Text literals of the Lua chunks are Shift-JIS bytes; a trail byte that is a backslash or a
// quote would end or escape the literal.
bool lua_literal_safe(const char* text) { return !std::strpbrk(text, "\\\""); }

// Times `run` over the benchmark's iterations after one checked run on fresh state.
template <typename Run>
void time_loop(benchmark::State& state, int32_t expected, int64_t passes, Run run) {
  if (int32_t first = run(); first != expected) {
    std::string why =
        "wrong result " + std::to_string(first) + ", expected " + std::to_string(expected);
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  // Seconds per pass of the loop ("170n" is 170 ns).
  state.counters["per_pass"] = benchmark::Counter(
      double(passes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Loop 1: calls and int arithmetic ----

constexpr int kIterations = 100000;
// Instructions of one pass of the loop, the called function included.
constexpr int kPerIteration = 19;

std::string loop_source() {
  return R"(
.entry main
main:
  alloca i, i
  push.i 0
  set.i.p _i:0
loop:
  push _i:0
  push.i )" +
         std::to_string(kIterations) + R"(
  lt.i
  jf done
  push _i:0
  push.i 3
  mul.i
  push @g
  add.i
  call add1 1
  addset.i.p _sum:1
  push _i:0++
  pop
  jmp loop
done:
  push _sum:1
  set.i.p @result
  ret
.function add1
  argcheck i
  push _a:-2
  push.i 1
  add.i
  ret
)";
}

std::string loop_chunk() {
  return R"(
g = 0
local function add1(a)
  return a + 1
end
function run()
  local i = 0
  local sum = 0
  while i < )" +
         std::to_string(kIterations) + R"( do
    sum = sum + add1(i * 3 + g)
    i = i + 1
  end
  return sum
end
)";
}

int32_t expected_result() {
  int32_t sum = 0;
  for (int32_t i = 0; i < kIterations; ++i)
    sum = static_cast<int32_t>(uint32_t(sum) + uint32_t(i * 3 + 1));
  return sum;
}

uint32_t calls_script(std::string* error) {
  vm_reset_all();
  return script_load(loop_source(), error);
}
lua_State* calls_lua(std::string* error) { return lua_load_chunk(loop_chunk(), error); }

void BM_ScriptInterpreter(benchmark::State& state) {
  std::string error;
  if (uint32_t entry = calls_script(&error))
    time_loop(state, expected_result(), kIterations, [&] { return run_script(entry); });
  else
    state.SkipWithError(error.c_str());
  state.counters["instructions/s"] = benchmark::Counter(
      double(kIterations) * kPerIteration, benchmark::Counter::kIsIterationInvariantRate);
  vm_reset_all();
}
BENCHMARK(BM_ScriptInterpreter)->Unit(benchmark::kMillisecond);

void BM_LuaInterpreter(benchmark::State& state) {
  std::string error;
  lua_State* L = calls_lua(&error);
  if (!L) return state.SkipWithError(error.c_str());
  time_loop(state, expected_result(), kIterations, [&] { return run_lua(L); });
  lua_close(L);
}
BENCHMARK(BM_LuaInterpreter)->Unit(benchmark::kMillisecond);

// ---- Loop 2: string building and comparison ----
// A message made of a name, particles and one of four items; its length in characters by a
// builtin, and an equality test against the message of the first item.

constexpr int kStringIterations = 100000;
const char* const kName = "太郎";
const char* const kItems[4] = {"剣", "盾", "薬草", "鍵"};
const char* const kParticle = "は";
const char* const kTail = "を手に入れた。";
// The assembler reads its source as UTF-8; the literals above are Shift-JIS.
const char* const kParticleUtf8 = reinterpret_cast<const char*>(u8"は");
const char* const kTailUtf8 = reinterpret_cast<const char*>(u8"を手に入れた。");

std::string message_of(int item) { return std::string(kName) + kParticle + kItems[item] + kTail; }

std::string strings_source() {
  return std::string(R"(
.entry main
main:
  alloca i, i, i, s
  push.i 0
  set.i.p _i:0
loop:
  push _i:0
  push.i )" + std::to_string(kStringIterations) +
                     R"(
  lt.i
  jf done
  push @name$
  push.s ")") +
         kParticleUtf8 + R"("
  add.s
  push _i:0
  push.i 3
  and.i
  push.e @items$# 1
  add.s
  push.s ")" +
         kTailUtf8 + R"("
  add.s
  set.s.p _line$:3
  push _line$:3
  bcall strlen 1
  addset.i.p _n:1
  push _line$:3
  push @expected$
  eq.s
  addset.i.p _hits:2
  push _i:0++
  pop
  jmp loop
done:
  push _n:1
  push.i 1000
  mul.i
  push _hits:2
  add.i
  set.i.p @result
  ret
)";
}

// The Lua side's strlen: characters of a Shift-JIS text, counted as the builtin counts them.
int lua_sjis_len(lua_State* L) {
  size_t n = 0;
  const char* s = luaL_checklstring(L, 1, &n);
  lua_pushinteger(L, static_cast<lua_Integer>(strops::char_count(std::string_view(s, n))));
  return 1;
}

std::string strings_chunk() {
  return std::string(R"(
function run()
  local i = 0
  local n = 0
  local hits = 0
  while i < )") +
         std::to_string(kStringIterations) + R"( do
    local line = name .. ")" +
         kParticle + R"(" .. items[(i & 3) + 1] .. ")" + kTail + R"("
    n = n + strlen(line)
    if line == expected then
      hits = hits + 1
    end
    i = i + 1
  end
  return n * 1000 + hits
end
)";
}

int32_t strings_expected() {
  int64_t n = 0, hits = 0;
  for (int i = 0; i < kStringIterations; ++i) {
    std::string line = message_of(i & 3);
    n += static_cast<int64_t>(strops::char_count(line));
    hits += (i & 3) == 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(n * 1000 + hits));
}

uint32_t strings_script(std::string* error) {
  app_register_builtins();
  vm_reset_all();
  set_global_string("@name$@GLOBAL", kName);
  set_global_string("@expected$@GLOBAL", message_of(0).c_str());
  vm_value items{};
  items.type = VM_STRING_ARRAY;
  items.a = vm_array_new(VM_STRING_ARRAY, 1, 1, 4);
  for (int k = 0; k < 4; ++k) {
    vm_string_release(items.a->elems[k].s);
    items.a->elems[k].s = vm_string_new(kItems[k]);
  }
  set_global("@items$#@GLOBAL", items);
  return script_load(strings_source(), error);
}

lua_State* strings_lua(std::string* error) {
  if (!lua_literal_safe(kParticle) || !lua_literal_safe(kTail)) {
    *error = "a literal of the Lua chunk holds a backslash or quote byte";
    return nullptr;
  }
  lua_State* L = lua_load_chunk(strings_chunk(), error);
  if (!L) return nullptr;
  lua_pushcfunction(L, lua_sjis_len);
  lua_setglobal(L, "strlen");
  lua_pushstring(L, kName);
  lua_setglobal(L, "name");
  lua_pushstring(L, message_of(0).c_str());
  lua_setglobal(L, "expected");
  lua_createtable(L, 4, 0);
  for (int k = 0; k < 4; ++k) {
    lua_pushstring(L, kItems[k]);
    lua_rawseti(L, -2, k + 1);
  }
  lua_setglobal(L, "items");
  return L;
}

void BM_ScriptStrings(benchmark::State& state) {
  std::string error;
  if (uint32_t entry = strings_script(&error))
    time_loop(state, strings_expected(), kStringIterations, [&] { return run_script(entry); });
  else
    state.SkipWithError(error.c_str());
  vm_reset_all();
}
BENCHMARK(BM_ScriptStrings)->Unit(benchmark::kMillisecond);

void BM_LuaStrings(benchmark::State& state) {
  std::string error;
  lua_State* L = strings_lua(&error);
  if (!L) return state.SkipWithError(error.c_str());
  time_loop(state, strings_expected(), kStringIterations, [&] { return run_lua(L); });
  lua_close(L);
}
BENCHMARK(BM_LuaStrings)->Unit(benchmark::kMillisecond);

// ---- Loop 3: array elements in nested loops ----
// Passes over a 64 x 64 table: each element grows by the row's entry plus the row index, and the
// sum of the elements is taken as they are written.

constexpr int kPasses = 25;
constexpr int kSide = 64;

int32_t row_value(int j) { return (j * 7) % 13; }

std::string arrays_source() {
  const std::string side = std::to_string(kSide);
  return R"(
.entry main
main:
  alloca i, i, i, i
loop_pass:
  push _p:0
  push.i )" +
         std::to_string(kPasses) + R"(
  lt.i
  jf done
  push.i 0
  set.i.p _i:1
loop_i:
  push _i:1
  push.i )" +
         side + R"(
  lt.i
  jf next_pass
  push.i 0
  set.i.p _j:2
loop_j:
  push _j:2
  push.i )" +
         side + R"(
  lt.i
  jf next_i
  push _j:2
  push.e @row# 1
  push _i:1
  add.i
  push _i:1
  push _j:2
  eaddset.i.p @grid# 2
  push _i:1
  push _j:2
  push.e @grid# 2
  addset.i.p _sum:3
  push _j:2++
  pop
  jmp loop_j
next_i:
  push _i:1++
  pop
  jmp loop_i
next_pass:
  push _p:0++
  pop
  jmp loop_pass
done:
  push _sum:3
  set.i.p @result
  ret
)";
}

std::string arrays_chunk() {
  const std::string side = std::to_string(kSide);
  return R"(
function run()
  local sum = 0
  local p = 0
  while p < )" +
         std::to_string(kPasses) + R"( do
    local i = 1
    while i <= )" +
         side + R"( do
      local j = 1
      while j <= )" +
         side + R"( do
        grid[i][j] = grid[i][j] + (row[j] + (i - 1))
        sum = sum + grid[i][j]
        j = j + 1
      end
      i = i + 1
    end
    p = p + 1
  end
  return sum
end
)";
}

int32_t arrays_expected() {
  std::vector<int32_t> grid(kSide * kSide, 0);
  uint32_t sum = 0;
  for (int p = 0; p < kPasses; ++p)
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        int32_t& e = grid[static_cast<size_t>(i * kSide + j)];
        e = static_cast<int32_t>(uint32_t(e) + uint32_t(row_value(j) + i));
        sum += static_cast<uint32_t>(e);
      }
  return static_cast<int32_t>(sum);
}

// Fresh tables before every run, so each run computes the checked result.
void arrays_script_reset() {
  vm_value row{};
  row.type = VM_INT_ARRAY;
  row.a = vm_array_new(VM_INT_ARRAY, 1, 1, kSide);
  for (int j = 0; j < kSide; ++j) row.a->elems[j].i = row_value(j);
  set_global("@row#@GLOBAL", row);
  vm_value grid{};
  grid.type = VM_INT_ARRAY;
  grid.a = vm_array_new(VM_INT_ARRAY, 1, kSide, kSide);
  set_global("@grid#@GLOBAL", grid);
}

void arrays_lua_reset(lua_State* L) {
  lua_createtable(L, kSide, 0);
  for (int j = 0; j < kSide; ++j) {
    lua_pushinteger(L, row_value(j));
    lua_rawseti(L, -2, j + 1);
  }
  lua_setglobal(L, "row");
  lua_createtable(L, kSide, 0);
  for (int i = 0; i < kSide; ++i) {
    lua_createtable(L, kSide, 0);
    for (int j = 0; j < kSide; ++j) {
      lua_pushinteger(L, 0);
      lua_rawseti(L, -2, j + 1);
    }
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "grid");
}

uint32_t arrays_script(std::string* error) {
  vm_reset_all();
  return script_load(arrays_source(), error);
}
lua_State* arrays_lua(std::string* error) { return lua_load_chunk(arrays_chunk(), error); }

void BM_ScriptArrays(benchmark::State& state) {
  std::string error;
  if (uint32_t entry = arrays_script(&error))
    time_loop(state, arrays_expected(), int64_t(kPasses) * kSide * kSide, [&] {
      arrays_script_reset();
      return run_script(entry);
    });
  else
    state.SkipWithError(error.c_str());
  vm_reset_all();
}
BENCHMARK(BM_ScriptArrays)->Unit(benchmark::kMillisecond);

void BM_LuaArrays(benchmark::State& state) {
  std::string error;
  lua_State* L = arrays_lua(&error);
  if (!L) return state.SkipWithError(error.c_str());
  time_loop(state, arrays_expected(), int64_t(kPasses) * kSide * kSide, [&] {
    arrays_lua_reset(L);
    return run_lua(L);
  });
  lua_close(L);
}
BENCHMARK(BM_LuaArrays)->Unit(benchmark::kMillisecond);

// ---- Builtin calls through the dispatcher: two regular builtins per pass ----

constexpr int kBuiltinPerIteration = 14;

std::string builtin_source() {
  return R"(
.entry main
main:
  alloca i, i
  push.i 0
  set.i.p _i:0
loop:
  push _i:0
  push.i )" +
         std::to_string(kIterations) + R"(
  lt.i
  jf done
  push _i:0
  bcall abs 1
  push.i 7
  push _i:0
  bcall max 2
  add.i
  addset.i.p _sum:1
  push _i:0++
  pop
  jmp loop
done:
  push _sum:1
  set.i.p @result
  ret
)";
}

int32_t builtin_expected() {
  int32_t sum = 0;
  for (int32_t i = 0; i < kIterations; ++i)
    sum = static_cast<int32_t>(uint32_t(sum) + uint32_t(i + (i > 7 ? i : 7)));
  return sum;
}

void BM_BuiltinCalls(benchmark::State& state) {
  app_register_builtins();
  vm_reset_all();
  std::string error;
  uint32_t entry = script_load(builtin_source(), &error);
  if (!entry) state.SkipWithError(error.c_str());
  if (entry) time_loop(state, builtin_expected(), kIterations, [&] { return run_script(entry); });
  state.counters["instructions/s"] = benchmark::Counter(
      double(kIterations) * kBuiltinPerIteration, benchmark::Counter::kIsIterationInvariantRate);
  vm_reset_all();
}
BENCHMARK(BM_BuiltinCalls)->Unit(benchmark::kMillisecond);

// ---- The baseline of loop 1: the same loop in a minimal stack machine of int32 values ----

enum Op : uint8_t {
  PUSHL,
  PUSHC,
  LT,
  JF,
  MUL,
  ADD,
  PUSHG,
  CALL,
  ARGC,
  RET,
  ADDSETL,
  POSTINCL,
  POP,
  JMP,
  HALT
};
struct Ins {
  Op op;
  int32_t a;
};

int32_t baseline_run(const std::vector<Ins>& code, int32_t global) {
  std::vector<int32_t> stack(1024);
  struct Ret {
    size_t pc;
    int32_t base;
  };
  std::vector<Ret> calls;
  calls.reserve(16);
  int32_t sp = 0, base = 0;
  stack[sp++] = 0;  // _i
  stack[sp++] = 0;  // _sum
  size_t pc = 0;
  for (;;) {
    const Ins& in = code[pc++];
    switch (in.op) {
      case PUSHL:
        stack[sp++] = stack[base + in.a];
        break;
      case PUSHC:
        stack[sp++] = in.a;
        break;
      case LT:
        --sp;
        stack[sp - 1] = stack[sp - 1] < stack[sp];
        break;
      case JF:
        if (!stack[--sp]) pc = static_cast<size_t>(in.a);
        break;
      case MUL:
        --sp;
        stack[sp - 1] = static_cast<int32_t>(uint32_t(stack[sp - 1]) * uint32_t(stack[sp]));
        break;
      case ADD:
        --sp;
        stack[sp - 1] = static_cast<int32_t>(uint32_t(stack[sp - 1]) + uint32_t(stack[sp]));
        break;
      case PUSHG:
        stack[sp++] = global;
        break;
      case CALL:
        calls.push_back({pc, base});
        stack[sp++] = 1;  // the argument count
        base = sp;
        pc = static_cast<size_t>(in.a);
        break;
      case ARGC:
        if (stack[base - 1] < in.a) return -1;
        break;
      case RET: {
        int32_t r = stack[sp - 1];
        sp = base - 2;  // drop the count and the argument
        stack[sp++] = r;
        pc = calls.back().pc;
        base = calls.back().base;
        calls.pop_back();
        break;
      }
      case ADDSETL:
        stack[base + in.a] =
            static_cast<int32_t>(uint32_t(stack[base + in.a]) + uint32_t(stack[--sp]));
        break;
      case POSTINCL:
        stack[sp++] = stack[base + in.a]++;
        break;
      case POP:
        --sp;
        break;
      case JMP:
        pc = static_cast<size_t>(in.a);
        break;
      case HALT:
        return stack[base + 1];
    }
  }
}

void BM_SwitchBaseline(benchmark::State& state) {
  const int32_t done = 14, fn = 15;
  std::vector<Ins> code = {
      {PUSHL, 0},   {PUSHC, kIterations},
      {LT, 0},      {JF, done},
      {PUSHL, 0},   {PUSHC, 3},
      {MUL, 0},     {PUSHG, 0},
      {ADD, 0},     {CALL, fn},
      {ADDSETL, 1}, {POSTINCL, 0},
      {POP, 0},     {JMP, 0},
      {HALT, 0},  // done
      {ARGC, 1},    {PUSHL, -2},
      {PUSHC, 1},   {ADD, 0},
      {RET, 0},  // fn
  };
  time_loop(state, expected_result(), kIterations, [&] { return baseline_run(code, 0); });
  state.counters["instructions/s"] = benchmark::Counter(
      double(kIterations) * kPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SwitchBaseline)->Unit(benchmark::kMillisecond);

// ---- The ratios ----
// Both sides of each loop run in turn, many times, each run timed on the thread's CPU clock: a
// busy moment of the shared machine then falls on both, and the fastest run of each side is
// compared.

double thread_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Pairing {
  const char* label;
  uint32_t (*script)(std::string*);
  lua_State* (*lua)(std::string*);
  void (*script_reset)();
  void (*lua_reset)(lua_State*);
  int32_t (*expected)();
};

void no_script_reset() {}
void no_lua_reset(lua_State*) {}

// Fastest ours / fastest Lua over `turns` runs of each; negative when a side failed.
double paired_ratio(const Pairing& p, int turns, double* ours_ms, double* lua_ms) {
  std::string error;
  uint32_t entry = p.script(&error);
  lua_State* L = entry ? p.lua(&error) : nullptr;
  double best_ours = 1e300, best_lua = 1e300;
  bool ok = entry && L;
  for (int k = 0; ok && k < turns; ++k) {
    p.script_reset();
    double t0 = thread_cpu_ms();
    int32_t a = run_script(entry);
    double t1 = thread_cpu_ms();
    p.lua_reset(L);
    double t2 = thread_cpu_ms();
    int32_t b = run_lua(L);
    double t3 = thread_cpu_ms();
    ok = a == p.expected() && b == p.expected();
    best_ours = std::min(best_ours, t1 - t0);
    best_lua = std::min(best_lua, t3 - t2);
  }
  if (L) lua_close(L);
  vm_reset_all();
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", p.label, error.empty() ? "wrong result" : error.c_str());
    return -1;
  }
  *ours_ms = best_ours;
  *lua_ms = best_lua;
  return best_ours / best_lua;
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions in random order by default; arguments given on the command line come later and
  // win. --ratio_turns=N sets the runs of each side for the ratios (0: no ratios).
  int turns = 30;
  std::vector<char*> args{argv[0]};
  std::string reps = "--benchmark_repetitions=3",
              mix = "--benchmark_enable_random_interleaving=true";
  args.push_back(reps.data());
  args.push_back(mix.data());
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--ratio_turns=", 14) == 0)
      turns = std::atoi(argv[i] + 14);
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (turns <= 0) return 0;
  const Pairing kPairs[] = {
      {"calls and int arithmetic", calls_script, calls_lua, no_script_reset, no_lua_reset,
       expected_result},
      {"strings", strings_script, strings_lua, no_script_reset, no_lua_reset, strings_expected},
      {"arrays in nested loops", arrays_script, arrays_lua, arrays_script_reset, arrays_lua_reset,
       arrays_expected},
  };
  std::printf(
      "\nratio ours/Lua (fastest of %d runs of each side in turn; below 1.0 is faster than Lua):\n",
      turns);
  for (const Pairing& p : kPairs) {
    double ours = 0, lua = 0, r = paired_ratio(p, turns, &ours, &lua);
    if (r < 0)
      std::printf("  %-26s failed\n", p.label);
    else
      std::printf("  %-26s %.2f  (%.2f ms / %.2f ms)\n", p.label, r, ours, lua);
  }
  return 0;
}

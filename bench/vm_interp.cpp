// The interpreter on a tight loop of integer arithmetic, variable access and calls, against the
// same loop in a plain switch interpreter over a minimal bytecode; and a loop of builtin calls
// through the dispatcher.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/builtins.h"
#include "platform/hash.h"
#include "fixtures/assembler.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace {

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
  push.i )" + std::to_string(kIterations) + R"(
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

int32_t expected_result() {
  int32_t sum = 0;
  for (int32_t i = 0; i < kIterations; ++i) sum = static_cast<int32_t>(uint32_t(sum) + uint32_t(i * 3 + 1));
  return sum;
}

void BM_ScriptInterpreter(benchmark::State& state) {
  vm_reset_all();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tso_assemble(loop_source(), &bytes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  vm_object* obj = vm_object_from_image("BENCH", bytes, &error);
  uint32_t entry = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  int32_t result = 0;
  for (auto _ : state) {
    vm_thread* t = vm_thread_create(0);
    t->frames[0].ip = entry;
    vm_run_until_idle(10);
    result = vm_var_find(crc32_string("@result@GLOBAL"))->i;
  }
  if (result != expected_result()) state.SkipWithError("wrong result");
  state.counters["instructions/s"] =
      benchmark::Counter(double(kIterations) * kPerIteration, benchmark::Counter::kIsIterationInvariantRate);
  vm_reset_all();
}
BENCHMARK(BM_ScriptInterpreter)->Unit(benchmark::kMillisecond);

// Builtin calls through the dispatcher: two regular builtins per pass (one and two arguments).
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
  push.i )" + std::to_string(kIterations) + R"(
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
  for (int32_t i = 0; i < kIterations; ++i) sum = static_cast<int32_t>(uint32_t(sum) + uint32_t(i + (i > 7 ? i : 7)));
  return sum;
}

void BM_BuiltinCalls(benchmark::State& state) {
  app_register_builtins();
  vm_reset_all();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tso_assemble(builtin_source(), &bytes, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  vm_object* obj = vm_object_from_image("BENCH", bytes, &error);
  uint32_t entry = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  int32_t result = 0;
  for (auto _ : state) {
    vm_thread* t = vm_thread_create(0);
    t->frames[0].ip = entry;
    vm_run_until_idle(10);
    result = vm_var_find(crc32_string("@result@GLOBAL"))->i;
  }
  if (result != builtin_expected()) state.SkipWithError("wrong result");
  state.counters["instructions/s"] =
      benchmark::Counter(double(kIterations) * kBuiltinPerIteration, benchmark::Counter::kIsIterationInvariantRate);
  vm_reset_all();
}
BENCHMARK(BM_BuiltinCalls)->Unit(benchmark::kMillisecond);

// The baseline: the same loop in a minimal stack machine of int32 values.
enum Op : uint8_t { PUSHL, PUSHC, LT, JF, MUL, ADD, PUSHG, CALL, ARGC, RET, ADDSETL, POSTINCL, POP, JMP, HALT };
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
      case PUSHL: stack[sp++] = stack[base + in.a]; break;
      case PUSHC: stack[sp++] = in.a; break;
      case LT: --sp; stack[sp - 1] = stack[sp - 1] < stack[sp]; break;
      case JF: if (!stack[--sp]) pc = static_cast<size_t>(in.a); break;
      case MUL: --sp; stack[sp - 1] = static_cast<int32_t>(uint32_t(stack[sp - 1]) * uint32_t(stack[sp])); break;
      case ADD: --sp; stack[sp - 1] = static_cast<int32_t>(uint32_t(stack[sp - 1]) + uint32_t(stack[sp])); break;
      case PUSHG: stack[sp++] = global; break;
      case CALL:
        calls.push_back({pc, base});
        stack[sp++] = 1;  // the argument count
        base = sp;
        pc = static_cast<size_t>(in.a);
        break;
      case ARGC: if (stack[base - 1] < in.a) return -1; break;
      case RET: {
        int32_t r = stack[sp - 1];
        sp = base - 2;  // drop the count and the argument
        stack[sp++] = r;
        pc = calls.back().pc;
        base = calls.back().base;
        calls.pop_back();
        break;
      }
      case ADDSETL: stack[base + in.a] = static_cast<int32_t>(uint32_t(stack[base + in.a]) + uint32_t(stack[--sp])); break;
      case POSTINCL: stack[sp++] = stack[base + in.a]++; break;
      case POP: --sp; break;
      case JMP: pc = static_cast<size_t>(in.a); break;
      case HALT: return stack[base + 1];
    }
  }
}

void BM_SwitchBaseline(benchmark::State& state) {
  const int32_t done = 14, fn = 15;
  std::vector<Ins> code = {
      {PUSHL, 0}, {PUSHC, kIterations}, {LT, 0}, {JF, done}, {PUSHL, 0}, {PUSHC, 3}, {MUL, 0}, {PUSHG, 0},
      {ADD, 0},   {CALL, fn},           {ADDSETL, 1}, {POSTINCL, 0}, {POP, 0}, {JMP, 0},
      {HALT, 0},  // done
      {ARGC, 1},  {PUSHL, -2},          {PUSHC, 1},   {ADD, 0},  {RET, 0},  // fn
  };
  int32_t result = 0;
  for (auto _ : state) {
    result = baseline_run(code, 0);
    benchmark::DoNotOptimize(result);
  }
  if (result != expected_result()) state.SkipWithError("wrong result");
  state.counters["instructions/s"] =
      benchmark::Counter(double(kIterations) * kPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SwitchBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

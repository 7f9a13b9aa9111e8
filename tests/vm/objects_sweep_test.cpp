// Mutation sweep over object files: valid objects made by the assembler are damaged in many ways
// (bit flips, boundary values in 16- and 32-bit fields, cuts, inserted, deleted and repeated
// bytes), loaded through the file path the engine uses and, when the loader takes them, run for
// a few cycles. Every variant must end in a load, the damaged-object box or a reported code
// fault: never a crash or a sanitizer report.
//
// The machine has no bound on the instructions of one slice (a damaged jump may well make a
// loop that never suspends), so the variants run in a child process with a watchdog on its
// processor time: a variant still running when it fires counts as looping, and the child starts
// again after it.
//
// TESSEL_SWEEP_ROUNDS (default 1) multiplies the number of variants per seed, for long runs in a
// sanitizer build; TESSEL_SWEEP_SEED picks other random streams; TESSEL_SWEEP_STALL_MS (default
// 100) is the watchdog's processor time per variant; TESSEL_SWEEP_SHOW_LOOPS prints the looping
// variants.
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "platform/sources.h"
#include "vm/opcodes.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

struct Seed {
  const char* name;
  const char* mutated;  // the object file that is damaged: "MUT.TSO" or "LIB.TSO"
  std::string source;
  std::string lib;  // LIB.TSO beside it ("" for none)
  // The seed runs a cycle first, then the damaged file replaces it and is loaded again while
  // the thread still waits in the old code.
  bool reload = false;
};

const char* const kLib = R"(
.entry e
e:
  argcheck i, s
  push _a:-2
  bcall.d probe 1
  push _b$:-3
  bcall.d probe 1
  push.i 5
  ret
.function twice@LIB
  argcheck i
  push _x:-2
  push.i 2
  mul.i
  ret
.function greet@LIB
  argcheck s
  push.s "hello "
  push _s$:-2
  add.s
  ret
)";

// The main object that calls into the library (a library entry, then two of its functions).
const char* const kCaller = R"(
.entry main
main:
  push.s "b"
  push.i 1
  push.s "lib"
  bcall call 3
  bcall.d probe 1
  push.i 21
  call twice@LIB 1
  bcall.d probe 1
  push.s "you"
  call greet@LIB 1
  bcall.d probe 1
  ret
)";

std::vector<Seed> seeds() {
  return {
      {"functions", "MUT.TSO", R"(
.entry main
.marks 4
main:
  line 1
  push.i 9
  call fib 1
  bcall.d probe 1
  line 2
  push.i 3
  jtable a, b, c
a:
  push.i 10
  jmp d
b:
  push.i 11
  jmp d
c:
  push.i 12
d:
  bcall.d probe 1
  line 3
  push.i 7
  push.i $worker
  bcall thread_begin 2
  pop
  ret
.function fib
  argcheck i
  push _n:-2
  push.i 2
  lt.i
  jf recurse
  push _n:-2
  ret
recurse:
  push _n:-2
  push.i 1
  sub.i
  call fib 1
  push _n:-2
  push.i 2
  sub.i
  call $fib@GLOBAL 1
  add.i
  ret
.function worker
  argcheck i
  alloca i
  push _a:-2
  push.f 1.5
  ftoi
  pop
  bcall.d probe 1
  ret
)",
       ""},
      {"strings", "MUT.TSO", R"(
.entry main
main:
  alloca s, i
  push.s "abc"
  push.s "日本語"
  add.s
  set.s.p _t$:0
  push _t$:0
  bcall.d probe 1
  push _t$:0
  switch tests
tests:
  push.s "ABC日本語"
  case.eq other
  pop
  push.s "same"
  jmp shown
other:
  pop
  push.s "other"
shown:
  bcall.d probe 1
  text "message\n"
  ctrl "\x81\x40"
  push.s "x"
  addset.s.p _t$:0
  push _t$:0
  push.s "abc"
  lt.s
  bcall.d probe 1
  ret
)",
       ""},
      {"arrays", "MUT.TSO", R"(
.entry main
main:
  alloca i, i
  push.i 10
  push.i 1
  push.i 1
  push.i 0
  bcall test_array 4
  set.ai.p @sq#
  push.i 0
  set.i.p _i:0
fill:
  push _i:0
  push.i 10
  lt.i
  jf sum
  push _i:0
  push _i:0
  mul.i
  push _i:0
  eset.i.p @sq# 1
  push _i:0++
  pop
  jmp fill
sum:
  push.i 0
  set.i.p _i:0
again:
  push _i:0
  push.i 10
  ge.i
  jt done
  push _i:0++
  push.e @sq# 1
  addset.i.p _total:1
  jmp again
done:
  push _total:1
  bcall.d probe 1
  push.i 3
  push.i 2
  push.i 1
  push.i 2
  bcall test_array 4
  set.as.p #names$#
  push.s "n"
  push.i 1
  push.i 0
  eset.s.p #names$# 2
  push.i 1
  push.i 0
  push.e #names$# 2
  bcall.d probe 1
  ret
)",
       ""},
      // The main object calls into the library: once the library is damaged, once the caller.
      {"caller", "MUT.TSO", kCaller,
       kLib},
      {"library", "LIB.TSO", kCaller,
       kLib},
      {"scrambled", "MUT.TSO", std::string(".scramble\n") + R"(
.entry main
main:
  push.i 20
  call twice 1
  push.s "s"
  push.i 3
  add.i
  bcall.d probe 1
  ret
.function twice
  argcheck i
  push _x:-2
  push.i 2
  mul.i
  ret
)",
       ""},
      {"reload", "MUT.TSO", R"(
.entry main
main:
  bcall.d retry3 0
  push.s "old"
  bcall.d probe 1
  call f 0
  bcall.d probe 1
  push.i 4
  call g 1
  bcall.d probe 1
  ret
.function f
  push.i 1
  ret
.function g
  argcheck i
  push _a:-2
  push.i 3
  add.i
  ret
)",
       "", true},
  };
}

// One variant of a seed's object file, the same for the same generator state.
std::vector<uint8_t> mutate(std::vector<uint8_t> b, std::mt19937& rng) {
  static const uint32_t kValues[] = {0,          1,          2,          0x7F,       0x80,
                                     0xFF,       0x7FFF,     0x8000,     0xFFFF,     0x7FFFFFFF,
                                     0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x10000,    0x40000000};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n ? n : 1)); };
  int edits = 1 + static_cast<int>(rng() % 3);
  for (int k = 0; k < edits; ++k) {
    if (b.empty()) b.push_back(0);
    // Where the code starts, while the function count still says so.
    uint32_t functions = 0;
    if (b.size() >= 28) std::memcpy(&functions, b.data() + 24, 4);
    size_t code = functions < 4096 ? 32 + 8 * size_t(functions) : b.size();
    switch (rng() % 11) {
      case 0:  // a bit
        b[pick(b.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1: {  // a byte set to a boundary value
        static const uint8_t v[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
        b[pick(b.size())] = v[rng() % 5];
        break;
      }
      case 2:
      case 3: {  // a 16- or 32-bit field, half of the time one of the header's or the table's
        size_t width = (rng() % 2) ? 4 : 2;
        if (b.size() < width) break;
        size_t at = (rng() % 2 && b.size() >= 40) ? 16 + 4 * pick(6) : pick(b.size() - width + 1);
        if (at + width > b.size()) break;
        uint32_t v = (rng() % 4 == 0) ? static_cast<uint32_t>(b.size() + (rng() % 9) - 4)
                                      : kValues[rng() % (sizeof kValues / sizeof *kValues)];
        std::memcpy(b.data() + at, &v, width);
        break;
      }
      case 4:  // cut
        b.resize(pick(b.size()));
        break;
      case 5: {  // bytes inserted
        size_t at = pick(b.size() + 1), n = 1 + pick(8);
        b.insert(b.begin() + static_cast<ptrdiff_t>(at), n, static_cast<uint8_t>(rng()));
        break;
      }
      case 6: {  // bytes deleted
        size_t at = pick(b.size()), n = 1 + pick(8);
        b.erase(b.begin() + static_cast<ptrdiff_t>(at),
                b.begin() + static_cast<ptrdiff_t>(std::min(b.size(), at + n)));
        break;
      }
      case 7: {  // a chunk repeated
        size_t at = pick(b.size()), n = 1 + pick(std::min<size_t>(32, b.size() - at));
        std::vector<uint8_t> chunk(b.begin() + static_cast<ptrdiff_t>(at),
                                   b.begin() + static_cast<ptrdiff_t>(at + n));
        b.insert(b.begin() + static_cast<ptrdiff_t>(pick(b.size() + 1)), chunk.begin(),
                 chunk.end());
        break;
      }
      case 8:  // a code byte set at random
        if (b.size() > code) b[code + pick(b.size() - code)] = static_cast<uint8_t>(rng());
        break;
      case 9: {  // a word of the code made a defined opcode: its operands are whatever follows
        auto ops = vm_opcode_table();
        if (b.size() < code + 2) break;
        uint16_t op = ops[rng() % ops.size()].code;
        std::memcpy(b.data() + code + pick(b.size() - code - 1), &op, 2);
        break;
      }
      default: {  // a jump a few bytes off its target, often into the middle of an instruction
        std::vector<size_t> jumps;
        for (size_t at = code; at + 6 <= b.size(); ++at) {
          uint16_t w = uint16_t(b[at] | b[at + 1] << 8);
          if (w >= OP_JMP && w <= OP_JF) jumps.push_back(at);
        }
        if (jumps.empty()) break;
        size_t at = jumps[rng() % jumps.size()];
        int32_t offset;
        std::memcpy(&offset, b.data() + at + 2, 4);
        offset += static_cast<int32_t>(rng() % 33) - 16;
        std::memcpy(b.data() + at + 2, &offset, 4);
        break;
      }
    }
  }
  return b;
}

long env_number(const char* name, long fallback) {
  const char* v = std::getenv(name);
  long n = v ? std::strtol(v, nullptr, 10) : 0;
  return n > 0 ? n : fallback;
}

class ObjectSweep : public VmTest {
 public:
  // Everything back to a fresh engine with the seed's files in place.
  void prepare(const Seed& s) {
    reset_between();
    src_base_folder_set(dir.path().c_str());
    host::set_box_answers({IDCANCEL});
    (void)testing_support::box_texts();
    if (!s.lib.empty()) write("LIB.TSO", lib_bytes);
    write("MUT.TSO", main_bytes);
  }
  void write(const std::string& file, const std::vector<uint8_t>& bytes) {
    dir.write(file, std::string(bytes.begin(), bytes.end()));
  }

  // Loads the main object and runs it; false when something broke an invariant (reported).
  bool feed(const Seed& s, const std::vector<uint8_t>& bytes) {
    prepare(s);
    vm_object* obj = nullptr;
    last_probes = 0;
    last_errors = 0;
    last_ran = false;
    if (s.reload) {
      start_main(vm_object_load("mut"));
      vm_run_cycle();
      auto p = std::filesystem::path(dir.path()) / s.mutated;
      auto t = std::filesystem::last_write_time(p);
      write(s.mutated, bytes);
      std::filesystem::last_write_time(p, t + std::chrono::seconds(10));
    } else {
      write(s.mutated, bytes);
    }
    try {
      obj = vm_object_load("mut");
    } catch (const testing_support::ProcessExit&) {
      // Refused: exactly the damaged-object box.
      std::vector<std::string> shown = testing_support::box_texts();
      if (shown.size() != 1 || shown[0] != "TesselObj : ファイル [mut] の読み込みで失敗しました") {
        std::fprintf(stderr, "refused load without its box (%zu boxes)\n", shown.size());
        return false;
      }
      return true;
    }
    if (obj->entry >= 0 && static_cast<uint32_t>(obj->entry) >= obj->code_size) {
      std::fprintf(stderr, "entry %d outside %u bytes of code\n", obj->entry, obj->code_size);
      return false;
    }
    for (const vm_function_entry& fe : obj->functions)
      if (fe.offset >= obj->code_size) {
        std::fprintf(stderr, "function at %u outside %u bytes\n", fe.offset, obj->code_size);
        return false;
      }
    try {
      if (!s.reload) start_main(obj);
      last_ran = true;
      vm_run_until_idle(12);
      last_probes = probes().size();
      last_errors = vm_error_take().size();
    } catch (const testing_support::ProcessExit&) {
      // A library that fails to load, a nesting overflow: the box, then the end of the process.
    }
    reset_between();
    if (vm_live_strings() != 0 || vm_live_arrays() != 0) {
      std::fprintf(stderr, "%ld strings, %ld arrays left after the reset\n",
                   static_cast<long>(vm_live_strings()), static_cast<long>(vm_live_arrays()));
      return false;
    }
    return true;
  }

  testing_support::TempDir dir;
  std::vector<uint8_t> main_bytes, lib_bytes;
  size_t last_probes = 0, last_errors = 0;
  bool last_ran = false;
};

// Variant `index` of a seed: first the seed cut at every length, then random variants.
class Variants {
 public:
  Variants(const std::vector<uint8_t>& seed, uint32_t seed_number)
      : seed_(seed), rng_(seed_number) {}
  std::vector<uint8_t> next() {
    size_t i = index_++;
    if (i < seed_.size()) return {seed_.begin(), seed_.begin() + static_cast<ptrdiff_t>(i)};
    return mutate(seed_, rng_);
  }
  std::vector<uint8_t> nth(long index) {
    std::vector<uint8_t> v;
    for (long i = 0; i <= index; ++i) v = next();
    return v;
  }

 private:
  const std::vector<uint8_t>& seed_;
  std::mt19937 rng_;
  size_t index_ = 0;
};

// Runs variants [from, count) of one seed in a child process; their indexes go down the pipe
// before each starts. Exits 0 when all ran, 3 when one broke an invariant.
[[noreturn]] void child_run(ObjectSweep* t, const Seed& s, const std::vector<uint8_t>& seed_bytes,
                            uint32_t seed_number, long from, long count, int fd, long stall_ms) {
  signal(SIGPROF, SIG_DFL);
  Variants variants(seed_bytes, seed_number);
  for (long i = 0; i < count; ++i) {
    std::vector<uint8_t> v = variants.next();
    if (i < from) continue;
    int32_t index = static_cast<int32_t>(i);
    if (::write(fd, &index, sizeof index) != sizeof index) _exit(4);
    itimerval tv{};
    tv.it_value.tv_sec = stall_ms / 1000;
    tv.it_value.tv_usec = (stall_ms % 1000) * 1000;
    setitimer(ITIMER_PROF, &tv, nullptr);
    if (!t->feed(s, v)) {
      std::fprintf(stderr, "seed %s, variant %ld broke an invariant\n", s.name, i);
      _exit(3);
    }
    int32_t ran = -1;  // this one loaded and ran
    if (t->last_ran && ::write(fd, &ran, sizeof ran) != sizeof ran) _exit(4);
  }
  itimerval off{};
  setitimer(ITIMER_PROF, &off, nullptr);
  _exit(0);
}

std::string hex(const std::vector<uint8_t>& b) {
  std::string out;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

TEST_F(ObjectSweep, DamagedObjectsLoadRefuseOrFaultNeverCrash) {
  const long rounds = env_number("TESSEL_SWEEP_ROUNDS", 1);
  const long stall_ms = env_number("TESSEL_SWEEP_STALL_MS", 100);
  const long per_seed = 120 * rounds;
  long looping = 0, total = 0, ran = 0;
  uint32_t seed_number = 0x5EED0000 + 16 * static_cast<uint32_t>(env_number("TESSEL_SWEEP_SEED", 0));
  for (const Seed& s : seeds()) {
    ++seed_number;
    main_bytes = assemble(s.source);
    lib_bytes = s.lib.empty() ? std::vector<uint8_t>{} : assemble(s.lib);
    const std::vector<uint8_t>& target =
        std::string(s.mutated) == "LIB.TSO" ? lib_bytes : main_bytes;
    ASSERT_FALSE(target.empty()) << s.name;
    // The seed itself loads and runs.
    ASSERT_TRUE(feed(s, target)) << s.name;
    ASSERT_GE(last_probes, 2u) << s.name;
    ASSERT_EQ(last_errors, 0u) << s.name;
    const long count = per_seed + static_cast<long>(target.size());
    long from = 0;
    while (from < count) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      std::fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(fds[0]);
        child_run(this, s, target, seed_number, from, count, fds[1], stall_ms);
      }
      close(fds[1]);
      int32_t last = -1, index;
      while (read(fds[0], &index, sizeof index) == sizeof index) {
        if (index >= 0) last = index;
        else ++ran;
      }
      close(fds[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
      ASSERT_GE(last, from) << s.name << ": the child ended before its first variant";
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF) {
        ++looping;
        if (std::getenv("TESSEL_SWEEP_SHOW_LOOPS"))
          std::printf("%s: variant %d loops: %s\n", s.name, last,
                      hex(Variants(target, seed_number).nth(last)).c_str());
      } else {
        std::vector<uint8_t> bad = Variants(target, seed_number).nth(last);
        ADD_FAILURE() << s.name << ": variant " << last << " ended the child with "
                      << (WIFSIGNALED(status) ? "signal " : "exit ")
                      << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
                      << "; its " << s.mutated << ": " << hex(bad);
      }
      from = last + 1;
    }
    total += count;
  }
  std::printf("object sweep: %ld variants, %ld loaded and ran, %ld still running at the watchdog\n",
              total, ran, looping);
  // A damaged object may loop; most do not.
  EXPECT_LT(looping * 10, total);
}

// A damaged call may give the fixture's array builtin any element type; the array it makes must
// still be released with its value (the sweep's count of live arrays found this).
TEST_F(ObjectSweep, TestArrayOfAnyElementTypeIsReleased) {
  struct {
    int type;
    const char* shown;
  } rows[] = {{0, "[int array]"},  {1, "[float array]"}, {2, "[string array]"},
              {3, "[int array]"},  {-1, "[int array]"},  {0x7FFFFFFF, "[int array]"}};
  for (const auto& r : rows) {
    EXPECT_EQ(eval("push.i 1\npush.i 1\npush.i 2\npush.i " + std::to_string(r.type) +
                   "\nbcall test_array 4\nbcall.d probe 1\npush.i 1\npush.i 1\npush.i 2\npush.i " +
                   std::to_string(r.type) + "\nbcall.d test_array 4"),
              r.shown)
        << r.type;
    reset_between();
    EXPECT_EQ(vm_live_arrays(), 0) << r.type;
  }
}

}  // namespace
}  // namespace vmtest

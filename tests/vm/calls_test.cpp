// Calls and returns, the argument convention, switch and jump tables, handler targets, the
// builtin protocol and whole programs.
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using Calls = VmTest;

// Computes fib(20) with two calls per level. The argument is read at slot -2, which is counted
// from the frame base, so the first result waiting on the stack does not move it. The two
// recursive calls spell the callee differently, fib and $fib@GLOBAL, and both must reach the same
// function. Values below 2 return themselves, which ends the recursion.
const char* const kFib = R"(
.entry main
main:
  push.i 20
  call fib 1
  bcall.d probe 1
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
)";

TEST_F(Calls, RecursiveFibonacci) {
  EXPECT_EQ(run(kFib, 10), "6765");
  EXPECT_TRUE(errors().empty());
}

// _i:0++ pushes the old value and then increments the slot, so the fill loop pops the copy while
// the sum loop uses it as the subscript. For eset the value is pushed first and the subscript
// last. _total:1 is never set before the first addset, so it relies on alloca giving 0.
TEST_F(Calls, LoopOverAnArray) {
  // Fills a 10-element array with i * i, then sums it: 285.
  EXPECT_EQ(run(R"(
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
  ret
)"),
            "285");
}

// Pushing the last argument first puts parameter 1 at slot -2 however many arguments follow. Here
// the count 3 is at -1, then 1 at -2, 'two' at -3 and 3.5 at -4; the 77 is the return value,
// probed by main.
TEST_F(Calls, ArgumentsLieBelowTheBaseInTheirOrder) {
  // f(1, "two", 3.5): pushed last first, parameter k at slot -1 - k, the count at -1.
  EXPECT_EQ(run(R"(
.entry main
main:
  push.f 3.5
  push.s "two"
  push.i 1
  call f 3
  bcall.d probe 1
  ret
.function f
  argcheck i, s, f
  push _c:-1
  bcall.d probe 1
  push _a:-2
  bcall.d probe 1
  push _b$:-3
  bcall.d probe 1
  push _d%:-4
  bcall.d probe 1
  push.i 77
  ret
)"),
            "3 1 'two' 3.5f 77");
  EXPECT_TRUE(errors().empty());
}

// The height builtin reads 1 while main holds no values of its own, so a reading of 2 means one
// value was left behind.
TEST_F(Calls, TheResultReplacesTheArgumentsOrIsDropped) {
  // Traced: 1 for the empty stack, then 2 because the two arguments of call became one result,
  // then that result, 9, then 1 again since call.d keeps nothing. The callee's locals and its
  // "local" string must vanish with its frame, or the heights would be larger.
  EXPECT_EQ(run(R"(
.entry main
main:
  bcall height 0
  bcall.d probe 1
  push.i 1
  push.i 2
  call f 2
  bcall height 0
  bcall.d probe 1
  bcall.d probe 1
  push.i 1
  push.i 2
  call.d f 2
  bcall height 0
  bcall.d probe 1
  ret
.function f
  alloca s, i
  push.s "local"
  push.i 9
  ret
)"),
            "1 2 9 1");
}

// One argument for two parameters discards even the argument that was passed: the 5 reads as 0,
// not 5. The count slot then reads 2, the number of declared parameters, so the slots below the
// base match what argcheck announced.
TEST_F(Calls, TooFewArgumentsGiveDefaultsForEveryParameter) {
  EXPECT_EQ(run(R"(
.entry main
main:
  push.i 5
  call f 1
  bcall.d probe 1
  ret
.function f
  argcheck i, s
  push _a:-2
  bcall.d probe 1
  push _b$:-3
  bcall.d probe 1
  push _n:-1
  ret
)"),
            "0 '' 2");
  // Both parameters were replaced, yet the shortage gives one report for the call.
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "関数のパラメータが不足しています。");
}

// The arguments are pushed in reverse, so parameter 1 is the integer 1, which fits, and parameter
// 2 is the integer 2 where a string is declared. The message therefore names the second of two.
TEST_F(Calls, ParameterOfTheWrongTypeIsReported) {
  run(R"(
.entry main
main:
  push.i 2
  push.i 1
  call f 2
  pop
  ret
.function f
  argcheck i, s
  push.i 0
  ret
)");
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "関数のパラメータが(2個中、2番目)間違っています。");
}

// The first ret jumps to the handler instead of leaving f, and the handler swaps the pushed 1 for
// 99. The target works once: the handler's own ret has to leave the function, otherwise it would
// jump to itself forever.
TEST_F(Calls, ExitTargetRunsInsteadOfTheReturn) {
  EXPECT_EQ(run(R"(
.entry main
main:
  call f 0
  bcall.d probe 1
  ret
.function f
  on.exit handler
  push.i 1
  ret
handler:
  pop
  push.i 99
  ret
)"),
            "99");
}

TEST_F(Calls, CallSiteResolvesOnceIntoItsCache) {
  vm_object* obj =
      load_image("TEST", ".entry main\nmain:\ncall g 0\npop\nret\n.function g\npush.i 1\nret\n");
  // The call is the first instruction, and bytes 6 to 9 of the code are its cache. They are
  // assembled low byte first, one at a time, which needs no alignment.
  const uint8_t* cache = obj->code->bytes.get() + 6;
  uint32_t before = cache[0] | cache[1] << 8 | cache[2] << 16 | uint32_t(cache[3]) << 24;
  // Zero marks a call site that has not been resolved yet.
  EXPECT_EQ(before, 0u);
  start_main(obj);
  vm_run_until_idle(5);
  uint32_t after = cache[0] | cache[1] << 8 | cache[2] << 16 | uint32_t(cache[3]) << 24;
  // The cache holds the function's position as vm_object_position gives it, not the raw offset
  // from the function table.
  EXPECT_EQ(after, vm_object_position(obj, obj->functions[0].offset));
}

// The missing callee must stop main before its probe, so the empty probe list and the thread count
// of 0 are both part of the rule.
TEST_F(Calls, FunctionFoundNowhereIsReportedAndTheThreadEnds) {
  run(".entry main\nmain:\ncall nowhere 0\nbcall.d probe 1\nret\n");
  auto e = errors();
  ASSERT_FALSE(e.empty());
  // Just the fixed tail of the message is compared; find returns npos when it is absent.
  EXPECT_NE(e[0].find("がメモリ上に発見できませんでした。"), std::string::npos);
  EXPECT_TRUE(probes().empty());
  EXPECT_EQ(vm_thread_count(), 0);
}

TEST_F(Calls, FunctionFoundNowhereIsReportedEvenWithReleaseData) {
  vm_error_silent_set(2);  // release data: reports are normally silent
  ASSERT_EQ(vm_error_silent_get(), 1);
  run(".entry main\nmain:\ncall nowhere 0\nret\n");
  // Reporting the missing function switches the silence off, and it stays off after the run.
  EXPECT_EQ(vm_error_silent_get(), 0);
  EXPECT_FALSE(errors().empty());
}

// f calls itself without end. The fatal exit arrives as a ProcessExit exception, which lets the
// test go on and inspect the thread exactly as the failure left it.
TEST_F(Calls, NestingBeyond255CallsIsFatal) {
  testing_support::box_texts();
  // Starts at 0 so that a run which ends without the exception fails the check for -1.
  int code = 0;
  try {
    run(".entry main\nmain:\ncall f 0\nret\n.function f\ncall f 0\nret\n", 2);
  } catch (const testing_support::ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  std::vector<std::string> boxes = testing_support::box_texts();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "スタックオーバーフロー : ネストが深すぎます");
  // main runs at depth 0, so 255 nested calls succeed and the next one is fatal.
  EXPECT_EQ(vm_thread_current()->depth, 255);
}

// One case test: sw pushes the switch value, value pushes the case value, and op compares them
// with the case value on the left. With switch value 2 and case value 3, case.gt holds because 3 >
// 2.
struct SwitchRow {
  const char* sw;
  const char* op;
  const char* value;
  bool holds;
};

TEST_F(Calls, CaseTests) {
  // Strings compare without regard to case, so "Abc" equals "aBC". A string is not turned into a
  // number for an integer case: if "abc" became 0, its row against 0 would hold. Arrays are equal
  // only when they are the same object.
  const SwitchRow rows[] = {
      {"push.i 2", "case.eq", "push.i 2", true},
      {"push.i 2", "case.eq", "push.i 3", false},
      {"push.i 2", "case.gt", "push.i 3", true},
      {"push.i 2", "case.gt", "push.i 2", false},
      {"push.i 2", "case.lt", "push.i -1", true},
      {"push.i 2", "case.lt", "push.i 2", false},
      {"push.i 2", "case.le", "push.i 2", true},
      {"push.i 2", "case.le", "push.i 3", false},
      {"push.i 2", "case.ge", "push.i 2", true},
      {"push.i 2", "case.ge", "push.i 1", false},
      {"push.f 1.5", "case.gt", "push.f 2.5", true},
      {"push.f 1.5", "case.eq", "push.f 1.5", true},
      {"push.s \"Abc\"", "case.eq", "push.s \"aBC\"", true},
      {"push.s \"abc\"", "case.lt", "push.s \"ABB\"", true},
      {"push.s \"abc\"", "case.eq", "push.i 0", false},
      {"push @a#", "case.eq", "push @a#", true},
      {"push @a#", "case.eq", "push @b#", false},
  };
  for (const auto& r : rows) {
    // The case instruction jumps to no when the test fails and falls through when it holds. One
    // value is on the stack on both paths, hence the pop on each; the final height of 1 shows that
    // they balance.
    std::string src =
        std::string(".entry main\nmain:\n") + r.sw + "\nswitch tests\ntests:\n" + r.value + "\n" +
        r.op +
        " no\npop\npush.i 1\njmp done\nno:\npop\npush.i 0\ndone:\nbcall.d probe 1\nbcall height 0\n"
        "bcall.d probe 1\nret\n";
    EXPECT_EQ(run(src), r.holds ? "1 1" : "0 1") << r.sw << " " << r.op << " " << r.value;
    reset_between();
  }
}

// A height of 1 right after the switch means that the value has left the stack.
TEST_F(Calls, SwitchKeepsItsValueInTheThreadVariable) {
  EXPECT_EQ(
      run(".entry main\nmain:\npush.s \"x\"\nswitch t\nt:\nbcall height 0\nbcall.d probe 1\nret\n"),
      "1");
  // The thread (and its switch variable) is gone, and the string with it.
  EXPECT_EQ(vm_thread_count(), 0);
}

// The last entry serves its own index and also everything out of range. A negative selector goes
// there too and is not clamped to the first entry: -1 gives 12, not 10.
TEST_F(Calls, JumpTableTakesTheLastEntryOutOfRange) {
  // Selector 3 is the first past a 3-entry table; the extremes of the int range stay inside too.
  for (auto [sel, expect] : {std::pair{0, "10"},
                             {1, "11"},
                             {2, "12"},
                             {3, "12"},
                             {5, "12"},
                             {-1, "12"},
                             {INT32_MAX, "12"},
                             {INT32_MIN, "12"}}) {
    std::string src =
        ".entry main\nmain:\npush.i " + std::to_string(sel) +
        "\njtable a, b, c\na:\npush.i 10\njmp d\nb:\npush.i 11\njmp d\nc:\npush.i 12\nd:\n"
        "bcall.d probe 1\nret\n";
    EXPECT_EQ(run(src), expect) << sel;
    reset_between();
  }
}

// The row with 0.5 guards against testing a float by truncating it to an integer, which would make
// it false. Negative numbers count as true, and so does an array that was never assigned; the
// empty string is false.
TEST_F(Calls, ConditionalJumpsTestTruth) {
  struct {
    const char* push;
    const char* expect;
  } rows[] = {{"push.i 0", "0"},    {"push.i -3", "1"},    {"push.f 0", "0"},  {"push.f 0.5", "1"},
              {"push.s \"\"", "0"}, {"push.s \"a\"", "1"}, {"push @arr#", "1"}};
  for (const auto& r : rows) {
    std::string src = std::string(".entry main\nmain:\n") + r.push +
                      "\njt yes\npush.i 0\njmp d\nyes:\npush.i 1\nd:\nbcall.d probe 1\nret\n";
    EXPECT_EQ(run(src), r.expect) << r.push;
    reset_between();
  }
}

// Handler targets: a pending press jumps at once and is consumed.
class Handlers : public VmTest {
 protected:
  // Runs body as main with the given presses pending and returns the probes joined by spaces. The
  // presses are set between start_main and vm_execute, before any instruction has run, and what
  // remains of them is copied to the left_ fields.
  std::string run_with(const std::string& body, uint32_t decide, uint32_t cancel, uint32_t skip) {
    probes().clear();
    vm_object* obj = load_image("TEST", ".entry main\nmain:\n" + body);
    vm_thread* t = start_main(obj);
    t->pending_decide = decide;
    t->pending_cancel = cancel;
    t->pending_skip = skip;
    // One slice: the thread ends it at its return and stays for inspection.
    vm_status = 0;
    // Calling vm_execute directly matters: a ret at depth 0 merely requests the thread's end, so t
    // can still be read below.
    vm_execute();
    left_decide = t->pending_decide;
    left_cancel = t->pending_cancel;
    left_skip = t->pending_skip;
    std::string out;
    for (const auto& p : probes()) out += (out.empty() ? "" : " ") + p;
    return out;
  }
  uint32_t left_decide = 0, left_cancel = 0, left_skip = 0;
};

// Probes 1 when execution falls through the handler instruction and 2 when it jumps to the target.
const char* const kDecide =
    "on.decide h\npush.i 1\nbcall.d probe 1\nret\nh:\npush.i 2\nbcall.d probe 1\nret\n";

TEST_F(Handlers, DecideTargetJumpsOnAPendingPress) {
  EXPECT_EQ(run_with(kDecide, 0, 0, 0), "1");
  vm_reset_all();
  register_test_builtins();
  EXPECT_EQ(run_with(kDecide, 500, 600, 0), "2");
  EXPECT_EQ(left_decide, 0u);
  EXPECT_EQ(left_cancel, 600u);  // only the decide press is consumed
}

// A target answers its own kind of press: on.cancel ignores the pending decide press of the first
// run and jumps on the cancel press of the second.
TEST_F(Handlers, SkipAndCancelTargets) {
  EXPECT_EQ(
      run_with("on.cancel h\npush.i 1\nbcall.d probe 1\nret\nh:\npush.i 2\nbcall.d probe 1\nret\n",
               5, 0, 0),
      "1");
  vm_reset_all();
  register_test_builtins();
  EXPECT_EQ(
      run_with("on.cancel h\npush.i 1\nbcall.d probe 1\nret\nh:\npush.i 2\nbcall.d probe 1\nret\n",
               0, 5, 0),
      "2");
  vm_reset_all();
  register_test_builtins();
  EXPECT_EQ(
      run_with("on.skip h\npush.i 1\nbcall.d probe 1\nret\nh:\npush.i 2\nbcall.d probe 1\nret\n", 0,
               0, 7),
      "2");
  EXPECT_EQ(left_skip, 0u);
}

// A single jump clears all three words, so a press of another kind cannot trigger a second jump
// later.
TEST_F(Handlers, AllTargetsConsumeEveryPendingPress) {
  EXPECT_EQ(
      run_with("on.all h\npush.i 1\nbcall.d probe 1\nret\nh:\npush.i 2\nbcall.d probe 1\nret\n", 1,
               2, 3),
      "2");
  EXPECT_EQ(left_decide + left_cancel + left_skip, 0u);
}

TEST_F(Handlers, TargetsAreSetAndCleared) {
  vm_object* obj =
      load_image("TEST",
                 ".entry main\nmain:\non.decide h\non.cancel h\nfwd.target h\non.exit h\n"
                 "bcall.d retry3 0\non.clear\nbcall.d retry3 0\nret\nh:\nret\n");
  vm_thread* t = start_main(obj);
  vm_run_cycle();  // stops in the first retry
  // h labels the final ret, which is two bytes long, so its offset is the code size minus 2.
  uint32_t h = vm_object_position(obj, static_cast<uint32_t>(obj->code_size - 2));
  EXPECT_EQ(t->frames[0].decide, h);
  EXPECT_EQ(t->frames[0].cancel, h);
  EXPECT_EQ(t->frames[0].skip, 0u);
  EXPECT_EQ(t->frames[0].forward, h);
  EXPECT_EQ(t->frames[0].exit, h);
  // retry3 finishes on its third attempt, one attempt per cycle. These two cycles are attempts two
  // and three; on.clear runs in the latter, and then the second retry3 stops on its first attempt.
  vm_run_cycle();
  vm_run_cycle();  // the retry finished, then on.clear, then the second retry waits
  EXPECT_EQ(t->frames[0].decide, 0u);
  EXPECT_EQ(t->frames[0].cancel, 0u);
  // on.clear removes the press targets but leaves the exit target in place.
  EXPECT_EQ(t->frames[0].exit, h);
}

// Test builtins: one starts a wait in the current frame, the other records the frame's wait words.
int bi_set_wait(const vm_call&) {
  vm_frame* f = vm_frame_current();
  // Both words get nonzero values so that a cleared wait, 0/0, can be told from an untouched one,
  // 1234/99.
  f->wait_deadline = 1234;
  f->wait_stamp = 99;
  vm_push_int(0);
  return 0;
}
int bi_wait_probe(const vm_call&) {
  vm_frame* f = vm_frame_current();
  probes().push_back(std::to_string(f->wait_deadline) + "/" + std::to_string(f->wait_stamp));
  vm_push_int(0);
  return 0;
}

// The wait is set before the handler instruction runs. A jump to a press target clears it, while
// on.exit clears it as soon as it is executed, even though its target runs later, at the return.
TEST_F(Handlers, TakenTargetsAndTheExitTargetClearTheWait) {
  struct {
    const char* op;
    uint32_t decide, cancel, skip;
    const char* expect;
  } rows[] = {
      {"on.decide h", 1, 0, 0, "'H' 0/0"},   {"on.cancel h", 0, 1, 0, "'H' 0/0"},
      {"on.skip h", 0, 0, 1, "'H' 0/0"},     {"on.all h", 0, 1, 0, "'H' 0/0"},
      {"on.decide h", 0, 1, 1, "1234/99"},    // nothing pending for it: no jump, the wait stays
      {"on.exit h", 0, 0, 0, "0/0 'H' 0/0"},  // and the return then runs the target
      {"fwd.target h", 0, 0, 0, "1234/99"},
  };
  for (const auto& r : rows) {
    vm_builtin_add_extra({"set_wait", 0x7E5700F3, VM_BUILTIN_REGULAR, "", bi_set_wait});
    vm_builtin_add_extra({"wait_probe", 0x7E5700F4, VM_BUILTIN_REGULAR, "", bi_wait_probe});
    // The scripts call these builtins by number, so the hex keys here must match the ones
    // registered above.
    std::string body =
        std::string("bcall.d 0x7E5700F3 0\n") + r.op +
        "\nbcall.d 0x7E5700F4 0\nret\nh:\npush.s \"H\"\nbcall.d probe 1\nbcall.d 0x7E5700F4 0\nret\n";
    EXPECT_EQ(run_with(body, r.decide, r.cancel, r.skip), r.expect) << r.op;
    reset_between();
  }
}

// forward does not leave f: it changes where main resumes, and f runs on to its ret, probing 3.
// main then skips its pop as well, so f's result 0 stays on its stack.
TEST_F(Calls, ForwardTakesTheFirstFrameOutwardWithATargetAhead) {
  // The callee's own target lies behind it; main's lies ahead, so main continues there once
  // the callee returns, skipping the probe of 1.
  EXPECT_EQ(run(R"(
.entry main
main:
  fwd.target ahead
  call f 0
  pop
  push.i 1
  bcall.d probe 1
ahead:
  push.i 2
  bcall.d probe 1
  ret
.function f
back:
  fwd.target back
  forward
  push.i 3
  bcall.d probe 1
  push.i 0
  ret
)"),
            "3 2");
}

// Just the undefined word itself is skipped, so the push.i after it decodes normally.
TEST_F(Calls, UndefinedOpcodeIsReportedAndSkipped) {
  EXPECT_EQ(eval(".word 0x0999\npush.i 4\nbcall.d probe 1"), "4");
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "コード[0999]は定義されていません");
}

// A row passes when something was reported and no thread is left.
TEST_F(Calls, BadCodeIsReportedNeverFollowed) {
  const char* rows[] = {
      "jmp 100000",                       // jump outside the code
      "jmp -100",                         // before the code
      "push _x:500",                      // local slot beyond the stack
      "push _x:-5000",                    // below it
      "pop\npop",                         // stack underflow
      "add.i",                            // operator without operands
      "push.i 1\npush.e [0x0000, 1, 0]",  // element with no subscript count
      "push.i 0\njtable",                 // empty jump table
      ".word 0x0800",                     // operand cut off by the end of the code
      ".word 0x0801, 0x7000",             // string longer than the code
      "on.decide 9999",                   // handler target outside the code
      "bcall probe 9",                    // more arguments than the stack holds
      // A local slot naming the assigned value itself, here the only owner of a fresh array.
      "push.i 1\npush.i 1\npush.i 1\npush.i 0\nbcall test_array 4\npush.i 0\neset.i.p _l#:0 1",
      "push.i 1\npush.i 1\npush.i 1\npush.i 0\nbcall test_array 4\npush.i 0\neaddset.i _l#:0 1",
      "push.s \"a\"\naddset.s.p _l$:0",
      "push.i 2\nmulset.i _l:0",
  };
  for (const char* r : rows) {
    probes().clear();
    vm_object* obj = load_image(
        "TEST", std::string(".entry main\nmain:\n") + r + "\npush.i 1\nbcall.d probe 1\nret\n");
    // With more instructions behind it, the cut-off one would take their bytes as its operand, so
    // these two rows are loaded again without the trailing code.
    if (std::string(r) == ".word 0x0800" || std::string(r) == ".word 0x0801, 0x7000") {
      // Put the cut-off instruction at the very end of the code.
      obj = load_image("TEST", std::string(".entry main\nmain:\n") + r + "\n");
    }
    start_main(obj);
    vm_run_until_idle(5);
    EXPECT_FALSE(errors().empty()) << r;
    EXPECT_EQ(vm_thread_count(), 0) << r;
    reset_between();
  }
}

// The builtin protocol.
TEST_F(Calls, BuiltinWithThreeArgumentsLeavesOneValueWhereTheFirstLay) {
  // The arguments are pushed as 3, 2, 1 and arrive as 1, 2, 3. The height of 2 is the empty
  // reading of 1 plus the single result.
  EXPECT_EQ(
      eval("push.i 3\npush.i 2\npush.i 1\nbcall args3 3\nbcall height 0\nbcall.d probe 1\npop"),
      "1 2 3 2");
}

// The arguments must stay on the stack between attempts, or the retried call would not find its 41
// again. Two calls of three attempts make 6. The third attempt of the first call shares a cycle
// with the first attempt of the second, which gives 5 cycles.
TEST_F(Calls, RetryableBuiltinRunsAgainOnTheSameArguments) {
  vm_object* obj = load_image("TEST",
                              ".entry main\nmain:\npush.i 41\nbcall retry3 1\nbcall.d probe 1\n"
                              "push.i 1\nbcall.d retry3 1\nbcall height 0\nbcall.d probe 1\nret\n");
  start_main(obj);
  int cycles = vm_run_until_idle(20);
  EXPECT_EQ(probes(), (std::vector<std::string>{"42", "1"}));
  EXPECT_EQ(g_retry_attempts, 6);
  EXPECT_GE(cycles, 5);
}

// The 6 is consumed and a 0 takes its place, so the caller finds a result even when the handler
// pushes none. The 5 below it is untouched.
TEST_F(Calls, HandlerThatPushesNothingYieldsZero) {
  EXPECT_EQ(
      eval(
          "push.i 5\npush.i 6\nbcall silent 1\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1\npop"),
      "0 2");
}

// The declared argument count is honoured although the builtin does not exist: both arguments go
// and a 0 comes back. The bcall.d form leaves nothing. Each of the two calls makes its own report.
TEST_F(Calls, UndefinedBuiltinIsReportedAndTheStackStaysConsistent) {
  EXPECT_EQ(
      eval(
          "push.i 5\npush.i 6\nbcall 0x12345678 2\nbcall.d probe 1\nbcall height 0\nbcall.d probe 1\n"
          "bcall.d 0x12345678 0\nbcall height 0\nbcall.d probe 1"),
      "0 1 1");
  auto e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "組み込み関数[12345678]は定義されていません");
}

TEST_F(Calls, TextInstructionsGoToTheirBackEnds) {
  // Static, because the lambdas below capture nothing and can still reach it; cleared since it
  // would keep its text if the test ran again.
  static std::string seen;
  seen.clear();
  // The text back end must fetch its own operand, a length word and then that many bytes, so that
  // the ip ends on the next instruction. The third entry is null, and the program still passes
  // ctrl and reaches its probe.
  vm_set_message_ops({[] {
                        int16_t n = vm_fetch_word();
                        const uint8_t* p = vm_fetch_bytes(static_cast<uint32_t>(n));
                        // The string is built up to the first zero byte, so the fetched bytes must
                        // include a terminator.
                        seen += "T:" + std::string(reinterpret_cast<const char*>(p)) + " ";
                        return 0;
                      },
                      [](int rewind) {
                        seen += "P" + std::to_string(rewind) + " ";
                        return 0;
                      },
                      nullptr});
  static std::vector<int32_t> lines;
  lines.clear();
  vm_set_line_hook([](int32_t l) { lines.push_back(l); });
  EXPECT_EQ(eval("line 12\ntext \"hello\"\nproc\nctrl \"c\"\nline 13\npush.i 1\nbcall.d probe 1"),
            "1");
  EXPECT_EQ(seen, "T:hello P2 ");
  EXPECT_EQ(lines, (std::vector<int32_t>{12, 13}));
}

// The final ret always ends the slice with status 4, while the state decides the rest. A running
// thread is moved to end requested; one already in that state keeps it and has its ip set back, so
// it meets the same ret again.
TEST_F(Calls, ReturnAtDepthZeroFollowsTheThreadState) {
  vm_object* obj = load_image("TEST", ".entry main\nmain:\nret\n");
  struct {
    int32_t before, after;
    bool stays;  // ip moved back onto the return
  } rows[] = {
      {VM_THREAD_RUNNING, VM_THREAD_END_REQUESTED, false},
      {VM_THREAD_END_REQUESTED, VM_THREAD_END_REQUESTED, true},
      {VM_THREAD_EXITING, VM_THREAD_EXITED, false},
      {VM_THREAD_EXITED, VM_THREAD_EXITED, true},
      {VM_THREAD_RESTARTED, VM_THREAD_DESTROY, false},
  };
  for (const auto& r : rows) {
    vm_thread* t = start_main(obj);
    // Taken before the slice, while the ip is still on the ret; that instruction is 2 bytes, hence
    // the + 2 below.
    uint32_t ret_at = t->frames[0].ip;
    t->state = r.before;
    vm_status = 0;
    vm_execute();
    EXPECT_EQ(vm_status, 4) << r.before;
    EXPECT_EQ(t->state, r.after) << r.before;
    EXPECT_EQ(t->frames[0].ip, r.stays ? ret_at : ret_at + 2) << r.before;
    // Executing the slice does not remove the thread, so each row destroys its own before the next
    // one starts.
    vm_thread_destroy(t);
  }
  // Clears the status 4 left by the last row.
  vm_status = 0;
}

// A test builtin that clears the caller's ip, as the end-of-thread step does to outer frames.
int bi_zero_caller(const vm_call&) {
  vm_thread* t = vm_thread_current();
  // Needs a depth of at least 1, so scripts call it from inside a function and not from main.
  t->frames[t->depth - 1].ip = 0;
  vm_push_int(0);
  return 0;
}
int bi_line(const vm_call&) {
  probes().push_back("L" + std::to_string(vm_frame_current()->line));
  vm_push_int(0);
  return 0;
}
constexpr uint32_t kZeroCallerKey = 0x7E5700F1, kLineKey = 0x7E5700F2;

TEST_F(Calls, ReturnIntoACallerWithoutIpUnwindsAtOnceOrTakesItsExitTarget) {
  vm_builtin_add_extra({"zero_caller", kZeroCallerKey, VM_BUILTIN_REGULAR, "", bi_zero_caller});
  const char* f = ".function f\nbcall.d 0x7E5700F1 0\npush.i 7\nret\n";
  // Without an exit target the caller returns too: the thread ends and main probes nothing.
  EXPECT_EQ(run(std::string(".entry main\nmain:\ncall f 0\nbcall.d probe 1\nret\n") + f), "");
  EXPECT_EQ(vm_thread_count(), 0);
  reset_between();
  // Registered again because the reset in between starts the second program afresh.
  vm_builtin_add_extra({"zero_caller", kZeroCallerKey, VM_BUILTIN_REGULAR, "", bi_zero_caller});
  // With one, the caller continues there with the callee's result on its stack.
  EXPECT_EQ(
      run(std::string(".entry main\nmain:\non.exit h\ncall f 0\npush.i 1\nbcall.d probe 1\nret\n"
                      "h:\nbcall.d probe 1\nret\n") +
          f),
      "7");
}

TEST_F(Calls, CalleeInheritsTheLineUntilItsOwnLineInstruction) {
  vm_builtin_add_extra({"line_probe", kLineKey, VM_BUILTIN_REGULAR, "", bi_line});
  EXPECT_EQ(run(".entry main\nmain:\nline 7\ncall f 0\npop\nbcall.d 0x7E5700F2 0\nret\n"
                ".function f\nbcall.d 0x7E5700F2 0\nline 9\nbcall.d 0x7E5700F2 0\npush.i 0\nret\n"),
            "L7 L9 L7");
}

// The types take slots 0 to 5 in the order written. Six locals plus the empty reading of 1 give
// the height 7.
TEST_F(Calls, AllocaPushesTheDefaultOfEveryType) {
  EXPECT_EQ(
      eval(
          "alloca i, f, s, ai, af, as\n"
          "push _a:0\nbcall.d probe 1\npush _b%:1\nbcall.d probe 1\npush _c$:2\nbcall.d probe 1\n"
          "push _d#:3\nbcall.d probe 1\npush _e%#:4\nbcall.d probe 1\npush _f$#:5\nbcall.d probe 1\n"
          "bcall height 0\nbcall.d probe 1"),
      "0 0f '' [int array] [float array] [string array] 7");
}

// Reference counting across a run of assembled programs, sanitizers watching.
TEST_F(Calls, ProgramsLeaveNoStringOrArrayBehind) {
  // Beyond plain assignment, these cover two variables sharing one array, a switch value replaced
  // by another, a string returned past a string local, a string handed to an undefined builtin and
  // one left on the stack at the final ret.
  const char* programs[] = {
      kFib,
      ".entry m\nm:\npush.s \"a\"\nset.s @s$\npush @s$\nadd.s\nset.s.p @s$\npush.s \"b\"\naddset.s @s$\npop\nret\n",
      ".entry m\nm:\npush.i 3\npush.i 1\npush.i 1\npush.i 2\nbcall test_array 4\nset.as @t$#\nset.as.p @u$#\n"
      "push.s \"q\"\npush.i 1\neset.s.p @t$# 1\npush.s \"r\"\npush.i 1\neaddset.s @u$# 1\npop\n"
      "push.i 1\npush.e @t$# 1\npush.i 2\npush.e @u$# 1\nadd.s\npop\npush @t$#\npush @u$#\neq.as\npop\nret\n",
      ".entry m\nm:\nalloca s, as\npush.s \"x\"\nswitch t\nt:\npush.s \"X\"\ncase.eq n\nn:\npop\npush.s \"y\"\nswitch u\n"
      "u:\npush.s \"l\"\nset.s.p _l$:0\ncall f 0\npop\nret\n.function f\nalloca s\npush.s \"z\"\nret\n",
      ".entry m\nm:\npush.s \"c0\"\npush.s \"a\"\npush.s \"b\"\nbcall args3 3\npop\npush.s \"c\"\nbcall.d 0x99 1\nret\n",
  };
  for (const char* p : programs) {
    run(p);
    // Variables such as @s$ outlive the thread, so the counts can reach zero only after the reset
    // has released them.
    vm_reset_all();
    EXPECT_EQ(vm_live_strings(), 0) << p;
    EXPECT_EQ(vm_live_arrays(), 0) << p;
    register_test_builtins();
    // From the second program on, reports go to this empty hook; the call of the undefined builtin
    // 0x99 does make one.
    vm_error_set_hook([](const char*) {});
  }
}

}  // namespace
}  // namespace vmtest

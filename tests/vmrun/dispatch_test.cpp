// The calling protocol on assembled scripts: argument places, one result, the discard form,
// suspend and retry with the arguments intact, and what ends a wait.
#include "vmrun/run_fixture.h"

#include "vm/scheduler.h"

namespace runtest {
namespace {

using Dispatch = RunTest;

TEST_F(Dispatch, ArgumentsLieFromTheTopDownAndOneResultReplacesThem) {
  start(R"(.entry main
main:
push.i 99
push.i 3
push.i 2
push.i 1
bcall args3 3
bcall.d probe 1
bcall height 0
bcall.d probe 1
push.i 3
push.i 2
push.i 1
bcall.d args3 3
bcall height 0
bcall.d probe 1
pop
ret
)");
  cycle();
  // Keep form: the result took argument 3's place (height 3 with 99 below, then 2 after the
  // probe took it); the discard form leaves nothing.
  EXPECT_EQ(joined(), "1 2 3 below2 0 2 1 2 3 below2 2");
}

TEST_F(Dispatch, WaitingBuiltinRunsAgainWithItsArgumentsUntilItFinishes) {
  vm_thread* t = start(R"(.entry main
main:
push.i 41
push.i 7
bcall wait3 1
bcall.d probe 1
bcall height 0
bcall.d probe 1
pop
ret
)");
  cycle();
  EXPECT_EQ(joined(), "try7");
  uint32_t ip = t->frames[0].ip;
  cycle();
  cycle();
  EXPECT_EQ(joined(), "try7 try7 try7");
  EXPECT_EQ(t->frames[0].ip, ip);  // still on the call
  EXPECT_EQ(t->frames[0].sp, 3);   // 41 and the argument, untouched
  cycle();
  EXPECT_EQ(joined(), "try7 try7 try7 try7 8 2");
}

TEST_F(Dispatch, RetryableBuiltinInTheDiscardFormReleasesItsResult) {
  start(R"(.entry main
main:
bcall.d rstr 0
bcall.d rstr 0
bcall height 0
bcall.d probe 1
ret
)");
  cycle();
  EXPECT_EQ(joined(), "1");
}

TEST_F(Dispatch, UndefinedBuiltinIsReportedAndTheStackStaysWhole) {
  start(R"(.entry main
main:
push.s "x"
push.i 5
bcall 0x12345678 2
bcall.d probe 1
bcall.d 0x00abcdef 0
bcall height 0
bcall.d probe 1
ret
)");
  cycle();
  EXPECT_EQ(joined(), "0 1");
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "組み込み関数[12345678]は定義されていません");
  EXPECT_EQ(e[1], "組み込み関数[00ABCDEF]は定義されていません");  // eight upper-case digits
}

TEST_F(Dispatch, SkippingEndsAWaitOfTheMainThreadOnly) {
  std::string key = std::to_string(fkey("other"));
  start(R"(.entry main
main:
push.i )" +
        key + R"(
bcall.d thread_begin 1
push.i 100000
bcall.d wait 1
push.s "main"
bcall.d probe 1
loop:
push.i 100000
bcall.d wait 1
jmp loop
.function other
push.i 100000
bcall.d wait 1
push.s "other"
bcall.d probe 1
ret
)");
  cycles(3);
  EXPECT_EQ(joined(), "");
  g_skip_now = 1;
  cycles(3);
  EXPECT_EQ(joined(), "main");
}

TEST_F(Dispatch, AThreadEndBreaksItsWaitAndRunsItsExitTarget) {
  std::string key = std::to_string(fkey("worker"));
  start(R"(.entry main
main:
push.i )" +
        key + R"(
bcall thread_begin 1
set.i.p @id
push.i 10
bcall.d wait 1
push @id
bcall.d thread_end 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function worker
on.exit gone
push.i -1
bcall.d wait 1
push.s "not reached"
bcall.d probe 1
ret
gone:
push.s "exit"
bcall.d probe 1
ret
)");
  cycle();
  EXPECT_EQ(vm_thread_count(), 2);
  cycle();  // the main thread ends the worker; its frames go to the exit target
  EXPECT_EQ(joined(), "");
  cycle();
  EXPECT_EQ(joined(), "exit");
  EXPECT_EQ(vm_thread_count(), 1);
}

}  // namespace
}  // namespace runtest

// Script events on assembled scripts: handlers on their owners' threads, the two orders,
// the handler on the raising thread, protection and removal.
#include "vmrun/run_fixture.h"

#include "platform/hash.h"
#include "vm/events.h"
#include "vm/scheduler.h"

namespace runtest {
namespace {

using Events = RunTest;

std::string k(const char* name) { return std::to_string(fkey(name)); }

// h1 and h2 tag their first two arguments with their own name.
const std::string kHandlers = R"(
.function h1
push.s "h1"
bcall.d tag 1
push _v:-2
bcall.d tag 1
push _s$:-3
bcall.d tag 1
push.i 0
ret
.function h2
push.s "h2"
bcall.d tag 1
push _v:-2
bcall.d tag 1
push _s$:-3
bcall.d tag 1
push.i 0
ret
)";

TEST_F(Events, HandlersRunOnTheirOwnThreadsWithTheValues) {
  start(R"(.entry main
main:
push.i )" +
        k("other") + R"(
bcall.d thread_begin 1
push.i )" +
        k("h1") + R"(
push.s "ev"
bcall.d event_hook 2
push.i 10
bcall.d wait 1
push.s "x"
push.i 5
push.s "ev"
bcall event_raise 3
bcall.d probe 1
bcall height 0
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function other
push.i )" +
        k("h2") + R"(
push.s "ev"
bcall.d event_hook 2
oloop:
push.i -1
bcall.d wait 1
jmp oloop
)" + kHandlers);
  cycle();
  cycle();  // other registers h2; main raises: h1 runs at once on main
  int32_t other = vm_thread_first()->id;
  EXPECT_EQ(joined(), "0:h1 0:5 0:x 0 1");
  probes().clear();
  cycle();  // h2 runs on the other thread in its next slice, then it waits again
  std::string o = std::to_string(other);
  EXPECT_EQ(joined(), o + ":h2 " + o + ":5 " + o + ":x");
  EXPECT_EQ(vm_thread_first()->depth, 0);
  probes().clear();
  cycles(3);
  EXPECT_EQ(joined(), "");
}

TEST_F(Events, RaiseRunsTheLastRegisteredFirstAndRaiseThreadInRegistrationOrder) {
  start(R"(.entry main
main:
push.i )" +
        k("h1") + R"(
push.s "ev"
bcall.d event_hook 2
push.i )" +
        k("h2") + R"(
push.s "ev"
bcall.d event_hook 2
push.s "a"
push.i 1
push.s "ev"
bcall.d event_raise 3
push.s "done1"
bcall.d probe 1
push.s "b"
push.i 2
push.s "ev"
push.i -1
bcall.d event_raise_thread 4
push.s "done2"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)" + kHandlers);
  cycle();
  EXPECT_EQ(joined(),
            "0:h2 0:1 0:a 0:h1 0:1 0:a done1 "
            "0:h1 0:2 0:b 0:h2 0:2 0:b done2");
}

TEST_F(Events, EngineFireKeepsTheWaitingBuiltinsResultInPlace) {
  vm_thread* t = start(R"(.entry main
main:
push.i )" + k("h1") + R"(
push.s "ev"
bcall.d event_hook 2
push.i 7
push.i 20
bcall wait 1
bcall.d probe 1
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)" + kHandlers);
  cycle();  // main waits 20 ms with 7 below
  // The run loop raises an event on the main thread's stack: values pushed, argument 1 last.
  vm_thread_switch(t);
  vm_push_string("s");
  vm_push_int(3);
  vm_event_fire(crc32_string("ev"), 2, 0);
  EXPECT_EQ(t->depth, 1);
  cycle();  // the handler runs; the wait then goes on where it was
  EXPECT_EQ(joined(), "0:h1 0:3 0:s");
  cycles(2);
  EXPECT_EQ(joined(), "0:h1 0:3 0:s 0 7");
}

TEST_F(Events, ProtectedHandlersSurviveSweepReleaseAndThreadReset) {
  start(R"(.entry main
main:
push.i )" +
        k("h1") + R"(
push.s "ev"
bcall.d event_hook 2
push.i -1
bcall.d wait 1
push.i )" +
        k("h1") + R"(
push.s "ev"
bcall.d event_release 2
loop:
push.i -1
bcall.d wait 1
jmp loop
)" + kHandlers);
  cycle();
  ASSERT_EQ(vm_event_handlers().size(), 1u);
  vm_event_protect_all();
  vm_event_sweep();
  vm_thread_reset(vm_thread_by_id(0));
  EXPECT_EQ(vm_event_handlers().size(), 1u);
  // An unprotected handler goes with its thread's reset and at the sweep.
  vm_event_add(0, crc32_string("other"), 1234, false);
  vm_thread_reset(vm_thread_by_id(0));
  EXPECT_EQ(vm_event_handlers().size(), 1u);
  vm_event_add(5, crc32_string("other"), 1234, true);
  vm_event_sweep();
  EXPECT_EQ(vm_event_handlers().size(), 1u);
  vm_event_clear_all();
  EXPECT_TRUE(vm_event_handlers().empty());
}

TEST_F(Events, ReleaseRemovesTheCallersOwnHandler) {
  vm_thread* t = start(R"(.entry main
main:
push.i )" + k("h1") + R"(
push.s "ev"
bcall.d event_hook 2
push.i )" + k("h1") + R"(
push.s "ev"
bcall.d event_release 2
push.i )" + k("h2") + R"(
push.s "ev"
bcall.d event_hook_first 2
loop:
push.i -1
bcall.d wait 1
jmp loop
)" + kHandlers);
  cycle();
  ASSERT_EQ(vm_event_handlers().size(), 1u);
  EXPECT_EQ(vm_event_handlers()[0].owner, t->id);
}

TEST_F(Events, HandlersOfVanishedOwnersGoWhenFiredButNotWhenFiredOnAThread) {
  start(R"(.entry main
main:
loop:
push.i -1
bcall.d wait 1
jmp loop
)" + kHandlers);
  cycle();
  uint32_t target = vm_function_find(fkey("h1"));
  vm_event_add(12345, crc32_string("ev"), target, false);
  vm_event_fire_on(crc32_string("ev"), 0, 0, 0);
  EXPECT_EQ(vm_event_handlers().size(), 1u);
  EXPECT_EQ(vm_thread_by_id(0)->depth, 1);  // started on thread 0 all the same
  vm_event_fire(crc32_string("ev"), 0, 0);
  EXPECT_TRUE(vm_event_handlers().empty());
}

}  // namespace
}  // namespace runtest

// Thread and control builtins on assembled scripts.
#include "vm/pending.h"
#include "vmrun/run_fixture.h"

#include "host/headless/settings_testing.h"
#include "host/settings.h"
#include "host/window.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/reset.h"
#include "platform/upcalls.h"
#include "vm/scheduler.h"
#include "vm/vm_hooks.h"

namespace runtest {
namespace {

using Control = RunTest;

// The key of a script function as decimal text, to be spliced in behind push.i: the thread
// builtins take the function by key.
std::string k(const char* name) { return std::to_string(fkey(name)); }

// At namespace scope, so that hooks without captures can append to it.
std::vector<std::string> g_calls;

// Thread 0 is refused both when named and when it ends itself by passing no argument, and each
// refusal is reported. The unknown id 424242 also answers 0 but reports nothing, hence two errors
// for three calls.
TEST_F(Control, ThreadEndOfTheMainThreadIsRefused) {
  start(R"(.entry main
main:
push.i 0
bcall thread_end 1
bcall.d probe 1
bcall thread_end 0
bcall.d probe 1
push.i 424242
bcall thread_end 1
bcall.d probe 1
push.s "still here"
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
)");
  cycles(2);
  EXPECT_EQ(joined(), "0 0 0 still here");
  std::vector<std::string> e = errors();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "thread(0)の終了には$system_end()を使用してください");
  EXPECT_EQ(e[1], e[0]);
  EXPECT_EQ(vm_thread_count(), 1);
}

TEST_F(Control, ThreadIsAliveAndAChildEndsWithItsParent) {
  start(R"(.entry main
main:
push.i )" +
        k("parent") + R"(
bcall thread_begin 1
set.i.p @parent
push.i 30
bcall.d wait 1
push @parent
bcall thread_is_alive 1
bcall.d probe 1
push @parent
bcall.d thread_end 1
push.i 30
bcall.d wait 1
push @parent
bcall thread_is_alive 1
bcall.d probe 1
push @child
bcall thread_is_alive 1
bcall.d probe 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function parent
push.i )" +
        k("child") + R"(
bcall thread_begin_child 1
set.i.p @child
ploop:
push.i -1
bcall.d wait 1
jmp ploop
.function child
on.exit cbye
cloop:
push.i -1
bcall.d wait 1
jmp cloop
cbye:
push.s "child exit"
bcall.d probe 1
ret
)");
  cycles(2);
  // Main, parent and child: main is still in its first 30 ms wait.
  EXPECT_EQ(vm_thread_count(), 3);
  cycles(5);
  // The 1 is the parent before it is ended. Ending it also makes the child run its on.exit code,
  // and by the second query neither is alive.
  EXPECT_EQ(joined(), "1 child exit 0 0");
  EXPECT_EQ(vm_thread_count(), 1);
}

// Here the parent is not ended by thread_end: its jump to 1000000 leaves the code and the fault
// destroys it.
TEST_F(Control, AChildIsAskedToEndWhenItsParentDisappears) {
  start(R"(.entry main
main:
push.i )" +
        k("parent") + R"(
bcall.d thread_begin 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function parent
push.i )" +
        k("child") + R"(
bcall.d thread_begin_child 1
push.i 10
bcall.d wait 1
jmp 1000000
.function child
on.exit cbye
cloop:
push.i -1
bcall.d wait 1
jmp cloop
cbye:
push.s "child exit"
bcall.d probe 1
ret
)");
  cycles(3);  // the parent's code fault destroys it right after its slice
  // Main and the child remain; the child's exit code has not run yet and needs the following
  // cycles.
  EXPECT_EQ(vm_thread_count(), 2);
  EXPECT_EQ(errors().size(), 1u);
  cycles(2);
  EXPECT_EQ(joined(), "child exit");
  EXPECT_EQ(vm_thread_count(), 1);
}

// The first ret goes on at the stored address instead of ending the thread. That uses the address
// up, so the ret of the second function ends it; otherwise "again" would appear more than once.
TEST_F(Control, RestartAddressIsUsedOnce) {
  start(R"(.entry main
main:
push.i )" +
        k("w") + R"(
bcall.d thread_begin 1
loop:
push.i -1
bcall.d wait 1
jmp loop
.function w
push.i )" +
        k("again") + R"(
bcall.d thread_restart_at 1
push.s "first"
bcall.d probe 1
ret
.function again
push.s "again"
bcall.d probe 1
ret
)");
  cycles(6);
  EXPECT_EQ(joined(), "first again");
  EXPECT_EQ(vm_thread_count(), 1);
}

TEST_F(Control, ExitRestartsTheRun) {
  static int keeps = 0;
  // A static outlives the test body, so the count is set back in case the test is repeated in one
  // process.
  keeps = 0;
  vm_hooks_get().sound_reset_skip_once = [] { ++keeps; };
  start(R"(.entry main
main:
push.i -1
bcall.d exit 1
push.s "kept"
bcall.d probe 1
push.i 1
bcall.d exit 1
push.s "not reached"
bcall.d probe 1
ret
)");
  EXPECT_EQ(vm_run(), 5);
  EXPECT_EQ(joined(), "kept");
  // Both calls reach the sound hook: exit -1, after which the script goes on to "kept", and exit
  // 1, which ends the run with 5.
  EXPECT_EQ(keeps, 2);
}

TEST_F(Control, ExitWithoutArgumentRestartsWithoutKeepingTheSound) {
  static int keeps = 0;
  keeps = 0;
  vm_hooks_get().sound_reset_skip_once = [] { ++keeps; };
  start(R"(.entry main
main:
bcall.d exit 0
push.s "not reached"
bcall.d probe 1
ret
)");
  EXPECT_EQ(vm_run(), 5);
  EXPECT_EQ(joined(), "");
  EXPECT_EQ(keeps, 0);
}

TEST_F(Control, ScriptNextNamesTheNextScriptAndEndsTheRun) {
  static std::string checked;
  // Reset before and after the test, because the name given to script_next can still be read once
  // the run is over.
  platform_reset_all();
  vm_pending_get().load_object_check = [](const char* n) { checked = n; };
  start(R"(.entry main
main:
push.s "scene02"
bcall.d script_next 1
push.s "not reached"
bcall.d probe 1
ret
)");
  EXPECT_EQ(vm_run(), 5);
  EXPECT_STREQ(cfg_next_script_get(), "scene02");
  EXPECT_EQ(checked, "scene02");
  EXPECT_EQ(joined(), "");
  platform_reset_all();
}

// Each step is seen by its effect: the shutdown hook, the settings written back (the flag of an
// abnormal end cleared), the screen hook of the window layer, and the quit message queued.
TEST_F(Control, SystemEndRunsTheShutdownAndEndsWithCodeZero) {
  g_calls.clear();
  host::settings_set_root(dir.path() + "/store");
  platform_reset_all();
  // The default -1 tells a missing value from a real 0, so only a flag that was written back
  // counts as cleared.
  static auto abnormal_flag = [] {
    return reg_read_int(reg_global_name(), reg_local_name(), "AbnormalTerminateFlg", -1);
  };
  // The flag starts at 1 and dates the hooks: exec_out must still find 1, the screen hook must
  // find 0. A wrong order adds or drops an entry in g_calls.
  reg_write_int(reg_global_name(), reg_local_name(), "AbnormalTerminateFlg", 1);
  vm_hooks_get().exec_out = [] {
    g_calls.push_back("exec_out");
    if (abnormal_flag() == 0) g_calls.push_back("settings too early");
  };
  platform_upcalls_get().screen_detach_front_page = [] {
    if (abnormal_flag() == 0) g_calls.push_back("settings");
    g_calls.push_back("screen");
  };
  start(R"(.entry main
main:
bcall.d system_end 0
push.s "not reached"
bcall.d probe 1
ret
)");
  // Stays 99 if the run returns without a ProcessExit, so that a plain return cannot pass for code
  // 0.
  int code = 99;
  try {
    vm_run();
  } catch (const testing_support::ProcessExit& e) {
    code = e.code;
  }
  MSG m{};
  // Passing true takes each message off the queue, so the loop ends when it is empty. The wParam
  // of WM_QUIT carries the exit code.
  while (host::peek_message(&m, true))
    if (m.message == WM_QUIT) g_calls.push_back("quit " + std::to_string(m.wParam));
  host::settings_set_root("");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"exec_out", "settings", "screen", "quit 0"}));
  EXPECT_EQ(vm_object_first(), nullptr);
  EXPECT_EQ(joined(), "");
}

}  // namespace
}  // namespace runtest

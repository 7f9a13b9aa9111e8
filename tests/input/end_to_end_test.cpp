// A whole path in one process: an assembled script waits for decide under the real scheduler,
// the headless desktop delivers a key press from an input script into the engine's window,
// the input hook and the scheduler hand it to the thread, and the script logs what it got.
#include <fstream>
#include <sstream>

#include "fixtures/assembler.h"
#include "host/encoding.h"
#include "host/headless/input_script.h"
#include "host/headless/window_testing.h"
#include "host/reset.h"
#include "input_fixture.h"
#include "platform/window.h"
#include "support/test_support.h"
#include "vm/error.h"
#include "vm/object.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/user_data.h"
#include "vm/vm.h"
#include "vm/vm_hooks.h"

namespace input_test {
namespace {

class EndToEnd : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // The real routes: a fresh engine without the fixture's answers in the upcalls.
    engine_test_reset();
    host::set_clock(clock_fn);
    vm_error_set_hook([](const char*) {});
    user_data_root_set(dir.path());
    window = host::create_main_window("TESSEL", "e2e", 640, 480, win_main_proc);
    win_main_set(window);
    input_reset();
  }
  void TearDown() override {
    user_data_root_set("");
    InputTest::TearDown();
  }
  std::string log() {
    std::ifstream in(dir.path() + "/debugout.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs cycles every 10 ms of the clock, delivering each scripted desktop event when its time
  // has come, until the script's thread is gone or 2 s have passed.
  void play(const std::string& input_script, const std::string& program) {
    std::vector<host::TimedMessage> events;
    std::string error;
    ASSERT_TRUE(host::parse_input_script(input_script, &events, &error)) << error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(tso_assemble(program, &image, &error)) << error;
    vm_object* obj = vm_object_from_image("GAME", image, &error);
    ASSERT_NE(obj, nullptr) << error;
    vm_thread* t = vm_thread_create(0);
    vm_thread_switch(t);
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
    uint32_t start = g_now;
    size_t next = 0;
    while (vm_thread_count() > 0 && g_now - start < 2000) {
      advance(10);
      while (next < events.size() && events[next].at_ms <= g_now - start) {
        const host::TimedMessage& e = events[next++];
        host::headless_inject(MSG{window, e.message, e.wparam, e.lparam, g_now});
      }
      if (vm_run_cycle() != 0) break;
    }
  }
  testing_support::TempDir dir;
  HWND window = nullptr;
};

constexpr const char* kWaitAndLog = R"(
.entry main
main:
  bcall input_wait 0
  push.s "pressed"
  bcall.d debugout 2
  ret
)";

TEST_F(EndToEnd, ScriptWaitsForDecideAndLogsTheKey) {
  play("# the player presses Enter after a while\n300 keydown RETURN\n340 keyup RETURN\n",
       kWaitAndLog);
  EXPECT_EQ(vm_thread_count(), 0);
  std::string text = log();
  EXPECT_NE(text.find(" pressed 1 "), std::string::npos) << text;
}

TEST_F(EndToEnd, MouseClickAndPageKeyCountToo) {
  play("100 move 50 60\n200 down right 50 60\n220 up right 50 60\n", kWaitAndLog);
  EXPECT_NE(log().find(" pressed 2 "), std::string::npos) << log();
  std::remove((dir.path() + "/debugout.log").c_str());
  play("100 wheel -120 50 60\n", kWaitAndLog);
  EXPECT_NE(log().find(" pressed 16 "), std::string::npos) << log();
}

TEST_F(EndToEnd, NothingPressedKeepsTheScriptWaiting) {
  play("100 move 50 60\n", kWaitAndLog);
  EXPECT_EQ(vm_thread_count(), 1);
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace input_test

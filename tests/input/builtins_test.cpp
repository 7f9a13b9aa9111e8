// The input builtins as scripts call them: assembled programs on thread 0, a probe builtin
// that records values, and one-cycle steps with the settable clock.
#include <cstdio>
#include <string>

#include "app/wiring.h"
#include "fixtures/assembler.h"
#include "host/encoding.h"
#include "host/headless/cursor_testing.h"
#include "host/headless/settings_testing.h"
#include "host/headless/window_testing.h"
#include "host/settings.h"
#include "input_fixture.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "vm/dispatch.h"
#include "vm/error.h"
#include "vm/object.h"
#include "vm/pending.h"
#include "vm/platform_links.h"
#include "vm/scheduler.h"
#include "vm/thread.h"
#include "vm/vm.h"
#include "vm/vm_hooks.h"

namespace input_test {
namespace {

constexpr uint32_t kProbeKey = 0x7E571001;  // probe(v): records the int v
constexpr uint32_t kNextKey = 0x7E571002;   // next_cycle(): finishes at its second attempt

std::vector<int> g_probes;

int bi_probe(const vm_call& c) {
  g_probes.push_back(c.int_arg(1));
  vm_push_int(0);
  return 0;
}

int bi_next_cycle(const vm_call&) {
  vm_frame* f = vm_frame_current();
  if (f->wait_deadline == 0) {
    f->wait_deadline = 1;
    return 1;
  }
  f->wait_deadline = 0;
  vm_push_int(0);
  return 0;
}

std::string fn_key(const char* name) {
  return std::to_string(tso_name_key(tso_function_name(name)));
}

class BuiltinTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    vm_error_set_hook([](const char*) {});
    vm_builtin_add_extra({"probe", kProbeKey, VM_BUILTIN_REGULAR, "i", bi_probe});
    vm_builtin_add_extra({"next_cycle", kNextKey, VM_BUILTIN_RETRYABLE, "", bi_next_cycle});
    g_probes.clear();
  }
  void TearDown() override {
    InputTest::TearDown();
    EXPECT_EQ(vm_live_strings(), 0);
  }
  // Loads the program and makes thread 0 at its entry current.
  vm_thread* start(const std::string& source) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(tso_assemble(source, &image, &error)) << error << "\n" << source;
    vm_object* obj = vm_object_from_image("TEST", image, &error);
    EXPECT_NE(obj, nullptr) << error;
    if (obj == nullptr) return nullptr;
    vm_thread* t = vm_thread_create(0);
    vm_thread_switch(t);
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
    return t;
  }
  // One scheduler cycle; the snapshot is taken first, as the scheduler does.
  static void cycle() {
    advance(1);
    input_snapshot();
    vm_run_cycle();
  }
  // Runs a body in a main function to its end and returns what it probed.
  std::vector<int> eval(const std::string& body) {
    g_probes.clear();
    start(".entry main\nmain:\n" + body + "\nret\n");
    vm_run_until_idle(50);
    return g_probes;
  }
  using Probes = std::vector<int>;
};

TEST_F(BuiltinTest, InputBitsFollowTheRoleKeys) {
  key(VK_RETURN, true);
  input_snapshot();
  EXPECT_EQ(eval("bcall bi_input_bits 0\nbcall.d probe 1"), Probes{1});
  key(VK_RETURN, false);
  key(VK_SHIFT, true);
  advance(100);
  input_snapshot();
  EXPECT_EQ(eval("bcall bi_input_bits 0\nbcall.d probe 1"), Probes{4});
}

TEST_F(BuiltinTest, SmallInputBuiltins) {
  tap('A');
  tap('B');
  EXPECT_EQ(eval("bcall bi_key_press_count 0\nbcall.d probe 1"), Probes{2});
  EXPECT_EQ(eval("bcall bi_key_lock 0\nbcall.d probe 1\nbcall bi_key_lock 0\nbcall.d probe 1"),
            (Probes{1, 0}));
  EXPECT_EQ(eval("bcall bi_input_reset 0\nbcall.d probe 1"), Probes{0});
  EXPECT_EQ(input_state_get().key_lock, 0);
  // The virtual key is limited to 0..127.
  input_state_get().key_state[127] = 1;
  EXPECT_EQ(
      eval(
          "push.i 300\nbcall bi_async_key_state 1\nbcall.d probe 1\npush.i 126\nbcall bi_async_key_state 1\nbcall.d probe 1"),
      (Probes{-32768, 0}));
  input_state_get().key_state[0] = 1;
  EXPECT_EQ(eval("push.i -4\nbcall bi_async_key_state 1\nbcall.d probe 1"), Probes{-32768});
  mouse(WM_MOUSEMOVE, 33, 44);
  input_snapshot();
  EXPECT_EQ(
      eval("bcall bi_mouse_get_x 0\nbcall.d probe 1\nbcall bi_mouse_get_y 0\nbcall.d probe 1"),
      (Probes{33, 44}));
}

TEST_F(BuiltinTest, CapsLockBuiltins) {
  // The press and the release go through the engine's own queue and window to the input hook;
  // a second hook counts them.
  static int posts;
  posts = 0;
  HWND w = host::create_main_window("TESSEL", "test", 640, 480, win_main_proc);
  win_main_set(w);
  input_reset();
  win_hook_add([](HWND, uint32_t msg, WPARAM wp, LPARAM) {
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wp == VK_CAPITAL) ++posts;
    return 0;
  });
  EXPECT_EQ(eval("push.i 7\nbcall bi_capslock_set 1\nbcall.d probe 1"), Probes{0});
  win_pump_messages();
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(eval("bcall bi_capslock_get 0\nbcall.d probe 1"), Probes{1});
  EXPECT_EQ(eval("push.i 1\nbcall.d bi_capslock_set 1"), Probes{});
  win_pump_messages();
  EXPECT_EQ(posts, 2);  // already on: nothing sent
  EXPECT_EQ(input_capslock_get(), 1);
}

TEST_F(BuiltinTest, JoystickSettings) {
  // "JoyUse" goes to the settings store and comes back from it.
  testing_support::TempDir store;
  host::settings_set_root(store.path());
  EXPECT_EQ(eval("push.i 1\nbcall bi_joyuse_set 1\nbcall.d probe 1"), Probes{1});
  EXPECT_EQ(reg_read_int(reg_global_name(), reg_local_name(), "JoyUse", -1), 1);
  reg_write_int(reg_global_name(), reg_local_name(), "JoyUse", 2);
  EXPECT_EQ(eval("bcall bi_joyuse_get 0\nbcall.d probe 1"), Probes{2});
  host::settings_set_root("");
  EXPECT_EQ(eval("push.i 2\nbcall set_joy 1\nbcall.d probe 1"), Probes{2});
  EXPECT_EQ(joystick_state_get().layout, 2);
  EXPECT_EQ(joystick_state_get().current, -2);
}

TEST_F(BuiltinTest, PointerBuiltins) {
  // Every menu update ends in one redraw of the bar.
  host::menu_reset({});
  EXPECT_EQ(eval("bcall mouse_disable 0\nbcall.d probe 1\nbcall mouse_disable 0\nbcall.d probe 1"),
            (Probes{-1, 0}));
  EXPECT_EQ(input_is_disabled(), 1);
  EXPECT_EQ(eval("bcall mouse_enable 0\nbcall.d probe 1"), Probes{0});
  EXPECT_EQ(input_is_disabled(), 0);
  EXPECT_EQ(host::menu_redraw_count(), 3);

  EXPECT_EQ(
      eval(
          "push.i 0\nbcall cursor_show 1\nbcall.d probe 1\npush.i 0\nbcall cursor_show 1\nbcall.d probe 1"),
      (Probes{1, 0}));
  EXPECT_EQ(input_cursor_is_shown(), 0);
  EXPECT_EQ(eval("push.i 1\nbcall cursor_show 1\nbcall.d probe 1"), Probes{0});
  EXPECT_EQ(input_cursor_is_shown(), 1);

  EXPECT_EQ(
      eval(
          "push.i 20\npush.i 10\nbcall.d mouse_pos_set 2\nbcall bi_mouse_get_x 0\nbcall.d probe 1"),
      Probes{10});
  EXPECT_EQ(host::cursor_fake().warps, 0);
  EXPECT_EQ(eval("push.i 40\npush.i 30\nbcall.d mouse_move 2"), Probes{});
  EXPECT_EQ(host::cursor_fake().x, 30);
  EXPECT_EQ(host::cursor_fake().y, 40);

  mouse(WM_MOUSEMOVE, 30, 40);
  EXPECT_EQ(eval("bcall mouse_in_window 0\nbcall.d probe 1"), Probes{1});
}

TEST_F(BuiltinTest, InputWaitReturnsAPressHandedOverBefore) {
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_wait 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  t->pending_decide = 5;
  cycle();
  EXPECT_EQ(g_probes, Probes{1});
  EXPECT_EQ(t->pending_decide, 0u);
}

TEST_F(BuiltinTest, InputWaitWaitsForPageDown) {
  tap(VK_NEXT);  // pressed before the call: discarded
  input_snapshot();
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_wait 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  cycle();
  cycle();
  EXPECT_TRUE(g_probes.empty());
  EXPECT_NE(t->frames[0].wait_deadline, 0);
  tap(VK_NEXT);
  input_snapshot();
  cycle();
  EXPECT_EQ(g_probes, Probes{16});
}

TEST_F(BuiltinTest, InputWaitCombinesPressesAndClearsThePending) {
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_wait 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  cycle();
  input_space_role_set(1);
  tap(VK_SPACE);
  tap(VK_PRIOR);
  input_snapshot();
  t->pending_cancel = 9;
  t->pending_skip = 9;
  cycle();
  EXPECT_EQ(g_probes, Probes{2 + 4 + 8 + 32});
  EXPECT_EQ(t->pending_cancel, 0u);
  EXPECT_EQ(t->pending_skip, 0u);
}

TEST_F(BuiltinTest, WaitDeadlineFarAheadCountsAsPassed) {
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_wait 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  cycle();
  t->pending_decide = 3;
  t->frames[0].wait_deadline = static_cast<int32_t>(g_now) + 10;
  cycle();
  EXPECT_TRUE(g_probes.empty());  // a near deadline is kept
  t->frames[0].wait_deadline = static_cast<int32_t>(g_now) + 50000000;
  cycle();
  EXPECT_EQ(g_probes, Probes{1});
}

TEST_F(BuiltinTest, WaitDeadlinesWrapWithTheClock) {
  // Deadlines are script times compared as wrapping 32-bit values: one just past the clock's
  // wrap is still ahead, one more than 12 hours ahead is stale and counts as passed.
  struct Case {
    const char* builtin;
    uint32_t now;
    int32_t ahead;
    bool due;
  };
  const Case cases[] = {
      {"input_wait", 0x7FFFFFFAu, 10, false},
      {"input_wait", 0xFFFFFFFAu, 10, false},
      {"input_wait", 0x7FFFFFFAu, -10, true},
      {"input_wait", 0x7FFFFFFAu, 50000000, true},
      {"input_release_wait", 0x7FFFFFFAu, 10, false},
      {"input_release_wait", 0x7FFFFFFAu, 50000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.builtin) + " at " + std::to_string(c.now) + " + " +
                 std::to_string(c.ahead));
    SetUp();  // a fresh engine with the probes
    g_now = c.now - 2;
    bool release = std::string(c.builtin) == "input_release_wait";
    if (release) key(VK_RETURN, true);  // held: the release wait waits
    input_snapshot();
    vm_thread* t = start(".entry main\nmain:\nbcall " + std::string(c.builtin) +
                         " 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
    cycle();  // now = c.now - 1: the first attempt finds nothing and waits
    ASSERT_TRUE(g_probes.empty());
    EXPECT_EQ(t->frames[0].wait_deadline, static_cast<int32_t>(c.now));  // now + 1, wrapped
    if (release) key(VK_RETURN, false);
    t->pending_decide = 3;
    t->frames[0].wait_deadline = static_cast<int32_t>(c.now + static_cast<uint32_t>(c.ahead));
    cycle();  // now = c.now
    EXPECT_EQ(!g_probes.empty(), c.due);
  }
  // The first attempt's now + 1 wraps too, at the largest script time.
  SetUp();
  g_now = 0x7FFFFFFEu;
  vm_thread* t =
      start(".entry main\nmain:\nbcall input_wait 0\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  cycle();
  EXPECT_EQ(t->frames[0].wait_deadline, INT32_MIN);
}

TEST_F(BuiltinTest, InputPollLeavesThePendingPresses) {
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_poll 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  t->pending_decide = 4;
  tap(VK_NEXT);
  input_snapshot();
  cycle();
  EXPECT_EQ(g_probes, Probes{1 + 16});
  EXPECT_EQ(t->pending_decide, 4u);
}

TEST_F(BuiltinTest, InputReleaseWaitHoldsWhileSkipIsDown) {
  key(VK_SHIFT, true);
  input_snapshot();
  vm_thread* t = start(
      ".entry main\nmain:\nbcall input_release_wait 0\nbcall.d probe 1\nhold:\nbcall.d next_cycle 0\njmp hold\n");
  t->pending_skip = 2;
  cycle();
  cycle();
  EXPECT_TRUE(g_probes.empty());
  key(VK_SHIFT, false);
  advance(20);
  input_snapshot();
  cycle();
  EXPECT_EQ(g_probes, Probes{0});
  EXPECT_EQ(t->pending_skip, 0u);
}

TEST_F(BuiltinTest, GestureCallbacksRunInReverseOrderOfEntry) {
  host::cursor_fake().x = 12;
  host::cursor_fake().y = 34;
  std::string src =
      ".entry main\nmain:\npush.i 0\npush.i " + fn_key("on_move") + "\npush.i " +
      fn_key("on_poll") +
      "\nbcall.d bi_mouse_track_begin 3\nbcall.d bi_mouse_track_poll 0\npush.i 99\nbcall.d probe 1\n"
      "bcall.d bi_mouse_track_end 0\nret\n"
      ".function on_poll\npush.i 1\nbcall.d probe 1\npush _x:-2\nbcall.d probe 1\npush _y:-3\nbcall.d probe 1\npush.i 0\nret\n"
      ".function on_move\npush.i 2\nbcall.d probe 1\npush.i 0\nret\n";
  start(src);
  vm_run_until_idle(10);
  EXPECT_EQ(g_probes, (Probes{1, 12, 34, 2, 99}));
  EXPECT_FALSE(host::cursor_fake().clipped);
}

TEST_F(BuiltinTest, AreaPollEntersOneCallbackWithTheAreasValues) {
  // Area 7 at (10, 20) size 30 x 40 under origin (100, 0); the script polls twice: the first
  // poll enters it, the second clicks it.
  std::string src =
      ".entry main\nmain:\n"
      "push.i 0\npush.i 100\nbcall.d bi_area_origin 2\n"
      "push.i " +
      fn_key("clicked") + "\npush.i 0\npush.i " + fn_key("entered") +
      "\npush.i 40\npush.i 30\npush.i 20\npush.i 10\npush.i 7\nbcall.d bi_area_add 8\n"
      "bcall.d bi_area_poll 0\nbcall.d next_cycle 0\nbcall.d bi_area_poll 0\npush.i 99\nbcall.d probe 1\n"
      "bcall.d bi_area_clear 0\nhold:\nbcall.d next_cycle 0\njmp hold\n"
      ".function entered\npush.i 1\nbcall.d probe 1\npush _a:-2\nbcall.d probe 1\npush.i 0\nret\n"
      ".function clicked\npush.i 2\nbcall.d probe 1\npush _a:-2\nbcall.d probe 1\npush _b:-3\nbcall.d probe 1\n"
      "push _e:-6\nbcall.d probe 1\npush.i 0\nret\n";
  mouse(WM_MOUSEMOVE, 115, 30);
  input_snapshot();
  vm_thread* t = start(src);
  cycle();
  EXPECT_EQ(g_probes, (Probes{1, 7}));
  ASSERT_NE(t->click_areas, nullptr);
  t->pending_decide = 8;
  cycle();
  EXPECT_EQ(g_probes, (Probes{1, 7, 2, 7, 10, 40, 99}));
  EXPECT_EQ(t->click_origin_x, 0);  // cleared by bi_area_clear
}

TEST_F(BuiltinTest, AreaHandlersLiveInTheFrameAndAreasInTheThread) {
  std::string src =
      ".entry main\nmain:\npush.i 4\npush.i 3\npush.i 2\npush.i 1\nbcall.d bi_area_handlers 4\n"
      "push.i 5\npush.i 0\npush.i 0\npush.i 0\npush.i 9\npush.i 9\npush.i 0\npush.i 0\npush.i 1\nbcall.d bi_area_add 9\n"
      "push.i 6\npush.i 5\nbcall.d bi_area_handlers 2\nhold:\nbcall.d next_cycle 0\njmp hold\n";
  vm_thread* t = start(src);
  cycle();
  const click_area_frame* words = reinterpret_cast<const click_area_frame*>(t->frames[0].click);
  EXPECT_EQ(words->on_background, 5);
  EXPECT_EQ(words->on_cancel, 6);
  EXPECT_EQ(words->on_skip, 0);
  EXPECT_EQ(words->on_keys, 0);
  auto* list = static_cast<click_area_list*>(t->click_areas);
  ASSERT_EQ(list->areas.size(), 1u);
  EXPECT_EQ(list->areas[0].key, 5);
  EXPECT_EQ(list->areas[0].w, 9);
  // A thread's reset frees its areas.
  vm_thread_reset(t);
  EXPECT_EQ(t->click_areas, nullptr);
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

TEST_F(BuiltinTest, ScriptMachineRoutesForPressesAndSkipModes) {
  app_wire_layers();
  static std::vector<int> modes;
  modes.clear();
  vm_pending_get().skip_mode_set = [](int m) { modes.push_back(m); };
  vm_pending_get().choice_skip_active = [] { return 0; };
  start(".entry main\nmain:\nbcall.d next_cycle 0\nret\n");
  cycle();
  tap(VK_RETURN);
  EXPECT_EQ(modes, std::vector<int>{0});
  EXPECT_EQ(input_state_get().press_time[KEY_DECIDE], vm_time_now());
  vm_pending_get().choice_skip_active = [] { return 1; };
  tap(VK_SHIFT);
  EXPECT_EQ(modes, std::vector<int>{0});
}

}  // namespace
}  // namespace input_test

namespace input_test {
namespace {

// A call that passes fewer arguments than a builtin reads must not pick up the caller's own
// values lying below them on the stack: the missing ones read as 0.
TEST_F(BuiltinTest, ShortCallsReadMissingArgumentsAsZero) {
  // mouse_pos_set with x only: y is 0, not the caller's 777.
  mouse(WM_MOUSEMOVE, 50, 60);
  input_snapshot();
  EXPECT_EQ(
      eval(
          "push.i 777\npush.i 10\nbcall.d mouse_pos_set 1\nbcall bi_mouse_get_y 0\nbcall.d probe 1"),
      Probes{0});
  EXPECT_EQ(input_mouse_x(), 10);

  // set_joy without its layout: layout 0, not the 2 below it.
  EXPECT_EQ(eval("push.i 2\nbcall set_joy 0\nbcall.d probe 1"), Probes{0});
  EXPECT_EQ(joystick_state_get().layout, 0);

  // cursor_show without its flag hides the cursor.
  EXPECT_EQ(eval("push.i 1\nbcall cursor_show 0\nbcall.d probe 1"), Probes{1});
  EXPECT_EQ(input_cursor_is_shown(), 0);

  // bi_area_origin and bi_area_add cut short: the missing origin y, size and callbacks are 0.
  std::string src =
      ".entry main\nmain:\npush.i 777\npush.i 5\nbcall.d bi_area_origin 1\n"
      "push.i 777\npush.i 777\npush.i 777\npush.i 40\npush.i 30\npush.i 20\npush.i 10\n"
      "push.i 7\nbcall.d bi_area_add 5\nhold:\nbcall.d next_cycle 0\njmp hold\n";
  vm_thread* t = start(src);
  cycle();
  EXPECT_EQ(t->click_origin_x, 5);
  EXPECT_EQ(t->click_origin_y, 0);
  auto* list = static_cast<click_area_list*>(t->click_areas);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->areas.size(), 1u);
  const click_area& a = list->areas[0];
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.h, 40);
  EXPECT_EQ(a.on_enter, 0);
  EXPECT_EQ(a.on_leave, 0);
  EXPECT_EQ(a.on_click, 0);
  EXPECT_EQ(a.key, 0);
}

}  // namespace
}  // namespace input_test

// The machine's one reset: every unit's state back to a fresh process, the clock and the text
// files included, while the installed builtin table stays.
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/hash.h"
#include "platform/random.h"
#include "vm/clock.h"
#include "vm/events.h"
#include "vm/text_file.h"
#include "vm/user_data.h"
#include "vm/vm.h"
#include "vm/vm_fixture.h"
#include "vm/vm_hooks.h"

namespace vmtest {
namespace {

uint32_t g_ms = 0;
uint32_t clock_fn() { return g_ms; }

class Reset : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    g_ms = 900000;
    host::set_clock(clock_fn);
  }
  void TearDown() override {
    VmTest::TearDown();
    host::set_clock(nullptr);
  }
  testing_support::TempDir dir;
};

int gate_open(int) { return 1; }

TEST_F(Reset, EveryUnitStartsAfreshAndTheBuiltinTableStays) {
  // Dirty every unit.
  vm_object* obj = load_image("TEST", ".entry main\nmain:\nret\n.function f\nret\n");
  vm_thread* t = start_main(obj);
  vm_thread_id_counter_set(100, true);
  vm_value v{};
  v.key = crc32_string("@kept@GLOBAL");
  v.type = VM_INT;
  v.scope = VM_GLOBAL;
  v.i = 5;
  vm_var_define(&v, nullptr);
  vm_status_set(4);
  vm_error_silent_set(2);
  vm_script_error("kept");
  vm_builtin_add_extra(
      {"extra", 0x7E57E001, VM_BUILTIN_REGULAR, "", [](const vm_call&) { return 0; }});
  vm_clock_scale_set(2.0f);
  vm_clock_freeze();
  vm_draw_request_set(1);
  vm_event_lock(1);
  vm_event_add(t->id, 1, 2, false);
  int32_t handle = textfile::open_reader(host::open_file(dir.write("a.txt", "1,2\n"), "rb"));
  ASSERT_EQ(handle, 1);
  user_data_root_set(dir.path());
  vm_hooks_get().frame_gate = gate_open;
  int32_t values[1] = {7};
  vm_callback_defer(0x1234, values, 1);

  rand_seed(1);
  vm_reset_all();

  EXPECT_EQ(vm_thread_count(), 0);
  EXPECT_EQ(vm_thread_current(), nullptr);
  EXPECT_EQ(vm_object_first(), nullptr);
  EXPECT_EQ(vm_var_find(crc32_string("@kept@GLOBAL")), nullptr);
  EXPECT_EQ(vm_status, 0);
  EXPECT_EQ(vm_error_silent_get(), -1);
  EXPECT_TRUE(vm_error_take().empty());
  EXPECT_EQ(vm_builtin_by_key(0x7E57E001), nullptr);
  EXPECT_NE(vm_builtin_by_name("strmid$"), nullptr);  // the program's table
  EXPECT_FALSE(vm_clock_frozen());
  EXPECT_EQ(vm_time_now(), static_cast<int32_t>(g_ms));
  g_ms += 100;
  vm_clock_tick();
  EXPECT_EQ(vm_time_now(), static_cast<int32_t>(g_ms));  // unscaled again
  EXPECT_EQ(vm_draw_request_get(), 0);
  EXPECT_EQ(vm_event_locked(), 0);
  EXPECT_TRUE(vm_event_handlers().empty());
  EXPECT_FALSE(textfile::is_open(handle));
  EXPECT_EQ(user_data_root_get(), "");
  EXPECT_EQ(vm_hooks_get().frame_gate, vm_hooks_defaults().frame_gate);
  // The id counter is seeded afresh from the shared generator (41 is its first draw).
  vm_thread* fresh = vm_thread_create(-1);
  EXPECT_EQ(fresh->id, 41 * 65536);
  // No callback is left over for the next poll.
  vm_thread_switch(fresh);
  vm_callbacks_enter();
  EXPECT_EQ(fresh->depth, 0);
  // Handles start again from 1; the default report sink shows its box again.
  EXPECT_EQ(textfile::open_reader(host::open_file(dir.write("b.txt", "3\n"), "rb")), 1);
  vm_reset_all();
  vm_error_set_hook(nullptr);
  host::set_box_answers({IDRETRY});
  vm_script_error("shown");
  EXPECT_EQ(testing_support::box_texts(), std::vector<std::string>{"shown"});
}

}  // namespace
}  // namespace vmtest

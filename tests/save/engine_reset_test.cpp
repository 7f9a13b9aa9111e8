#include <gtest/gtest.h>

#include "graphics/page.h"
#include "graphics/presentation.h"
#include "save/engine_reset.h"
#include "support/test_support.h"
#include "vm/events.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace {

vm_value int_value(int32_t n) {
  vm_value v{};
  v.type = VM_INT;
  v.i = n;
  return v;
}

class EngineReset : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
};

TEST_F(EngineReset, LeavesOnlyTheEmptyMainThreadAndKeepsWhatIsPermanent) {
  engine_reset();
  vm_thread_create(7);
  vm_thread_create(8);
  vm_var_table_append(vm_global_table(), int_value(1));
  vm_var_table_append(vm_eternal_table(), int_value(2));
  vm_event_add(7, 0x1234, 0x100, false);
  vm_event_protect_all();
  vm_event_add(8, 0x5678, 0x200, false);

  engine_reset();

  EXPECT_EQ(vm_thread_count(), 1);
  ASSERT_NE(vm_thread_by_id(0), nullptr);
  EXPECT_EQ(vm_thread_current(), vm_thread_by_id(0));
  EXPECT_TRUE(vm_global_table()->entries.empty());
  EXPECT_EQ(vm_eternal_table()->entries.size(), 1u);  // eternal values survive a return to title
  ASSERT_EQ(vm_event_handlers().size(), 1u);          // only the protected handler is left
  EXPECT_EQ(vm_event_handlers()[0].key, 0x1234u);
}

TEST_F(EngineReset, ShutdownReleasesEverythingIncludingProtectedHandlers) {
  engine_reset();
  vm_var_table_append(vm_eternal_table(), int_value(2));
  vm_event_add(0, 0x1234, 0x100, false);
  vm_event_protect_all();
  ExecOut();
  EXPECT_EQ(vm_thread_count(), 0);
  EXPECT_TRUE(vm_eternal_table()->entries.empty());
  EXPECT_TRUE(vm_global_table()->entries.empty());
  EXPECT_TRUE(vm_event_handlers().empty());
  EXPECT_EQ(vm_live_strings(), 0);
}

TEST_F(EngineReset, ThreadIdsNeverRepeatAcrossResets) {
  engine_reset();
  const int32_t first = vm_thread_create(-1)->id;
  engine_reset();
  // The counter goes on from where it was, with the same seed: no second seeding.
  EXPECT_EQ(vm_thread_create(-1)->id, first + 1);
  ExecOut();
  engine_reset();
  EXPECT_EQ(vm_thread_create(-1)->id, first + 2);
  // The wrapped flag stays as well: after the wrap, an id in use is passed over.
  vm_thread_id_counter_set(0xFFFFFFFDu, false);
  EXPECT_EQ(vm_thread_create(-1)->id, -3);
  engine_reset();
  vm_thread_create(1);
  EXPECT_EQ(vm_thread_create(-1)->id, 2);
}

}  // namespace

namespace {

// The scripts' shift of the image goes back to zero; the rest of the view stays.
TEST_F(EngineReset, PutsTheScreenShiftBackToZero) {
  page* front = page_new_rgb(640, 480, 1);
  screen_set_frontbuffer(front);
  screen_set_origin(12, 0);
  screen_set_shift(30, -20);
  engine_reset();
  EXPECT_EQ(screen_view_get().shift_x, 0);
  EXPECT_EQ(screen_view_get().shift_y, 0);
  EXPECT_EQ(screen_view_get().origin_x, 12);
  screen_set_frontbuffer(nullptr);
}

}  // namespace

// The handler list: registration order, the lock, protection and removal.
#include <gtest/gtest.h>

#include "support/test_support.h"
#include "vm/events.h"

namespace {

// Copies the targets out in list order, so one comparison checks both which handlers remain and
// how they are ordered.
std::vector<uint32_t> targets() {
  std::vector<uint32_t> out;
  for (const vm_event_handler& h : vm_event_handlers()) out.push_back(h.target);
  return out;
}

class EventListTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }
};

TEST_F(EventListTest, HookAppendsAndHookFirstInserts) {
  vm_event_add(0, 7, 100, false);
  vm_event_add(0, 7, 200, false);
  // The last argument puts this handler at the front although it was added last and belongs to
  // another owner: 300 comes before 100 and 200.
  vm_event_add(1, 7, 300, true);
  EXPECT_EQ(targets(), (std::vector<uint32_t>{300, 100, 200}));
}

TEST_F(EventListTest, LockProtectSweepAndClear) {
  vm_event_lock(1);
  vm_event_add(0, 1, 10, false);
  vm_event_add(2, 1, 20, false);
  vm_event_sweep();
  vm_event_remove_thread(2);
  vm_event_release(0, 1, 10);
  EXPECT_EQ(targets().size(), 2u);  // nothing is deleted while locked
  // Protection covers the handlers present now, 10 and 20. The 30 added below comes later and
  // stays unprotected.
  vm_event_protect_all();
  vm_event_lock(0);
  vm_event_add(2, 1, 30, false);
  vm_event_release(0, 1, 10);  // protected: stays
  vm_event_remove_thread(2);   // only the unprotected 30 goes
  EXPECT_EQ(targets(), (std::vector<uint32_t>{10, 20}));
  vm_event_add(3, 1, 40, false);
  vm_event_sweep();
  EXPECT_EQ(targets(), (std::vector<uint32_t>{10, 20}));
  vm_event_lock(1);
  // Both entries stay, but they lose their protection, so the sweep after unlocking can take them.
  vm_event_clear_all();  // locked: only the flags are cleared
  EXPECT_EQ(targets().size(), 2u);
  vm_event_lock(0);
  vm_event_sweep();
  EXPECT_TRUE(targets().empty());
}

// The other three entries each differ from (0, 1, 10) in one field, so a release that ignored a
// field would remove too many.
TEST_F(EventListTest, ReleaseMatchesOwnerKeyAndTarget) {
  vm_event_add(0, 1, 10, false);
  vm_event_add(0, 2, 10, false);
  vm_event_add(1, 1, 10, false);
  vm_event_add(0, 1, 11, false);
  vm_event_release(0, 1, 10);
  EXPECT_EQ(vm_event_handlers().size(), 3u);
  EXPECT_EQ(vm_event_handlers()[0].key, 2u);
}

}  // namespace

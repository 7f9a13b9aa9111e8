// Threads: ids, the thread list, resets, orphans, the stack helpers and the end of threads.
#include "vm/thread_testing.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

using Threads = VmTest;

// The counter is taken as a signed number, so 0xFFFFFFFD is -3, the last id before the wrap to 1.
// Passing -1 to vm_thread_create asks for a drawn id; other tests here pass the id they want.
TEST_F(Threads, IdsWrapAfterMinusThreeAndSkipIdsInUse) {
  vm_thread_id_counter_set(0xFFFFFFFDu, false);
  EXPECT_EQ(vm_thread_create(-1)->id, -3);
  EXPECT_EQ(vm_thread_create(-1)->id, 1);  // -2, -1 and 0 are never drawn
  EXPECT_EQ(vm_thread_create(-1)->id, 2);
  vm_thread_id_counter_set(1, true);
  EXPECT_EQ(vm_thread_create(-1)->id, 3);  // 1 and 2 are still in use
  EXPECT_EQ(vm_thread_count(), 4);
  EXPECT_EQ(vm_thread_first()->id, 3);  // newest first
}

// The seed isn't fixed here, so only the form is checked: 1 or a multiple of 65536. A draw of 41
// would give 2686976. Later ids count up by one.
TEST_F(Threads, FirstIdIsDrawnFromTheSeed) {
  int32_t id = vm_thread_create(-1)->id;
  EXPECT_GT(id, 0);
  EXPECT_TRUE(id == 1 || id % 65536 == 0);
  EXPECT_EQ(vm_thread_create(-1)->id, id + 1);
}

// The snapshot lists the newest thread first, so entry 0 is b and entry 1 is a. An entry must be
// resolved before use: its pointer stays in the snapshot after the thread is destroyed, and
// resolving then gives null.
TEST_F(Threads, SnapshotTellsALaterThreadAtTheSameAddressApart) {
  vm_thread* a = vm_thread_create(5);
  vm_thread* b = vm_thread_create(6);
  auto snap = vm_thread_snapshot();
  ASSERT_EQ(snap.size(), 2u);
  EXPECT_EQ(snap[0].thread, b);
  vm_thread_destroy(a);
  EXPECT_EQ(vm_thread_resolve(snap[1]), nullptr);
  EXPECT_EQ(vm_thread_resolve(snap[0]), b);
  EXPECT_EQ(vm_thread_by_id(6), b);
  EXPECT_EQ(vm_thread_by_id(5), nullptr);
}

TEST_F(Threads, ResetKeepsTheVariablesAndReleasesTheStack) {
  vm_thread* t = vm_thread_create(0);
  vm_thread_switch(t);
  vm_value v{};
  v.key = 77;
  v.type = VM_STRING;
  v.scope = VM_THREAD;
  v.s = vm_string_new("kept");
  vm_var_define(&v, nullptr);
  vm_push_string("dropped");
  vm_push_int(3);
  t->restart = 1234;
  t->pending_decide = 9;
  vm_thread_reset(t);
  // Only the variable's "kept" is left; the string on the stack was released. The frame starts
  // again at slot 1, not 0.
  EXPECT_EQ(vm_live_strings(), 1);
  ASSERT_NE(vm_var_lookup(77, VM_THREAD, nullptr), nullptr);
  EXPECT_EQ(vm_frame_current()->sp, 1);
  EXPECT_EQ(vm_frame_current()->base, 1);
  EXPECT_EQ(t->restart, 1234u);
  EXPECT_EQ(t->pending_decide, 9u);
}

// A parent whose end is merely requested already makes its child an orphan. The child's link is
// cleared with the request, so it can't outlive the parent.
TEST_F(Threads, OrphanIsAskedToEndEvenWhileWaiting) {
  vm_thread* parent = vm_thread_create(1);
  vm_thread* child = vm_thread_create(2);
  child->parent = parent;
  child->frames[0].wait_deadline = -1;
  EXPECT_EQ(vm_thread_end_orphans(), 0);
  parent->state = VM_THREAD_END_REQUESTED;
  EXPECT_EQ(vm_thread_end_orphans(), 1);
  EXPECT_EQ(child->state, VM_THREAD_END_REQUESTED);
  EXPECT_EQ(child->parent, nullptr);
}

// The strings fill slots 1 to 3. With a last argument of 0 the top one moves down to slot 1 and
// the others are released; with 1 it is released too.
TEST_F(Threads, StackDiscardKeepsOrDropsTheTop) {
  vm_thread_switch(vm_thread_create(0));
  vm_push_string("a");
  vm_push_string("b");
  vm_push_string("c");
  vm_stack_discard(1, 4, 0);
  EXPECT_EQ(vm_frame_current()->sp, 2);
  EXPECT_EQ(vm_string_view(vm_top()->s), "c");
  EXPECT_EQ(vm_live_strings(), 1);
  vm_stack_discard(1, 2, 1);
  EXPECT_EQ(vm_frame_current()->sp, 1);
  EXPECT_EQ(vm_live_strings(), 0);
}

TEST_F(Threads, StackGrowsAheadOfItsTop) {
  // t is the new thread only if the switch returns null; otherwise it would be null and the size
  // check below would dereference it.
  vm_thread* t = vm_thread_switch(vm_thread_create(0)) ? nullptr : vm_thread_current();
  for (int i = 0; i < 3000; ++i) vm_push_int(i);
  // 3000 values plus the 8 slots of headroom kept above the top.
  EXPECT_GE(t->stack.size(), 3008u);
  EXPECT_EQ(vm_top()->i, 2999);
  // Arguments count down from the top, starting at 1: 2999, 2998, 2997.
  EXPECT_EQ(vm_arg(3)->i, 2997);
}

TEST_F(Threads, MainThreadEndingEndsTheOthers) {
  vm_object* obj = load_image(
      "TEST",
      ".entry main\nmain:\nret\n.function loop\nl:\nbcall.d retry3 0\njmp l\n"
      ".function other\non.exit bye\nbcall.d retry3 0\nret\nbye:\npush.i 1\nbcall.d probe 1\nret\n");
  vm_thread* other = vm_thread_create(50);
  other->frames[0].ip = vm_object_position(obj, obj->functions[1].offset);
  vm_thread* looper = vm_thread_create(51);
  looper->frames[0].ip = vm_object_position(obj, obj->functions[0].offset);
  start_main(obj);
  int cycles = vm_run_until_idle(20);
  EXPECT_EQ(vm_thread_count(), 0);
  // Staying under the limit shows that the looping thread was ended and the run didn't just use up
  // its cycles.
  EXPECT_LT(cycles, 20);
  // The thread with an exit target ran it on the way out.
  EXPECT_EQ(probes(), std::vector<std::string>{"1"});
  EXPECT_EQ(vm_run_cycle(), 5);
}

TEST_F(Threads, RestartAddressRunsOnceAfterTheEnd) {
  vm_object* obj = load_image(
      "TEST",
      ".entry main\nmain:\npush.i 1\nbcall.d probe 1\nret\nagain:\npush.i 2\nbcall.d probe 1\nret\n");
  vm_thread* t = start_main(obj);
  // Offset 16 is the label again: 6 bytes for push.i, and 10 for the bcall.d and ret after it.
  t->restart = vm_object_position(obj, 16);
  vm_run_until_idle(10);
  EXPECT_EQ(probes(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(vm_thread_count(), 0);
}

// A thread waiting with deadline -1 allows a sleep of 1, but a deadline already passed makes it
// runnable and the result 0 again.
TEST_F(Threads, SleepTimeIsZeroWhileAnyThreadIsRunnable) {
  vm_thread* t = vm_thread_create(0);
  EXPECT_EQ(vm_sleep_time(), 0);
  t->frames[0].wait_deadline = -1;
  EXPECT_EQ(vm_sleep_time(), 1);
  t->frames[0].wait_deadline = vm_time_live() - 5;
  EXPECT_EQ(vm_sleep_time(), 0);
}

}  // namespace
}  // namespace vmtest

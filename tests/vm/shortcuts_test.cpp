// The shapes the dispatch loop runs itself (variables found through their slot words, elements
// within their dimensions, fused steps, shared string literals) against the tables, arrays,
// threads and stack growth they depend on.
#include <string>

#include "platform/hash.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

class Shortcuts : public VmTest {};

vm_value int_value(const char* name, int32_t v) {
  vm_value x{};
  x.key = crc32_string(name);
  x.type = VM_INT;
  x.scope = VM_GLOBAL;
  x.i = v;
  return x;
}

// A site's slot word names an entry of the global table; once the table is emptied and refilled
// the word names another variable, and the site must find (or create) its own again.
TEST_F(Shortcuts, SlotWordsFollowTheTableNotTheFirstLookup) {
  vm_object* obj = load_image("TEST",
                              ".entry m\nm:\npush @y\nbcall.d probe 1\npush.i 5\nset.i.p @y\n"
                              "push @y\npush.i 1\nadd.i\nbcall.d probe 1\nret\n");
  start_main(obj);
  vm_run_until_idle(5);
  EXPECT_EQ(probes(), (std::vector<std::string>{"0", "6"}));

  // The variables are released and another one takes the first entry.
  vm_var_tables_reset();
  vm_value z = int_value("@z@GLOBAL", 99);
  vm_var_define(&z, nullptr);
  probes().clear();
  start_main(obj);
  vm_run_until_idle(5);
  EXPECT_EQ(probes(), (std::vector<std::string>{"0", "6"}));
  EXPECT_EQ(vm_var_find(crc32_string("@z@GLOBAL"))->i, 99);
  EXPECT_EQ(vm_var_find(crc32_string("@y@GLOBAL"))->i, 5);
  EXPECT_TRUE(errors().empty());
}

// Thread variables are searched in the running thread's own table at every read; one site run
// by two threads sees each thread's own, and a global of the same identifier stays apart.
TEST_F(Shortcuts, OneSiteReadsEachThreadsOwnVariable) {
  vm_object* obj = load_image("TEST",
                              ".entry m\nm:\nargcheck i\npush _v:-2\nset.i.p %x\nbcall.d retry3 0\n"
                              "push %x\nbcall.d probe 1\npush @x\nbcall.d probe 1\nret\n");
  vm_value g = int_value("@x@GLOBAL", 7);
  vm_var_define(&g, nullptr);
  for (int32_t v : {1, 2}) {
    vm_thread* t = vm_thread_create(v == 1 ? 0 : -1);
    vm_thread_switch(t);
    vm_push_int(v);
    vm_push_int(1);
    t->frames[0].base = t->frames[0].sp;
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  }
  vm_run_until_idle(20);
  // The newer thread runs first in each cycle.
  EXPECT_EQ(probes(), (std::vector<std::string>{"2", "7", "1", "7"}));
}

// Element reads and writes take the array the variable holds at that moment: an array replaced
// by a larger one is addressed with its own dimensions, subscripts wrapping as before.
TEST_F(Shortcuts, ElementSitesFollowAReplacedArray) {
  EXPECT_EQ(eval(R"(
  push.i 3
  push.i 1
  push.i 1
  push.i 0
  bcall test_array 4
  set.ai.p @a#
  push.i 9
  push.i 2
  eset.i.p @a# 1
  call read 0
  pop
  push.i 6
  push.i 1
  push.i 1
  push.i 0
  bcall test_array 4
  set.ai.p @a#
  push.i 4
  push.i 5
  eset.i.p @a# 1
  call read 0
  pop
  ret
.function read
  push.i 5
  push.e @a# 1
  bcall.d probe 1
  push.i 2
  push.e @a# 1
  bcall.d probe 1
  push.i 0
)"),
            "9 9 4 0");
}

// Steps run together grow the stack exactly when the single steps would: a push that brings the
// top to 8 below the end grows it by 256 slots, whether or not it is fused with what follows.
TEST_F(Shortcuts, FusedStepsGrowTheStackAsSingleSteps) {
  struct Row {
    int locals;        // frame 0 starts at slot 1, so the top starts at locals + 1
    const char* body;  // leaves one value, which is popped
    size_t size;
    int32_t x;    // the first local afterwards
    int32_t top;  // the frame's sp afterwards
  };
  const Row rows[] = {
      {1012, "push _x:0\npush.i 1\nadd.i", 1024, 0, 1013},  // the top reaches 1015 at most
      {1013, "push _x:0\npush.i 1\nadd.i", 1280, 0, 1014},  // push.i brings it to 1016
      // The left operand is the last local, and the pop takes it.
      {1014, "push.i 1\nadd.i", 1280, 0, 1014},
      {1013, "push.i 1\nadd.i", 1024, 0, 1013},
      {1014, "push _x:0++\npop\npush.i 0", 1280, 1, 1015},  // the stepped read brings it to 1016
      {1013, "push _x:0++\npop\npush.i 0", 1024, 1, 1014},
  };
  for (const Row& r : rows) {
    std::string types = "i";
    for (int k = 1; k < r.locals; ++k) types += ", i";
    vm_object* obj = load_image(
        "TEST", ".entry m\nm:\nalloca " + types + "\n" + r.body + "\npop\nbcall.d retry3 0\nret\n");
    vm_thread* t = start_main(obj);
    vm_run_cycle();  // waits in retry3 with the stack as the body left it
    EXPECT_EQ(t->stack.size(), r.size) << r.locals << ": " << r.body;
    EXPECT_EQ(t->stack[1].i, r.x) << r.locals << ": " << r.body;
    EXPECT_EQ(t->frames[0].sp, r.top) << r.locals << ": " << r.body;
    reset_between();
  }
}

// A literal is made once and shared; building a text from it never changes it, and a variable
// a text was built from keeps its own.
TEST_F(Shortcuts, TextsBuiltFromLiteralsLeaveThemAsTheyWere) {
  EXPECT_EQ(eval(R"(
  alloca i
loop:
  push _n:0
  push.i 3
  lt.i
  jf done
  push.s "ab"
  push.s "c"
  add.s
  push.s "d"
  add.s
  bcall.d probe 1
  push _n:0++
  pop
  jmp loop
done:
  push.s "x"
  set.s.p @s$
  push @s$
  push.s "y"
  add.s
  push.s "z"
  add.s
  bcall.d probe 1
  push @s$
  bcall.d probe 1
)"),
            "'abcd' 'abcd' 'abcd' 'xyz' 'x'");
}

}  // namespace
}  // namespace vmtest

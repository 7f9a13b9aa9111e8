// Object files: names, plain and scrambled objects, reloads, damaged files, and the builtins
// that call into objects, restart the thread and start threads.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/msgbox.h"
#include "fixtures/arc_build.h"
#include "host/headless/msgbox_testing.h"
#include "platform/hash.h"
#include "platform/sources.h"
#include "platform/window.h"
#include "vm/object.h"
#include "vm/vm_fixture.h"
#include "vm/vm_hooks.h"

namespace vmtest {
namespace {

// The damaged-object box is the headless host's: answered Cancel unless a test says otherwise.
class Objects : public VmTest {
 public:
  // The base folder points at this test's own directory, so object names resolve to the files a
  // test writes there. Cancel is the scripted answer, which turns a refused load into an exit
  // instead of another attempt.
  void SetUp() override {
    VmTest::SetUp();
    src_base_folder_set(dir.path().c_str());
    host::set_box_answers({IDCANCEL});
  }
  void write(const std::string& file, const std::vector<uint8_t>& bytes) {
    dir.write(file, std::string(bytes.begin(), bytes.end()));
  }
  // Assembles the source first, so tests can state an object as text; tests that need damaged
  // bytes go through write directly.
  void write_asm(const std::string& file, const std::string& source) { write(file, assemble(source)); }
  // Loads, expecting the damaged-object box and the exit it leads to.
  int load_expecting_exit(const char* name) {
    // The headless host throws ProcessExit where the engine would end the process, so the exit
    // code can be returned here. A load that succeeds gives 0, which is why the callers compare
    // with -1.
    try {
      vm_object_load(name);
    } catch (const testing_support::ProcessExit& e) {
      return e.code;
    }
    return 0;
  }
  // Moves the file's time ahead from its present value. Call it after the write: a rewrite sets
  // the time anew, and two writes close together might otherwise carry the same time and not count
  // as a change.
  void set_time(const std::string& file, int seconds_ahead) {
    auto p = std::filesystem::path(dir.path()) / file;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(seconds_ahead));
  }

  // The boxes shown since the last call.
  std::vector<std::string> boxes() { return testing_support::box_texts(); }

  testing_support::TempDir dir;
};

// Shared by the name test and the scramble test. It has a mark count, an entry and one function,
// so the header fields and the function table all hold something to check.
const char* const kScene = ".entry main\n.marks 3\nmain:\nline 1\npush.s \"scene\"\nbcall.d probe 1\nret\n"
                           ".function helper@LIB\npush.i 7\nret\n";

TEST_F(Objects, ThreeSpellingsOfOneNameGiveOneObject) {
  write_asm("SCENE01.TSO", kScene);
  // The four spellings differ in case, extension and folder part, with slash, backslash and colon
  // all used as separators. Each is reduced to SCENE01.TSO before the lookup, so the later loads
  // return the first record.
  vm_object* a = vm_object_load("scene01");
  vm_object* b = vm_object_load("SCENE01.tso");
  vm_object* c = vm_object_load("data\\scene01.tss");
  vm_object* d = vm_object_load("x/y:Scene01");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(a, d);
  EXPECT_STREQ(a->name, "SCENE01.TSO");
  EXPECT_EQ(a->name_key, crc32_string("SCENE01.TSO"));
  EXPECT_EQ(a->mark_count, 3);
  EXPECT_EQ(a->function_count, 1);
  // Function keys hash the name with a leading $, and the @LIB part belongs to it. A function
  // written without an @ part gets @GLOBAL, as the exec_func and thread_begin tests rely on.
  EXPECT_EQ(a->functions[0].key, crc32_string("$helper@LIB"));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Objects, ScrambledObjectRunsLikeItsPlainTwin) {
  std::vector<uint8_t> plain = assemble(kScene), scrambled = assemble(std::string(".scramble\n") + kScene);
  ASSERT_EQ(plain.size(), scrambled.size());
  // The text has 15 characters, so comparing 16 bytes takes in its terminating zero as well.
  EXPECT_EQ(std::memcmp(scrambled.data(), "TesselObjX1.000", 16), 0);
  // Without this check the test would also pass if the .scramble line had no effect and both files
  // were plain.
  EXPECT_NE(plain, scrambled);
  write("PLAIN.TSO", plain);
  write("TWIN.TSO", scrambled);
  vm_object* p = vm_object_load("plain");
  vm_object* s = vm_object_load("twin");
  ASSERT_EQ(p->code_size, s->code_size);
  // The files differ but the loaded code is byte for byte the same, so the scrambling is undone
  // during the load and the interpreter needs no second path.
  EXPECT_EQ(std::memcmp(p->code->bytes.get(), s->code->bytes.get(), p->code_size), 0);
  start_main(s);
  vm_run_until_idle(5);
  EXPECT_EQ(probes(), std::vector<std::string>{"'scene'"});
}

TEST_F(Objects, ChangedFileIsReloadedAnArchiveMemberIsNot) {
  write_asm("LOOSE.TSO", ".entry m\nm:\npush.i 1\nret\n");
  std::vector<uint8_t> arc;
  std::string err;
  // The member is stored in lower case and still found by the normalized name.
  ASSERT_TRUE(arc_build_bytes({{"packed.tso", assemble(".entry m\nm:\npush.i 1\nret\n")}}, 3, arc_damage::none, &arc, &err)) << err;
  write("data.arc", arc);
  ASSERT_EQ(src_register("data", 0), 2);

  vm_object* loose = vm_object_load("loose");
  vm_object* packed = vm_object_load("packed");
  // A loose file records its time, which later loads compare. An archive member has the time 0,
  // and its second load below keeps the same code block.
  EXPECT_NE(loose->file_time, 0u);
  EXPECT_EQ(packed->file_time, 0u);
  // Both values are saved before the reload because the record is reused: afterwards loose->code
  // refers to the new block.
  uint32_t old_base = loose->code->base;
  vm_code_block* old_block = loose->code;

  write_asm("LOOSE.TSO", ".entry m\nm:\npush.i 2\npush.i 3\nret\n");
  set_time("LOOSE.TSO", 10);
  vm_object* again = vm_object_load("LOOSE");
  EXPECT_EQ(again, loose);  // reloaded into the same record
  // Two push.i of 6 bytes each (a 2-byte opcode and a 4-byte operand) and a 2-byte ret make 14;
  // the first version had 8.
  EXPECT_EQ(again->code_size, 14u);
  EXPECT_NE(again->code->base, old_base);
  // The old code stays readable for frames that still run in it.
  EXPECT_TRUE(old_block->retired);
  EXPECT_EQ(vm_code_block_at(old_base), old_block);
  // An address in the retired block still leads to its object, so a frame left in old code can be
  // traced to its record.
  EXPECT_EQ(vm_object_by_code(old_base), loose);

  vm_code_block* packed_block = packed->code;
  EXPECT_EQ(vm_object_load("packed"), packed);
  EXPECT_EQ(packed->code, packed_block);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Objects, ThreadInTheOldCodeFinishesThereAfterAReload) {
  write_asm("HOT.TSO", ".entry m\nm:\nbcall.d retry3 0\npush.s \"old\"\nbcall.d probe 1\ncall f 0\nbcall.d probe 1\nret\n"
                       ".function f\npush.i 1\nret\n");
  vm_object* hot = vm_object_load("hot");
  start_main(hot);
  // One cycle only: running until idle here would let the thread finish before the file changes,
  // and the reload would have no waiting frame to deal with.
  vm_run_cycle();  // waiting in the old code
  write_asm("HOT.TSO", ".entry m\nm:\npush.s \"new\"\nbcall.d probe 1\nret\n.function f\npush.i 2\nret\n");
  set_time("HOT.TSO", 20);
  // The call to f has not run yet at this point, so it is first resolved after the reload and
  // returns 2, while the text pushed by the waiting frame is still 'old'.
  ASSERT_EQ(vm_object_load("hot"), hot);
  vm_run_until_idle(10);
  // The old frame finishes its own code; its call resolves into the new code.
  EXPECT_EQ(probes(), (std::vector<std::string>{"'old'", "2"}));
}

// A call site of another object keeps the position it resolved; once the callee's object is
// reloaded that position lies in retired code, and the site resolves again into the new code.
TEST_F(Objects, CallSiteOfAnotherObjectFollowsTheReload) {
  write_asm("LIB.TSO", ".function twice@LIB\nargcheck i\npush _a:-2\npush.i 2\nmul.i\nret\n");
  vm_object_load("lib");
  vm_object* main =
      load_image("MAIN", ".entry m\nm:\npush.i 5\ncall twice@LIB 1\nbcall.d probe 1\nret\n");
  start_main(main);
  vm_run_until_idle(5);
  write_asm("LIB.TSO", ".function twice@LIB\nargcheck i\npush _a:-2\npush.i 3\nmul.i\nret\n");
  set_time("LIB.TSO", 30);
  vm_object_load("lib");
  // The same main object is started again, so its call site already holds the position found in
  // the first run. With 5 as the argument, the old function gives 5 * 2 = 10 and the new one 5 * 3
  // = 15.
  start_main(main);
  vm_run_until_idle(5);
  EXPECT_EQ(probes(), (std::vector<std::string>{"10", "15"}));
}

TEST_F(Objects, HooksSeeTheNameBeforeTheLoadAndTheObjectAfterIt) {
  // Static so that the lambdas below can reach it without a capture; it outlives the test body,
  // hence the clear before use.
  static std::vector<std::string> seen;
  seen.clear();
  vm_hooks_get().load_object_check = [](const char* n) { seen.push_back(std::string("check ") + n); };
  vm_hooks_get().readmark_link = [](vm_object* o) { seen.push_back(std::string("link ") + o->name); };
  write_asm("LIB.TSO", ".entry e\ne:\npush.i 1\nret\n");
  run(".entry main\nmain:\npush.s \"lib\"\nbcall.d call 1\npush.s \"lib\"\nbcall.d call 1\nret\n");
  // The recompile check runs at every call; a loaded, unchanged object is not linked again.
  EXPECT_EQ(seen, (std::vector<std::string>{"check lib", "link LIB.TSO", "check lib"}));
}

TEST_F(Objects, MissingObjectRegistersTheScenarioSourcesAgain) {
  const std::vector<std::string> order = {"scenario",  "scenario9", "scenario8", "scenario7", "scenario6",
                                          "scenario5", "scenario4", "scenario3", "scenario2", "scenario1"};
  // Folders that appear after start-up, each with a file naming it.
  for (const std::string& name : order) dir.write(name + "/WHO.TXT", name);
  // The folders exist but none is registered yet, so the ten sources counted after the failed load
  // come from that load alone.
  ASSERT_EQ(src_count(), 0);
  EXPECT_EQ(load_expecting_exit("gone"), -1);
  ASSERT_EQ(src_count(), 10);
  // Registered in this order, without the stream flag: the first source still listed answers.
  std::vector<std::string> registered;
  // Each turn opens the same file name, reads which folder answered and releases that source, so
  // the next one in the list answers the following turn. The stream flag has to be read before the
  // release; a set flag adds "!" and makes the comparison fail.
  for (size_t i = 0; i < order.size(); ++i) {
    FILE* f = Ffopen("WHO.TXT", "rb");
    char who[32] = {};
    ASSERT_GT(std::fread(who, 1, sizeof who - 1, f), 0u);
    std::fclose(f);
    registered.push_back(who + std::string(src_find(who)->stream ? "!" : ""));
    src_release(who);
  }
  EXPECT_EQ(registered, order);
}

TEST_F(Objects, DamagedObjectsGetTheBoxAndNothingIsReadOutOfBounds) {
  // Layout with one function: 16 bytes of magic, entry at 16, mark count at 20, function count at
  // 24, the function's key at 28 and offset at 32, code size at 36, code from 40. The offsets in
  // the rows below refer to it.
  std::vector<uint8_t> good = assemble(".entry m\nm:\npush.i 1\nret\n.function f\nret\n");
  // Works on a copy, so each row carries just its own damage and the rest of the object stays
  // valid.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"bad magic", [&] { auto b = good; b[15] = '!'; return b; }()},
      {"huge function count", with(24, 0xFFFFFFFFu)},
      {"table beyond the file", with(24, 1000)},
      {"code size beyond the file", with(36, 0x7FFFFFFF)},
      {"code cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"entry outside the code", with(16, 5000)},
      {"function outside the code", with(32, 5000)},
      {"negative mark count", with(20, 0x80000000u)},
  };
  // Every row reuses one file name. Taking the boxes each time keeps the counts separate, and the
  // empty object list shows that a refused load leaves no half-filled record for the next row to
  // find.
  for (auto& r : rows) {
    write("BROKEN.TSO", r.bytes);
    EXPECT_EQ(load_expecting_exit("broken"), -1) << r.what;
    std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1u) << r.what;
    EXPECT_EQ(shown[0], "TesselObj : ファイル [broken] の読み込みで失敗しました") << r.what;
    EXPECT_EQ(vm_object_first(), nullptr) << r.what;
  }
  EXPECT_EQ(load_expecting_exit("missing"), -1);
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Objects, RetryLoadsAgain) {
  write("LATE.TSO", {1, 2, 3});
  // The hook lambda has no capture, so it reaches the fixture through this static pointer, which
  // must be set before the hook can run.
  static Objects* self;
  self = this;
  host::set_box_answers({IDRETRY});
  // The object is repaired while the box is up (the before-modal hook runs as it opens).
  win_modal_hook_set([] { self->write_asm("LATE.TSO", ".entry m\nm:\nret\n"); });
  // The first attempt meets three bytes that are no object and opens the box; the hook rewrites
  // the file, and Retry then loads the good one. A single box shows that the second attempt was
  // accepted.
  vm_object* o = vm_object_load("late");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(o->entry, 0);
}

TEST_F(Objects, NameLongerThan127IsReported) {
  std::string name(130, 'a');
  // The name is 130 characters, 3 over the limit. It is reported as an engine error in addition to
  // the exit, so both are checked.
  EXPECT_EQ(load_expecting_exit(name.c_str()), -1);
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_NE(e[0].find("文字以内にしてください。"), std::string::npos);
}

TEST_F(Objects, CallRunsTheEntryWithTheRemainingArguments) {
  // Slot -2 is the argument pushed last and -3 the one before it. The caller pushes "b", 1 and the
  // object name; the name is consumed by the builtin, leaving 1 in _a and "b" in _b$.
  write_asm("LIB.TSO", ".entry e\ne:\nargcheck i, s\npush _a:-2\nbcall.d probe 1\npush _b$:-3\nbcall.d probe 1\n"
                       "push.i 5\nret\n.function twice@LIB\nargcheck i\npush _x:-2\npush.i 2\nmul.i\nret\n");
  // The height probes give 1 both after call and after load_library, so neither leaves extra
  // values on the stack. call_sub takes the function's key (21 * 2 = 42), call_sub_str its name (4
  // * 2 = 8), and load_library runs the entry too, hence the second 1 'b'.
  EXPECT_EQ(run(".entry main\nmain:\npush.s \"b\"\npush.i 1\npush.s \"lib\"\nbcall call 3\nbcall.d probe 1\n"
                "bcall height 0\nbcall.d probe 1\n"
                "push.i 21\npush.i " + std::to_string(crc32_string("$twice@LIB")) + "\npush.s \"lib\"\n"
                "bcall call_sub 3\nbcall.d probe 1\n"
                "push.i 4\npush.s \"$twice@LIB\"\npush.s \"lib\"\nbcall call_sub_str 3\nbcall.d probe 1\n"
                "push.s \"b\"\npush.i 1\npush.s \"lib\"\nbcall.d load_library 3\nbcall height 0\nbcall.d probe 1\nret\n"),
            "1 'b' 5 1 42 8 1 'b' 1");
  EXPECT_TRUE(errors().empty());
}

TEST_F(Objects, CallSubStrNeedsTheFullName) {
  write_asm("LIB.TSO", ".function twice@LIB\npush.i 2\nret\n");
  // The bare name is looked up as given: no $ or @LIB is added, so it doesn't match although the
  // function exists.
  run(".entry main\nmain:\npush.s \"twice\"\npush.s \"lib\"\nbcall call_sub_str 2\nbcall.d probe 1\nret\n");
  auto e = errors();
  ASSERT_FALSE(e.empty());
  EXPECT_NE(e[0].find("がメモリ上に発見できませんでした。"), std::string::npos);
}

TEST_F(Objects, ExecRestartsTheThreadWithTheRemainingArguments) {
  // Slot -1 holds the argument count. Of the three values given to exec the name is used up, so
  // the entry sees 2, then 20 and 30.
  write_asm("NEXT.TSO", ".entry e\ne:\nargcheck i, i\npush _n:-1\nbcall.d probe 1\npush _a:-2\nbcall.d probe 1\n"
                        "push _b:-3\nbcall.d probe 1\nret\n");
  // exec is called from inside a function to show that the nested frame is dropped too; if it
  // returned, 99 would appear in the output.
  EXPECT_EQ(run(".entry main\nmain:\ncall deep 0\nret\n.function deep\npush.i 30\npush.i 20\npush.s \"next\"\n"
                "bcall exec 3\npush.i 99\nbcall.d probe 1\nret\n"),
            "2 20 30");
  EXPECT_TRUE(errors().empty());
}

TEST_F(Objects, ExecFuncRestartsAtTheFunction) {
  // The key is on top and is consumed, so 8 becomes the function's first argument. The missing 99
  // shows that main isn't resumed.
  EXPECT_EQ(run(".entry main\nmain:\npush.i 8\npush.i " + std::to_string(crc32_string("$again@GLOBAL")) +
                "\nbcall exec_func 2\npush.i 99\nbcall.d probe 1\nret\n"
                ".function again\nargcheck i\npush _a:-2\nbcall.d probe 1\nret\n"),
            "8");
}

TEST_F(Objects, ExecOfAnObjectWithoutEntryIsReportedAndEndsTheThread) {
  write_asm("NOENTRY.TSO", ".function f\nret\n");
  run(".entry main\nmain:\npush.s \"noentry\"\nbcall exec 1\nret\n");
  auto e = errors();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "[noentry]実行関数が設定されていません。");
  EXPECT_EQ(vm_thread_count(), 0);
}

TEST_F(Objects, ThreadBeginStartsTheFunctionWithItsArguments) {
  // Fixes the next thread id, so the value thread_begin returns can be compared: main shows 100,
  // then the worker shows its arguments 5 and 'y'.
  vm_thread_id_counter_set(100, false);
  EXPECT_EQ(run(".entry main\nmain:\npush.s \"y\"\npush.i 5\npush.i " + std::to_string(crc32_string("$worker@GLOBAL")) +
                "\nbcall thread_begin 3\nbcall.d probe 1\nret\n"
                ".function worker\nargcheck i, s\npush _a:-2\nbcall.d probe 1\npush _b$:-3\nbcall.d probe 1\nret\n"),
            "100 5 'y'");
}

TEST_F(Objects, VmCallFunctionEntersFromNativeCode) {
  vm_object* obj = load_image("TEST", ".entry main\nmain:\npush.i 1\nbcall.d probe 1\nret\n"
                                      ".function cb\nargcheck i\npush _a:-2\nbcall.d probe 1\npush.i 0\nret\n");
  start_main(obj);
  // The argument is pushed before the call, and the 1 passed to vm_call_function must match the
  // number of values pushed, here the 6 that cb reads from slot -2.
  vm_push_int(6);
  vm_call_function(crc32_string("$cb@GLOBAL"), 1);
  vm_run_until_idle(5);
  // The callback runs first, then the thread continues where it was.
  EXPECT_EQ(probes(), (std::vector<std::string>{"6", "1"}));
}

}  // namespace
}  // namespace vmtest

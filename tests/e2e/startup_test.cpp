// The program as a game, run end to end on assembled games with the headless backend.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/game.h"
#include "host/system.h"

namespace e2e {
namespace {

// Every test builds its game folder in a Game, from an environment text, scripts and sometimes
// archives or loose files, then starts the program on it through run. The run call takes the
// answers for the boxes the program shows and timed input lines such as a close. Scripts report
// through debugout, so counting the logged strings tells which code was reached. kStartEnds ends
// the program by itself, while kStartWaits idles for good and needs a close or a message to end
// the run.
const char kEnv[] = "TITLEBAR e2e|game\nREG_GLOBAL E2E\nREG_LOCAL TEST\n";

// An init function that logs, and an entry that logs and then ends the program.
const char kStartEnds[] = R"(.entry main
.function init
push.s "init ran"
bcall.d debugout 1
ret
main:
push.s "start ran"
bcall.d debugout 1
bcall.d system_end 0
)";

TEST(Startup, InitRunsOnceThenTheStartEntryAndSystemEndEndsWithZero) {
  Game g;
  g.env(kEnv);
  g.script("start", kStartEnds);
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.log, "init ran"), 1) << r.log;
  EXPECT_EQ(count(r.log, "start ran"), 1) << r.log;
  // find gives npos, the largest value, for a missing text, so this order check means something
  // only together with the two counts above.
  EXPECT_LT(r.log.find("init ran"), r.log.find("start ran"));
}

TEST(Startup, ExitRestartsTheStartScript) {
  Game g;
  g.env(kEnv);
  g.script("start", R"(.entry main
.function init
push.s "init ran"
bcall.d debugout 1
ret
main:
push.s "start ran"
bcall.d debugout 1
push.i 50
bcall.d wait 1
bcall.d exit 0
)");
  // Enough time for two runs even on a loaded machine.
  GameRun r = g.run("yes", "1500 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The restart goes back to the start entry without running init again, so this stays at 1 while
  // the other count grows.
  EXPECT_EQ(count(r.log, "init ran"), 1);
  // Only a lower bound: how many passes fit in before the close depends on the machine.
  EXPECT_GE(count(r.log, "start ran"), 2) << r.log;
  // The question shows that the close ended the run and not the script's own exit call.
  EXPECT_NE(r.err.find("終了してよろしいですか？"), std::string::npos) << r.err;
}

TEST(Startup, TheNextScriptBuiltinPicksTheNextObject) {
  Game g;
  g.env(kEnv);
  g.script("start", R"(.entry main
.function init
ret
main:
push.s "start ran"
bcall.d debugout 1
push.s "second"
bcall.d script_next 1
push.s "not reached"
bcall.d debugout 1
)");
  // This object has an entry but no init function; the one in the start script is enough.
  g.script("second", R"(.entry main
main:
push.s "second ran"
bcall.d debugout 1
bcall.d system_end 0
)");
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.log, "start ran"), 1) << r.log;
  EXPECT_EQ(count(r.log, "second ran"), 1) << r.log;
  // script_next does not come back to its caller: if it did, the script would go on and log this
  // text.
  EXPECT_EQ(count(r.log, "not reached"), 0) << r.log;
}

const char kStartWaits[] = R"(.entry main
.function init
ret
main:
push.s "waiting"
bcall.d debugout 1
idle:
push.i -1
bcall.d wait 1
jmp idle
)";

TEST(Startup, TheQuitMessageEndsWithoutAQuestion) {
  Game g;
  g.env(kEnv);
  g.script("start", kStartWaits);
  GameRun r = g.run("", "300 message 0xA00B\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.log, "waiting"), 1);
  // Exit code 0 would also follow a close answered with yes, so the absence of the question is
  // what tells the two apart.
  EXPECT_EQ(r.err.find("終了してよろしいですか？"), std::string::npos) << r.err;
}

TEST(Startup, NoAtTheCloseQuestionKeepsTheGameRunning) {
  Game g;
  g.env(kEnv);
  g.script("start", kStartWaits);
  // The answers are used in order: "no" for the close at 200, "yes" for the one at 400.
  GameRun r = g.run("no,yes", "200 close\n400 close\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // A second question can appear only if the program lived on after the first.
  EXPECT_EQ(count(r.err, "終了してよろしいですか？"), 2) << r.err;
}

TEST(Startup, ACloseInTheFirstMillisecondsIsKeptAndEndsTheGame) {
  // Due before the window exists: kept for it and handled like any close.
  for (const char* input : {"0 close\n", "5 close\n"}) {
    SCOPED_TRACE(input);
    Game g;
    g.env(kEnv);
    // This script never ends by itself, so a lost close would leave the game running.
    g.script("start", kStartWaits);
    GameRun r = g.run("yes", input, 15000);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Exactly one question: the early close is neither dropped nor handled twice.
    EXPECT_EQ(count(r.err, "終了してよろしいですか？"), 1) << r.err;
  }
}

TEST(Startup, AMissingEnvironmentFileEndsWithMinusOne) {
  Game g;
  g.script("start", kStartEnds);
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_NE(r.err.find("起動に必要なファイルが不足しています。"), std::string::npos) << r.err;
}

TEST(Startup, AVersion3UpdateArchiveMeansReleaseDataAndNoDebugLog) {
  Game g;
  g.env(kEnv, "pack/tessel.env");
  g.pack("pack", "update.arc", 3);
  g.script("start", kStartEnds);
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The script calls debugout twice, so an empty log means both calls left nothing, while exit
  // code 0 shows a normal end.
  EXPECT_EQ(r.log, "");
}

TEST(Startup, ALooseFastdataFolderAfterARelease3ArchiveMeansDevelopmentData) {
  Game g;
  g.env(kEnv, "pack/tessel.env");
  g.pack("pack", "update.arc", 3);
  // This loose file is the only difference from the test before, so it alone brings the debug log
  // back.
  g.file("fastdata/readme.dat", "x");
  g.script("start", kStartEnds);
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(count(r.log, "start ran"), 1);
}

TEST(Startup, OnlyVersion1Or2ArchivesMeanReleaseData) {
  for (int version : {1, 2}) {
    // A new game for each version, so that nothing left by one run can influence the next.
    Game g;
    g.env(kEnv, "pack/tessel.env");
    g.pack("pack", "update.arc", version);
    g.script("start", kStartEnds);
    GameRun r = g.run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.log, "") << version;
  }
}

TEST(Startup, ASecondInstanceIsRefused) {
  Game g;
  g.env(kEnv);
  g.script("start", kStartWaits);
  // Written by the thread and read here only after the join.
  GameRun first{};
  // The first copy stays long enough for the second to start beside it under a loaded machine.
  std::thread t([&] { first = g.run("yes", "4000 close\n"); });
  // Wait until the first copy runs (it has written its log line).
  for (int i = 0; i < 100; ++i) {
    // At most 100 sleeps of 20 ms, about two seconds; after that the second copy is started
    // anyway.
    host::sleep_ms(20);
    std::ifstream probe(g.dir() + "/debugout.log");
    if (probe.good()) break;
  }
  // Should the first copy be gone already, the second ends too instead of waiting forever.
  GameRun second = g.run("yes", "3000 close\n");
  // The join must come before first is read, and a std::thread destroyed while still joinable
  // would terminate the test program.
  t.join();
  // A refused copy still ends with 0, so only the message gives the refusal away.
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_NE(second.err.find("既に起動中です"), std::string::npos) << second.err;
  EXPECT_EQ(first.exit_code, 0) << first.err;
}

TEST(Startup, AMissingInitFunctionIsReported) {
  Game g;
  g.env(kEnv);
  // An entry that returns at once, and no init function.
  g.script("start", ".entry main\nmain:\nret\n");
  GameRun r = g.run();
  EXPECT_NE(r.err.find("$init@GLOBAL"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Startup, SaveToMyDocumentsPutsTheUserDataUnderTheDocumentsFolder) {
  Game g;
  g.env(std::string(kEnv) + "SAVETOMYDOC 1\nINSTFOL Maker\nINSTTO Title\n");
  g.script("start", kStartEnds);
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.log, "");  // not in the game folder
  // INSTFOL and INSTTO become two folder levels below Documents: Maker, then Title.
  std::ifstream log(g.home() + "/Documents/Maker/Title/debugout.log");
  EXPECT_TRUE(log.good());
}

TEST(Startup, TheFastReadFileNamesTheUserDataRootInDevelopmentMode) {
  Game g;
  g.env(kEnv);
  g.script("start", kStartEnds);
  std::string root = g.dir() + "/devsave";
  // The root has to be picked out of this text: the semicolon line is skipped, and the blanks and
  // comment behind the path are cut off.
  g.file("fastread.inf", "; the cache folder\n" + root + "  // comment\n\nline two\n");
  GameRun r = g.run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.log, "");
  std::ifstream log(root + "/debugout.log");
  EXPECT_TRUE(log.good());
  // Nothing in the test makes this folder, so the program must have created it.
  EXPECT_TRUE(std::filesystem::is_directory(root + "/savedata"));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Startup, CancelInAScriptErrorBoxEndsWithMinusOneAfterTheCleanUp) {
  Game g;
  g.env(kEnv);
  g.script("start", R"(.entry main
.function init
ret
main:
push.s "before"
bcall.d debugout 1
push.i 0
bcall.d thread_end 1
push.s "after"
bcall.d debugout 1
bcall.d system_end 0
)");
  GameRun cancelled = g.run("cancel");
  EXPECT_EQ(cancelled.exit_code, -1) << cancelled.err;
  EXPECT_NE(cancelled.err.find("thread(0)の終了には"), std::string::npos) << cancelled.err;
  // Cancel stops the script at the failing thread_end, before the second debugout.
  EXPECT_EQ(count(cancelled.log, "after"), 0);
  // The clean-up wrote the abnormal-end flag back to 0: the next start asks nothing about it.
  GameRun retried = g.run("retry");
  EXPECT_EQ(retried.exit_code, 0) << retried.err;
  EXPECT_EQ(retried.err.find("異常終了の検出"), std::string::npos) << retried.err;
  // Retry lets the same script go on past the failing call to its regular end.
  EXPECT_EQ(count(retried.log, "after"), 1);
}

}  // namespace
}  // namespace e2e

// The save-file chooser: the argument vectors of the desktop's chooser programs, the search of
// PATH, the SDL backend's run of such a program (a stand-in script), and the root's rules over
// the headless answers (default extension, cancel against failure, main thread only).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/encoding.h"
#include "host/file_chooser.h"
#include "host/headless/chooser_testing.h"
#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/chooser_sdl.h"
#include "support/test_support.h"

namespace {

using host::ChooserResult;

class Chooser : public ::testing::Test {
 protected:
  void SetUp() override { engine_test_reset(); }
  void TearDown() override { engine_test_reset(); }

  // Only the fields set here are filled in; confirm_overwrite and buffer keep their defaults, and
  // a test that depends on another value sets it on the returned request. The tests run the same
  // texts through sjis_to_utf8 to get what a chooser program is handed.
  static host::SaveFileRequest request(const std::string& folder, const std::string& name) {
    host::SaveFileRequest r;
    r.title = "画面の保存(キャプチャ)";
    r.filter_name = "BMP Files (*.BMP)";
    r.pattern = "*.bmp";
    r.default_ext = "bmp";
    r.folder = folder;
    r.name = name;
    return r;
  }
  // The stream is a temporary, so the file is written out and closed at the end of its statement,
  // before anything tries to run it. chmod then sets exactly the given mode, which the umask of a
  // newly created file could not promise. An existing file is overwritten, so a loop can reuse one
  // path.
  static void write_program(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
  }
  testing_support::TempDir dir;
};

TEST_F(Chooser, EachToolGetsItsOwnArgumentVector) {
  // Words a shell would act on stay one argument each, as written.
  const std::string name = "$(touch x); `id` ソ.bmp";
  // The folder does not exist, yet the start path is still expected to be folder, slash and name:
  // building the vector does not depend on the disk.
  const std::string folder = "/no/such/フォルダ";
  const std::string start = host::sjis_to_utf8(folder + "/" + name);
  const std::string title = host::sjis_to_utf8("画面の保存(キャプチャ)");
  struct Case {
    host::sdl::ChooserTool tool;
    bool confirm;
    std::vector<std::string> argv;
  } cases[] = {
      {host::sdl::ChooserTool::zenity,
       true,
       {"/bin/zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=" + title,
        "--filename=" + start, "--file-filter=BMP Files (*.BMP) | *.bmp"}},
      {host::sdl::ChooserTool::zenity,
       false,
       {"/bin/zenity", "--file-selection", "--save", "--title=" + title, "--filename=" + start,
        "--file-filter=BMP Files (*.BMP) | *.bmp"}},
      {host::sdl::ChooserTool::kdialog,
       true,
       {"/bin/kdialog", "--title", title, "--getsavefilename", start, "*.bmp|BMP Files (*.BMP)"}},
  };
  for (const Case& c : cases) {
    host::SaveFileRequest r = request(folder, name);
    r.confirm_overwrite = c.confirm;
    // The first expected element doubles as the program path passed in. Whole vectors are
    // compared, so order and count matter: without confirm_overwrite the flag has to vanish, not
    // become an empty argument.
    EXPECT_EQ(host::sdl::chooser_argv(c.tool, c.argv[0], r), c.argv);
  }
  // kdialog takes the start path as a plain argument: a relative folder never reads as an option.
  const auto argv = host::sdl::chooser_argv(host::sdl::ChooserTool::kdialog, "/bin/kdialog",
                                            request("--help", "a.bmp"));
  // Stops here on a shorter vector, since the next line reads index 4: the start path after the
  // program, --title, its text and --getsavefilename.
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[4], "./--help/a.bmp");
}

TEST_F(Chooser, TheProgramIsTheFirstExecutableFileOnThePath) {
  // "folder/tool" makes a directory called tool. Directories normally carry execute bits too, so a
  // test of permission alone would take it for a program.
  for (const char* sub : {"plain", "exec", "folder/tool", "later"})
    std::filesystem::create_directories(dir.path() + "/" + sub);
  write_program(dir.path() + "/plain/tool", "", 0644);
  write_program(dir.path() + "/exec/tool", "", 0755);
  write_program(dir.path() + "/later/tool", "", 0755);
  const std::string d = dir.path();
  // The search passes two empty entries, a directory named tool and a file without execute
  // permission before it reaches exec. That entry ends in a slash, and the result must still have
  // only one; the equally good file in later must not win.
  const std::string path = "::" + d + "/folder:" + d + "/plain:" + d + "/exec/:" + d + "/later";
  EXPECT_EQ(host::sdl::find_program("tool", path), d + "/exec/tool");
  EXPECT_EQ(host::sdl::find_program("missing", path), "");
  // d/exec/tool exists and is executable, so simply joining the entry and the name would find it.
  EXPECT_EQ(host::sdl::find_program("exec/tool", d), "");  // a name, never a path
  EXPECT_EQ(host::sdl::find_program("tool", ""), "");
}

TEST_F(Chooser, TheDesktopsChooserProgramAnswersByItsExitCode) {
  // A stand-in zenity first on PATH: it records its arguments and answers as told.
  const std::string args = dir.path() + "/args";
  struct Case {
    const char* script_tail;
    ChooserResult result;
  } cases[] = {
      {"printf '/tmp/shot\\n'; exit 0", ChooserResult::chosen},
      {"exit 1", ChooserResult::cancelled},
      {"exit 5", ChooserResult::failed},
      {"exit 0", ChooserResult::failed},  // confirmed without a name
      {"kill -9 $$", ChooserResult::failed},
  };
  // The value is copied into a string before setenv, because the pointer from getenv may no longer
  // be valid once the variable changes.
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script_tail);
    write_program(dir.path() + "/zenity",
                  "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + args + "'\n" +
                      c.script_tail + "\n",
                  0755);
    std::string chosen;
    const ChooserResult r =
        host::sdl::chooser_area()->save_file(nullptr, request("/tmp", "a.bmp"), &chosen);
    EXPECT_EQ(r, c.result);
    // The program prints its answer with a newline, which must be gone from the result; every
    // outcome but chosen leaves the name empty.
    EXPECT_EQ(chosen, r == ChooserResult::chosen ? "/tmp/shot" : "");
    std::ifstream in(args);
    std::string first;
    // "$@" leaves out the program's own name, so the first recorded line is the element at index 1
    // of the vector. The script truncates the record on each run, so it belongs to this case.
    std::getline(in, first);
    EXPECT_EQ(first, "--file-selection");
  }
  // The checks in the loop are EXPECT, which carry on after a failure, so the old PATH is put back
  // for later tests either way.
  setenv("PATH", saved.c_str(), 1);
}

// The count includes the descriptor the directory iterator itself holds open. That is the same on
// each call, so only the difference between two counts means anything.
int open_fds() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(Chooser, TheProgramGetsNoneOfTheEnginesFilesAndLeavesNothingBehind) {
  // A file of the engine's opened without close-on-exec, at a number no shell uses itself.
  const int engine_file = open("/dev/null", O_RDONLY);
  ASSERT_GE(engine_file, 0);
  // dup2 never copies the close-on-exec flag, so descriptor 57 would survive into the program
  // unless the backend closes it there. The script looks in its own /proc entry and prints which
  // case it found.
  ASSERT_EQ(dup2(engine_file, 57), 57);
  close(engine_file);
  write_program(dir.path() + "/zenity",
                "#!/bin/sh\nif [ -e /proc/$$/fd/57 ]; then echo /tmp/inherited; else echo "
                "/tmp/alone; fi\n",
                0755);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (dir.path() + ":/usr/bin:/bin").c_str(), 1);
  // Taken after 57 was opened, so both counts include it.
  const int fds_before = open_fds();
  std::string chosen;
  EXPECT_EQ(host::sdl::chooser_area()->save_file(nullptr, request("/tmp", "a.bmp"), &chosen),
            ChooserResult::chosen);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(chosen, "/tmp/alone");
  EXPECT_EQ(open_fds(), fds_before);  // both ends of the pipe closed
  errno = 0;
  // With WNOHANG a child still running would give 0 and a finished one its process id; -1 with
  // ECHILD means no child is left at all. errno is cleared first so that an older value cannot
  // pass the check.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // the program was waited for: no zombie
  EXPECT_EQ(errno, ECHILD);
  close(57);
}

// Drives save_file_chooser with prepared headless answers. An extension is added only if the last
// path component has none: the dot in /x.d/shot belongs to the folder, so .bmp is added, while
// .BMP stays as typed. A path without a file name is a failure, not a cancel.
TEST_F(Chooser, TheRootAddsTheExtensionAndTellsCancelFromFailure) {
  struct Case {
    host::ChooserAnswer answer;
    ChooserResult result;
    const char* path;
  } cases[] = {
      {{ChooserResult::chosen, "/x/shot"}, ChooserResult::chosen, "/x/shot.bmp"},
      {{ChooserResult::chosen, "/x/shot.BMP"}, ChooserResult::chosen, "/x/shot.BMP"},
      {{ChooserResult::chosen, "/x.d/shot"}, ChooserResult::chosen, "/x.d/shot.bmp"},
      {{ChooserResult::chosen, "/x/"}, ChooserResult::failed, ""},
      {{ChooserResult::chosen, ""}, ChooserResult::failed, ""},
      {{ChooserResult::cancelled, ""}, ChooserResult::cancelled, ""},
      {{ChooserResult::failed, ""}, ChooserResult::failed, ""},
  };
  for (const Case& c : cases) {
    host::set_chooser_answers({c.answer});
    std::string path;
    EXPECT_EQ(host::save_file_chooser(nullptr, request("/x", "n.bmp"), &path), c.result);
    EXPECT_EQ(path, c.path);
  }
  // One log entry per call, whatever the outcome.
  EXPECT_EQ(host::take_chooser_log().size(), std::size(cases));

  // An answer must fit the caller's buffer with its terminator, the added extension included.
  struct Fit {
    const char* answer;
    ChooserResult result;
  } fits[] = {{"/x/abcde", ChooserResult::failed},
              {"/x/abcd", ChooserResult::chosen},
              {"/x/abcdefg.b", ChooserResult::failed},
              {"/x/abcdef.b", ChooserResult::chosen}};
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.answer);
    host::SaveFileRequest r = request("/x", "n.bmp");
    // Twelve bytes leave room for eleven characters. "/x/abcde" is 8 and grows to 12 with .bmp, so
    // it fails; "/x/abcd" reaches 11 and fits. The last two already have an extension and are
    // measured as they stand, at 12 and 11.
    r.buffer = 12;
    host::set_chooser_answers({{ChooserResult::chosen, f.answer}});
    std::string path;
    EXPECT_EQ(host::save_file_chooser(nullptr, r, &path), f.result);
  }
  host::take_chooser_log();

  // The chooser asked about the name as typed: a file of the name with the extension added is
  // replaced only after a Yes.
  const std::string old_file = dir.write("shot.bmp", "old");
  // The answer lacks the extension, so the question must name the completed path. A No counts as a
  // cancel and leaves the path empty. Each round expects exactly one box.
  for (int yes : {IDYES, IDNO}) {
    host::set_chooser_answers({{ChooserResult::chosen, dir.path() + "/shot"}});
    host::set_box_answers({yes});
    std::string path;
    EXPECT_EQ(host::save_file_chooser(nullptr, request(dir.path(), "n.bmp"), &path),
              yes == IDYES ? ChooserResult::chosen : ChooserResult::cancelled);
    EXPECT_EQ(path, yes == IDYES ? old_file : "");
    EXPECT_EQ(testing_support::box_texts(),
              std::vector<std::string>{old_file + " は既に存在します。\n上書きしますか?"});
  }
  host::SaveFileRequest no_question = request(dir.path(), "n.bmp");
  // Without the confirmation the existing file's path is returned at once and no box may appear.
  no_question.confirm_overwrite = false;
  host::set_chooser_answers({{ChooserResult::chosen, dir.path() + "/shot"}});
  std::string replaced;
  EXPECT_EQ(host::save_file_chooser(nullptr, no_question, &replaced), ChooserResult::chosen);
  EXPECT_EQ(replaced, old_file);
  EXPECT_TRUE(testing_support::box_texts().empty());

  // Answers in order, the last repeating; without any, a cancel.
  host::set_chooser_answers({{ChooserResult::failed, ""}, {ChooserResult::chosen, "/a.bmp"}});
  std::string path;
  EXPECT_EQ(host::save_file_chooser(nullptr, request("/x", "n"), &path), ChooserResult::failed);
  EXPECT_EQ(host::save_file_chooser(nullptr, request("/x", "n"), &path), ChooserResult::chosen);
  EXPECT_EQ(host::save_file_chooser(nullptr, request("/x", "n"), &path), ChooserResult::chosen);
  host::set_chooser_answers({});
  EXPECT_EQ(host::save_file_chooser(nullptr, request("/x", "n"), &path), ChooserResult::cancelled);

  // Another thread gets a failure and nothing is shown.
  host::take_chooser_log();
  // Starts as chosen, so the check below passes only if the call really returned failed. The
  // answer list is empty at this point and would give a cancel on the main thread, which tells the
  // refusal of the thread apart from an ordinary answer.
  ChooserResult other = ChooserResult::chosen;
  // Joined at once, so the result is written before it is read.
  std::thread([&] { other = host::save_file_chooser(nullptr, request("/x", "n"), &path); }).join();
  EXPECT_EQ(other, ChooserResult::failed);
  EXPECT_TRUE(host::take_chooser_log().empty());
}

}  // namespace

/*
 * Puts the engine into a known state around each test and gives tests scoped control of
 * process-wide things: exits, temporary folders and the file size limit. The builtin table is
 * installed once per test program, while engine_test_reset runs many times and finishes by hooking
 * exits, after the host itself has been reset.
 */
#include "support/test_support.h"
#include "host/headless/msgbox_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/builtins.h"
#include "app/reset.h"
#include "graphics/reset.h"
#include "host/headless/system_testing.h"
#include "host/reset.h"
#include "host/system.h"
#include "mahjong/reset.h"
#include "platform/reset.h"
#include "save/reset.h"
#include "text/reset.h"
#include "vm/vm.h"

namespace testing_support {

namespace {

// Every test program runs with the program's builtin table installed, as the program does at
// start-up; resets between tests leave it in place.
class BuiltinTable : public ::testing::Environment {
 public:
  void SetUp() override { app_register_builtins(); }
};

// The initializer registers the environment before main runs; GoogleTest then owns and deletes it.
[[maybe_unused]] ::testing::Environment* const kBuiltinTable =
    ::testing::AddGlobalTestEnvironment(new BuiltinTable);

}  // namespace

void catch_process_exit() {
  host::set_exit_function([](int code) { throw ProcessExit{code}; });
}

std::vector<std::string> box_texts() {
  std::vector<std::string> texts;
  // An entry without a bar is kept whole, since npos + 1 wraps to 0.
  for (const std::string& entry : host::take_box_log())
    texts.push_back(entry.substr(entry.find('|') + 1));
  return texts;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

int regular_files(const std::string& folder) {
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  return files;
}

// Only the soft limit is lowered, so the destructor can raise it again without privileges. SIGXFSZ
// is ignored before the limit takes hold, and each early return leaves ok_ false with nothing
// changed, so the destructor then has nothing to undo.
FileSizeLimit::FileSizeLimit(uint64_t bytes) {
  if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
  if (saved_.rlim_max != RLIM_INFINITY && saved_.rlim_max <= bytes) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (sigaction(SIGXFSZ, &ignore, &previous_) != 0) return;
  rlimit limited = saved_;
  limited.rlim_cur = bytes;
  ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  if (!ok_) sigaction(SIGXFSZ, &previous_, nullptr);
}

FileSizeLimit::~FileSizeLimit() {
  if (!ok_) return;
  setrlimit(RLIMIT_FSIZE, &saved_);
  sigaction(SIGXFSZ, &previous_, nullptr);
}

}  // namespace testing_support

void engine_test_reset() {
  // The host's clock first: the script machine's clock starts from it when reset.
  host::set_clock(nullptr);
  app_reset_all();
  save_reset_all();
  mahjong_reset_all();
  text_reset_all();
  graphics_reset_all();
  vm_reset_all();
  platform_reset_all();
  host::reset_all();
  // A test never ends the test program: exits throw ProcessExit.
  testing_support::catch_process_exit();
}

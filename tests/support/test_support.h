// Helpers shared by the test programs.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// Thrown in place of ending the process, so a test can see the exit code.
struct ProcessExit {
  int code;
};

// Makes host::exit_process throw ProcessExit instead of ending the test program.
void catch_process_exit();

// The texts of the boxes the headless host showed since the last call (its log without the
// captions), Shift-JIS.
std::vector<std::string> box_texts();

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (creating folders) below the temporary folder; returns its full path.
  std::string write(const std::string& relative, const std::string& bytes) const;

 private:
  std::string path_;
};

// The number of plain files directly in a folder (a write that failed must leave no temporary).
int regular_files(const std::string& folder);

// Limits the size of the files this process writes, as a full disk would, whoever runs the test;
// past the limit a write fails with EFBIG instead of raising SIGXFSZ. The destructor puts both
// back. ok() is false when the limit could not be set.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  struct sigaction previous_ {};
  bool ok_ = false;
};

}  // namespace testing_support

// The one test reset: every folder's process-wide state back to a fresh process, top layer
// first (front end, saved games, mahjong, graphics, script machine, platform, host). Every test
// fixture calls it in SetUp and TearDown; what a test needs beyond a fresh engine it sets up
// afterwards.
void engine_test_reset();

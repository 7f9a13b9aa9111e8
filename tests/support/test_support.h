// Helpers shared by the test programs.
#pragma once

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

}  // namespace testing_support

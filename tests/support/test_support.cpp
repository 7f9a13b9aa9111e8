#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/headless/system_testing.h"
#include "host/system.h"

namespace testing_support {

void catch_process_exit() {
  host::set_exit_function([](int code) { throw ProcessExit{code}; });
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p.string();
}

}  // namespace testing_support

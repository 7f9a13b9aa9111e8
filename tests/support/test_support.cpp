#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/headless/system_testing.h"
#include "app/reset.h"
#include "graphics/reset.h"
#include "host/reset.h"
#include "host/system.h"
#include "mahjong/reset.h"
#include "platform/reset.h"
#include "save/reset.h"
#include "vm/clock.h"
#include "vm/text_file.h"
#include "vm/vm.h"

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

void engine_test_reset() {
  // The host's clock first: the script machine's clock starts from it when reset.
  host::set_clock(nullptr);
  app_reset_all();
  save_reset_all();
  mahjong_reset_all();
  graphics_reset_all();
  vm_reset_all();
  // vm_reset_all does not cover the clock and the text files yet.
  vm_clock_reset();
  textfile::close_all();
  platform_reset_all();
  host::reset_all();
  // A test never ends the test program: exits throw ProcessExit.
  testing_support::catch_process_exit();
}

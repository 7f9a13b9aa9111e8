/*
 * Turns a test's sources into a game folder and plays it with the built program. Scripts and
 * archives must be in place before run, which starts the program there, waits for it and gathers
 * its exit code, output and debug log. Game folder and home are separate and outlast each run, so
 * later runs see earlier files.
 */
#include "e2e/game.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "fixtures/assembler.h"
#include "host/encoding.h"

namespace e2e {

Game::Game() = default;

// A failed assembly ends only this method, with nothing written; the calling test goes on.
void Game::script(const std::string& name, const std::string& source) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tso_assemble(source, &bytes, &error)) << error;
  std::string upper = name;
  // The cast keeps bytes above 127 from reaching toupper as negative values. "start" becomes
  // scenario/START.tso.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  file("scenario/" + upper + ".tso", std::string(bytes.begin(), bytes.end()));
}

void Game::pack(const std::string& folder, const std::string& archive, int version) {
  auto r = testing_support::run_program(
      {testing_support::built_program("arcpack"), "--version=" + std::to_string(version),
       dir() + "/" + folder, dir() + "/" + archive},
      {}, dir());
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

std::map<std::string, std::string> Game::environment(const std::string& boxes,
                                                     const std::string& input_path) const {
  std::map<std::string, std::string> env = {
      {"TESSEL_HOST", "headless"},
      {"XDG_CONFIG_HOME", home_.path() + "/config"},
      {"XDG_RUNTIME_DIR", home_.path()},
      {"HOME", home_.path()},
      {"TESSEL_BOX", boxes},
      {"TESSEL_INPUT", input_path},
  };
  return env;
}

GameRun Game::run(const std::string& boxes, const std::string& input, int timeout_ms) {
  std::string input_path;
  // Without input the path stays empty, and TESSEL_INPUT is still set, to an empty string.
  if (!input.empty()) input_path = home_.write("input.txt", input);
  auto r = testing_support::run_program({testing_support::built_program("tessel")},
                                        environment(boxes, input_path), dir(), timeout_ms);
  // Boxes are printed in UTF-8; the tests compare with Shift-JIS literals.
  GameRun out{r.exit_code, r.out, host::utf8_to_sjis(r.err), ""};
  // Read only after the program has ended; if no log can be opened, the text stays empty.
  std::ifstream log(dir() + "/debugout.log", std::ios::binary);
  std::stringstream ss;
  ss << log.rdbuf();
  out.log = ss.str();
  return out;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Resumes after each whole match, so overlaps count once: "aa" in "aaa" gives 1.
  for (size_t pos = text.find(what); pos != std::string::npos;
       pos = text.find(what, pos + what.size()))
    ++n;
  return n;
}

}  // namespace e2e

// End-to-end games: a game folder built in a temporary folder (environment file, assembled
// objects, optional archives), run by the real program with the headless backend.
#pragma once

#include <map>
#include <string>

#include "support/run_program.h"
#include "support/test_support.h"

namespace e2e {

// A game whose main thread only waits, a second at a time, until the run is ended from outside.
inline constexpr char kWaitingGame[] = R"(.entry main
.function init
ret
main:
push.i 1000
bcall.d wait 1
jmp main
)";

struct GameRun {
  int exit_code;
  std::string out, err;  // err converted to Shift-JIS
  std::string log;       // the debug log the game left, as written (Shift-JIS)
};

class Game {
 public:
  Game();
  const std::string& dir() const { return dir_.path(); }
  // The program's home folder ($HOME, with the settings store and the runtime folder in it).
  const std::string& home() const { return home_.path(); }
  // A loose file under the game folder.
  void file(const std::string& relative, const std::string& bytes) { dir_.write(relative, bytes); }
  // The environment file in a development "update" folder (default) or any relative place.
  void env(const std::string& text, const std::string& where = "update/tessel.env") {
    file(where, text);
  }
  // Assembles a script (tsoasm source) into scenario/<NAME>.tso.
  void script(const std::string& name, const std::string& source);
  // Packs a folder of the game into "<name>.arc" with arcpack (version 1, 2 or 3).
  void pack(const std::string& folder, const std::string& archive, int version);
  // Runs the program in the game folder; box answers and an input script are optional.
  GameRun run(const std::string& boxes = "", const std::string& input = "", int timeout_ms = 60000);
  std::map<std::string, std::string> environment(const std::string& boxes,
                                                 const std::string& input_path) const;

 private:
  testing_support::TempDir dir_;
  testing_support::TempDir home_;
};

// Counts the occurrences of a text in another.
int count(const std::string& text, const std::string& what);

}  // namespace e2e

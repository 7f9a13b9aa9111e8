// arcpack: builds a ".arc" archive from a folder, for tests and the demo.
//   arcpack [--version=1|2|3] [--damage=KIND] FOLDER OUTPUT.arc
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/arc_build.h"
#include "host/system.h"

namespace {

// Turns a folder into archive bytes in memory and writes them out in one step. The arguments are
// parsed first, then the members are collected, built into the chosen version with the chosen
// damage, and written. Bad arguments or a help request end with exit code 2, a failed step with 1
// and success with 0.
int usage() {
  std::fprintf(
      stderr,
      "usage: arcpack [--version=1|2|3] [--damage=KIND] FOLDER OUTPUT.arc\n"
      "  KIND: none, bad-magic, short-index, trailing-byte, short-data, v1-out-of-order, huge-count\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int version = 3;
  arc_damage damage = arc_damage::none;
  std::string folder, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--version=", 0) == 0) {
      // Skips the ten characters of "--version=", as the 9 below skips "--damage=".
      version = std::atoi(a.c_str() + 10);
    } else if (a.rfind("--damage=", 0) == 0) {
      if (!arc_damage_from_name(a.substr(9), &damage)) return usage();
    } else if (a == "--help" || a == "-h") {
      return usage();
    } else if (folder.empty()) {
      folder = a;
    } else if (output.empty()) {
      output = a;
    } else {
      return usage();
    }
  }
  if (folder.empty() || output.empty()) return usage();
  std::vector<arc_member> members;
  std::vector<uint8_t> bytes;
  std::string error;
  // Building runs only if collecting succeeded, so error holds the message of the step that
  // failed. members is moved from and must not be used afterwards.
  if (!arc_collect_folder(folder, &members, &error) ||
      !arc_build_bytes(std::move(members), version, damage, &bytes, &error)) {
    std::fprintf(stderr, "arcpack: %s\n", error.c_str());
    return 1;
  }
  if (!host::atomic_write(output, bytes)) {
    std::fprintf(stderr, "arcpack: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}

// tsoasm: assembles a script object from text (docs/tsoasm.md).
//   tsoasm [-x] [-o OUT] SOURCE
// -x writes the scrambled form whatever the source says; OUT defaults to SOURCE with ".tso".
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/assembler.h"
#include "host/system.h"
#include "platform/hash.h"

int main(int argc, char** argv) {
  std::string in, out;
  bool scramble = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-x") {
      scramble = true;
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (!a.empty() && a[0] != '-' && in.empty()) {
      in = a;
    } else {
      std::fprintf(stderr, "usage: tsoasm [-x] [-o OUT] SOURCE\n");
      return 2;
    }
  }
  if (in.empty()) {
    std::fprintf(stderr, "usage: tsoasm [-x] [-o OUT] SOURCE\n");
    return 2;
  }
  std::ifstream f(in, std::ios::binary);
  if (!f) {
    std::fprintf(stderr, "tsoasm: cannot read %s\n", in.c_str());
    return 1;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  std::string source = ss.str();
  if (scramble) source = ".scramble\n" + source;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tso_assemble(source, &bytes, &error)) {
    // The forced directive shifts the numbering by one line.
    if (scramble && error.rfind("line ", 0) == 0) {
      int n = std::atoi(error.c_str() + 5);
      error = "line " + std::to_string(n - 1) + error.substr(error.find(':'));
    }
    std::fprintf(stderr, "%s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (out.empty()) {
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot)
                                                                                 : in) +
        ".tso";
  }
  if (!host::atomic_write(out, bytes)) {
    std::fprintf(stderr, "tsoasm: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// The tsoasm command line: default and given output names, the forced scrambled form, and an
// error that names the source line and writes nothing.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int tsoasm(const std::string& args) {
  std::string cmd = std::string(TESSEL_BUILD_DIR) + "/tsoasm " + args;
  int rc = std::system(cmd.c_str());
  return rc == -1 ? -1 : WEXITSTATUS(rc);
}

TEST(TsoasmTool, WritesPlainAndScrambledObjects) {
  testing_support::TempDir dir;
  const std::string src = dir.write("scene.s", ".entry main\nmain:\npush.i 5\nret\n");
  ASSERT_EQ(tsoasm("'" + src + "'"), 0);
  std::string plain = slurp(dir.path() + "/scene.tso");
  ASSERT_GE(plain.size(), 32u);
  EXPECT_EQ(std::memcmp(plain.data(), "TesselObjV1.000", 16), 0);
  std::vector<uint8_t> expect = assemble(".entry main\nmain:\npush.i 5\nret\n");
  EXPECT_EQ(plain, std::string(expect.begin(), expect.end()));

  const std::string out = dir.path() + "/other.tso";
  ASSERT_EQ(tsoasm("-x -o '" + out + "' '" + src + "'"), 0);
  std::string scrambled = slurp(out);
  ASSERT_EQ(scrambled.size(), plain.size());
  EXPECT_EQ(std::memcmp(scrambled.data(), "TesselObjX1.000", 16), 0);
  EXPECT_NE(scrambled.substr(32), plain.substr(32));
}

TEST(TsoasmTool, ErrorNamesTheLineAndWritesNothing) {
  testing_support::TempDir dir;
  const std::string src = dir.write("bad.s", "ret\nbogus 1\n");
  const std::string err = dir.path() + "/err.txt";
  for (const char* flags : {"", "-x "}) {
    EXPECT_EQ(tsoasm(std::string(flags) + "'" + src + "' 2>'" + err + "'"), 1) << flags;
    // The forced .scramble line does not shift the numbering.
    EXPECT_EQ(slurp(err), src + ": line 2: unknown instruction bogus\n") << flags;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/bad.tso")) << flags;
  }
  EXPECT_EQ(tsoasm("2>/dev/null"), 2);  // no source: usage
}

}  // namespace
}  // namespace vmtest

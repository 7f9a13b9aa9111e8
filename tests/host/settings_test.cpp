/*
 * Exercises the settings store, a registry-like tree of keys and values kept as folders and files
 * below a root folder. Tests go through the settings calls and then, where it matters, look at the
 * files themselves to see what was replaced, kept or left outside the root. A key must be created
 * before values can be written into it, so the tests start with settings_create_key.
 */
#include "host/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/headless/settings_testing.h"
#include "host/system.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Gives each test its own root inside a temporary folder. The root is a subfolder, so anything
// written beside it still falls under dir and can be found by tree.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    // Set after the engine reset, so that the test works on the temporary folder and not on the
    // user's own settings.
    host::settings_set_root(dir.path() + "/root");
  }
  void TearDown() override {
    host::settings_set_root("");
    engine_test_reset();
  }
  // Every file and folder below a folder.
  std::vector<std::string> tree(const std::string& top) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(top)) out.push_back(e.path().string());
    // Directory iteration has no fixed order. Sorting makes lists comparable and puts a folder
    // before what it contains.
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir;
};

TEST_F(SettingsStoreTest, DefaultRootIsUnderTheConfigFolder) {
  host::settings_set_root("");
  EXPECT_EQ(host::settings_root(), host::config_directory() + "/tessel");
}

TEST_F(SettingsStoreTest, StringsRoundTripWithAnyBytes) {
  ASSERT_TRUE(host::settings_create_key("Software\\G\\L"));
  // Holds what a line-based file could trip over: a newline, a tab, an equals sign, a percent
  // sign, a blank at the end and bytes that are not ASCII.
  std::string odd = "a b\tc\nd%e=f\x7f\x82\xa0 end ";
  ASSERT_TRUE(host::settings_write_string("Software\\G\\L", "Name with space", odd));
  ASSERT_TRUE(host::settings_write_string("Software\\G\\L", "other", ""));
  std::string v;
  bool is_string = false;
  // Key path and value name are both found without regard to case.
  ASSERT_TRUE(host::settings_read("software\\g\\l", "NAME WITH SPACE", &v, &is_string));
  EXPECT_TRUE(is_string);
  EXPECT_EQ(v, odd);
  ASSERT_TRUE(host::settings_read("Software\\G\\L", "other", &v, &is_string));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(host::settings_read("Software\\G\\L", "missing", &v, &is_string));
  EXPECT_FALSE(host::settings_read("Software\\G\\Nope", "other", &v, &is_string));
  // A rewrite replaces the value in place.
  ASSERT_TRUE(host::settings_write_string("Software\\G\\L", "OTHER", "2"));
  std::vector<std::string> names;
  ASSERT_TRUE(host::settings_value_names("Software\\G\\L", &names));
  // The second write took the new spelling OTHER but kept the second place, so the count stays at
  // 2.
  EXPECT_EQ(names, (std::vector<std::string>{"Name with space", "OTHER"}));
  EXPECT_EQ(host::settings_value_count("Software\\G\\L"), 2);
  // Writing into a key that does not exist fails.
  EXPECT_FALSE(host::settings_write_string("Software\\G\\Nope", "x", "1"));
  EXPECT_TRUE(host::settings_write_other("Software\\G\\L", "dword", "5"));
  ASSERT_TRUE(host::settings_read("Software\\G\\L", "dword", &v, &is_string));
  // The type is stored with the value: settings_write_other marks it as something other than a
  // string.
  EXPECT_FALSE(is_string);
}

// The values file is replaced (a new file renamed over it) only when a write changes something.
TEST_F(SettingsStoreTest, AWriteOfTheSameValueLeavesTheFileAlone) {
  ASSERT_TRUE(host::settings_create_key("Software\\G\\L"));
  ASSERT_TRUE(host::settings_write_string("Software\\G\\L", "Mode", "1"));
  std::string file;
  // One value has been written, and the file found here is the one whose identity is followed
  // through the cases.
  for (const std::string& p : tree(dir.path() + "/root"))
    if (fs::is_regular_file(p)) file = p;
  ASSERT_FALSE(file.empty());
  struct Case {
    const char* name;
    const char* value;
    bool as_string;
    bool replaced;
  } cases[] = {
      {"Mode", "1", true, false},   // the same
      {"Mode", "2", true, true},    // another value
      {"Mode", "2", false, true},   // another type
      {"MODE", "2", false, true},   // the name's spelling kept as written last
      {"MODE", "2", false, false},  // the same again
  };
  // The cases build on each other: each one is compared with what the case before it left in the
  // file.
  for (const Case& c : cases) {
    struct stat st_before {};
    ::stat(file.c_str(), &st_before);
    ASSERT_TRUE(c.as_string ? host::settings_write_string("Software\\G\\L", c.name, c.value)
                            : host::settings_write_other("Software\\G\\L", c.name, c.value));
    struct stat st_after {};
    ::stat(file.c_str(), &st_after);
    // A renamed file brings its own inode, and the old file still exists while the new one is
    // made, so the numbers differ exactly when the file was replaced.
    EXPECT_EQ(st_before.st_ino != st_after.st_ino, c.replaced) << c.name << "=" << c.value;
  }
}

TEST_F(SettingsStoreTest, HostileNamesStayInsideTheRoot) {
  fs::create_directories(dir.path() + "/outside");
  dir.write("outside/keep.txt", "keep");
  const std::string hostile[] = {"..", "../outside", "..\\..",    "/",     "/tmp",
                                 ".",  ".values",    "a/../../b", "%2E%2E"};
  for (const auto& h : hostile) {
    SCOPED_TRACE(h);
    // The hostile text serves as two path components and below also as the value name. An entry
    // with a backslash, such as "..\\..", splits into further components.
    std::string key = "Software\\" + h + "\\" + h;
    ASSERT_TRUE(host::settings_create_key(key));
    ASSERT_TRUE(host::settings_write_string(key, h, "v"));
    std::string v;
    bool s;
    EXPECT_TRUE(host::settings_read(key, h, &v, &s));
    EXPECT_EQ(v, "v");
  }
  // Walks the whole temporary folder, so a file or folder that landed beside the root shows up as
  // a path with neither allowed prefix.
  for (const auto& path : tree(dir.path())) {
    bool inside =
        path.rfind(dir.path() + "/root", 0) == 0 || path.rfind(dir.path() + "/outside", 0) == 0;
    EXPECT_TRUE(inside) << path;
  }
  // The outside prefix was allowed above, so its contents are compared exactly: the one file put
  // there and nothing added.
  EXPECT_EQ(tree(dir.path() + "/outside"),
            std::vector<std::string>{dir.path() + "/outside/keep.txt"});
  // Empty components are refused rather than collapsing onto the parent.
  EXPECT_FALSE(host::settings_create_key("Software\\\\x"));
  EXPECT_FALSE(host::settings_create_key(""));
}

TEST_F(SettingsStoreTest, SubkeysAndDeletion) {
  // Creating a deep key also creates the keys above it, which is why Software\G\A can be written
  // to below.
  ASSERT_TRUE(host::settings_create_key("Software\\G\\A\\Deep"));
  ASSERT_TRUE(host::settings_create_key("Software\\G\\B"));
  ASSERT_TRUE(host::settings_write_string("Software\\G\\A", "v", "1"));
  std::vector<std::string> names;
  ASSERT_TRUE(host::settings_subkeys("Software\\G", &names));
  std::sort(names.begin(), names.end());
  // Subkey names come back in lower case although they were created as A and B.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(host::settings_delete_key("Software\\G\\A"));  // it still has a subkey
  EXPECT_TRUE(host::settings_delete_key("Software\\G\\A\\Deep"));
  // Deletion goes from the leaves up. Once Deep is gone, A can be deleted even though it still
  // holds the value v.
  EXPECT_TRUE(host::settings_delete_key("Software\\G\\A"));
  EXPECT_FALSE(host::settings_key_exists("Software\\G\\A"));
  EXPECT_TRUE(host::settings_key_exists("Software\\G\\B"));
  EXPECT_FALSE(host::settings_delete_key("Software\\G\\A"));
}

TEST_F(SettingsStoreTest, ForeignFilesInAKeyFolderAreNeverDeleted) {
  ASSERT_TRUE(host::settings_create_key("Software\\G"));
  std::string folder;
  // The keys form a single chain of folders and tree lists parents first, so the last folder kept
  // is the deepest.
  for (const auto& path : tree(dir.path() + "/root"))
    if (fs::is_directory(path)) folder = path;  // the deepest folder: the key "G"
  std::ofstream(folder + "/stranger") << "x";
  // A file the store did not write makes the deletion fail, and the file must survive the attempt.
  EXPECT_FALSE(host::settings_delete_key("Software\\G"));
  EXPECT_TRUE(fs::exists(folder + "/stranger"));
}

}  // namespace

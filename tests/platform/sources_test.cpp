#include "platform/sources.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "fixtures/arc_build.h"
#include "host/encoding.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/system_testing.h"
#include "host/msgbox.h"
#include "host/system.h"
#include "platform/lock_probe.h"
#include "platform/reset.h"
#include "support/test_support.h"

namespace {

using testing_support::ProcessExit;
using testing_support::TempDir;

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Writes an archive built from (key text, content) pairs.
void write_archive(const TempDir& dir, const std::string& relative, int version,
                   const std::vector<std::pair<std::string, std::string>>& members,
                   arc_damage damage = arc_damage::none) {
  std::vector<arc_member> list;
  for (const auto& [name, content] : members)
    list.push_back({name, {content.begin(), content.end()}});
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(arc_build_bytes(list, version, damage, &out, &error)) << error;
  dir.write(relative, bytes_of(out));
}

// Reads what Ffopen gives for a name: the member's size worth of bytes.
std::string read_member(const char* name, const char* mode = "rb") {
  int64_t size = src_file_size(name);
  FILE* f = Ffopen(name, mode);
  std::string out(static_cast<size_t>(size), '\0');
  size_t got = size ? std::fread(out.data(), 1, out.size(), f) : 0;
  std::fclose(f);
  out.resize(got);
  return out;
}

std::string read_all(FILE* f) {
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    testing_support::catch_process_exit();
    // An unexpected box ends the case instead of asking again forever.
    host::set_box_answers({IDCANCEL});
  }
  void TearDown() override { engine_test_reset(); }
  std::string p(const std::string& rel) const { return dir.path() + "/" + rel; }
  TempDir dir;
};

// One game layout: loose files under the base folder, archives of each version and a folder
// source, registered in that order.
class LookupOrderTest : public SourcesTest {
 protected:
  void SetUp() override {
    SourcesTest::SetUp();
    dir.write("game/a.png", "base-a");
    dir.write("game/bg/b.png", "base-bg-b");
    dir.write("game/s1.ogg", "base-s1");
    dir.write("game/only_base.ogg", "base-only");
    write_archive(dir, "game/arc1.arc", 1,
                  {{"a.png", "arc1-a"},
                   {"c.png", "arc1-c"},
                   {"s1.ogg", "arc1-s1"},
                   {"Mixed.TXT", "arc1-mixed"}});
    write_archive(dir, "game/arc2.arc", 2, {{"c.png", "arc2-c"}, {"d.png", "arc2-d"}});
    write_archive(dir, "game/arc3.arc", 3, {{"d.png", "arc3-d"}, {"e.png", "arc3-e"}});
    dir.write("game/dev/e.png", "dev-e");
    dir.write("game/dev/h.png", "dev-h");
    dir.write("game/dev/[bg]/f.png", "dev-bg-f");
    dir.write("game/dev/voice/g.wav", "dev-g");
    src_base_folder_set(p("game").c_str());
    ASSERT_EQ(src_register("arc1", 0), 1);
    ASSERT_EQ(src_register("arc2", 0), 1);
    ASSERT_EQ(src_register("arc3", 0), 2);
    ASSERT_EQ(src_register("dev", 0), 0);
  }
};

struct LookupCase {
  const char* name;
  const char* content;  // nullptr: not found by Ffopen and src_resolve_path
  const char* where;    // "base", "arc1", "arc2", "arc3" or "dev" (the resolved path's source)
  const char* time_from = nullptr;  // where src_file_time finds it (archives are not searched)
};

TEST_F(LookupOrderTest, EveryQueryFollowsTheSameOrder) {
  const LookupCase cases[] = {
      {"a.png", "base-a", "base"},  // the loose file wins over the sources
      {"A.PNG", "base-a", "base"},  // matched case-insensitively
      {"c.png", "arc1-c", "arc1"},  // the first registered source wins
      {"C.Png", "arc1-c", "arc1"},
      {"d.png", "arc2-d", "arc2"},
      {"e.png", "arc3-e", "arc3", "dev"},  // archives of every version are searched
      {"h.png", "dev-h", "dev"},
      {"mixed.txt", "arc1-mixed", "arc1"},
      {"sub/c.png", "arc1-c", "arc1"},  // "/": the file-name part in the sources
      {"x/y/e.png", "arc3-e", "arc3", "dev"},
      {"bgf.png", "dev-bg-f", "dev"},      // a bracketed folder leads the key text
      {"f.png", nullptr, nullptr},         // ... and the bare file name is not a key
      {"bg\\b.png", "base-bg-b", "base"},  // "\": a loose file under the base folder
      {"bg/b.png", "base-bg-b", "base"},
      {"sub\\c.png", nullptr, nullptr},       // "\": never in the sources
      {"s1.ogg", "arc1-s1", "arc1", "base"},  // sound names: the sources win over the base folder
      {"S1.OGG", "arc1-s1", "arc1", "base"},
      {"only_base.ogg", "base-only", "base"},  // ... and the base folder comes last
      {"g.wav", "dev-g", "dev"},
      {"G.WAV", "dev-g", "dev"},
      {"snd\\s1.ogg", nullptr, nullptr},  // a sound name with "\" is not found
      {"missing.png", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char path[kSrcPathMax];
    char* r = src_resolve_path(c.name, path);
    if (!c.content) {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(path, "");
      EXPECT_EQ(src_exists(c.name), 0);
      EXPECT_EQ(src_exists_flag(c.name), 0);
      continue;
    }
    ASSERT_EQ(r, path);
    EXPECT_EQ(src_exists(c.name), 1);
    EXPECT_EQ(src_exists_flag(c.name), 1);
    EXPECT_EQ(src_file_size(c.name), int64_t(std::strlen(c.content)));
    EXPECT_EQ(read_member(c.name), c.content);
    std::string where = c.where;
    std::string resolved = host::resolve_path(path);
    bool archive = where.rfind("arc", 0) == 0;
    if (archive) {
      EXPECT_EQ(resolved, p("game/" + where + ".arc"));
      // Archive members have no time of their own: the time comes from a later loose file or none.
      std::string from = c.time_from ? c.time_from : "";
      uint64_t t = 0;
      std::string file = c.name;
      file = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
      if (from == "base") {
        host::file_time(host::resolve_path(p("game/" + file)), &t);
      } else if (from == "dev") {
        host::file_time(host::resolve_path(p("game/dev/" + file)), &t);
      }
      if (!from.empty()) {
        ASSERT_NE(t, 0u);
      }
      EXPECT_EQ(src_file_time(c.name), t);
    } else {
      EXPECT_EQ(host::resolve_path(path).find(p(where == "base" ? "game" : "game/dev")), 0u)
          << resolved;
      uint64_t t = 0;
      ASSERT_TRUE(host::file_time(resolved, &t));
      EXPECT_EQ(src_file_time(c.name), t);
      EXPECT_NE(t, 0u);
    }
  }
  // Sizes and times search names with "\" like any other name (by their file-name part).
  EXPECT_EQ(src_file_size("sub\\c.png"), 6);
  EXPECT_EQ(src_file_size("snd\\s1.ogg"), 7);
  EXPECT_NE(src_file_time("x\\h.png"), 0u);
  EXPECT_EQ(src_file_size("f.png"), 0);
  EXPECT_EQ(src_file_time("missing.png"), 0u);
}

TEST_F(LookupOrderTest, ReleasedSourceFindsNothingUntilRegisteredAgain) {
  data_source* s = src_release("ARC3");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, 2);
  EXPECT_FALSE(s->crc64_index);
  EXPECT_EQ(src_count(), 4);
  EXPECT_EQ(src_exists("e.png"), 1);  // now from the folder source behind it
  EXPECT_EQ(read_member("e.png"), "dev-e");
  EXPECT_EQ(src_release("nothing"), nullptr);
  EXPECT_EQ(src_register("arc3", 0), 2);
  EXPECT_EQ(read_member("e.png"), "arc3-e");
  EXPECT_EQ(src_count(), 4);  // read again in its old place
}

// Names whose double-byte characters end in 0x5C, the byte of "\": the trail byte is part of the
// character, so the name is an ordinary one, looked up in every kind of source.
TEST_F(SourcesTest, NamesWithATrailByteOf0x5CAreFoundInTheSources) {
  write_archive(dir, "v1.arc", 1, {{"表.png", "v1"}});
  write_archive(dir, "v2.arc", 2, {{"ソ.png", "v2"}});
  write_archive(dir, "v3.arc", 3, {{"能.png", "v3"}});
  dir.write(host::sjis_to_utf8("dev/予定.png"), "dev");
  for (const char* name : {"v1", "v2", "v3"})
    ASSERT_GT(src_register(p(name).c_str(), 0), 0) << name;
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"表.png", "v1"},    {"ソ.png", "v2"},    {"能.png", "v3"},
      {"予定.png", "dev"}, {"bg/表.PNG", "v1"},  // the folder part goes, the character stays whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char path[kSrcPathMax];
    EXPECT_EQ(src_resolve_path(c.name, path), path);
    EXPECT_EQ(src_exists(c.name), 1);
    EXPECT_EQ(src_file_size(c.name), int64_t(std::strlen(c.content)));
    EXPECT_EQ(read_member(c.name), c.content);
  }
  // A single-byte "\" after such a character still marks a loose file only.
  EXPECT_EQ(src_exists("表\\表.png"), 0);
}

// The resolver's buffer holds 260 bytes: a path of 259 bytes and its NUL fit, one of 260 does not
// and is refused with the buffer emptied. Bytes behind the buffer stay untouched.
TEST_F(SourcesTest, ResolvedPathsFillTheBufferAndNeverPassIt) {
  src_base_folder_set(dir.path().c_str());
  const std::string base = src_base_folder();
  ASSERT_LT(base.size() + 10, 259u) << "the temporary folder's path is too long for this test";
  struct Case {
    size_t length;
    bool fits;
  } cases[] = {{258, true}, {259, true}, {260, false}, {261, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string name(c.length - base.size() - 4, 'n');
    name += ".png";
    dir.write(name, "x");
    ASSERT_EQ((base + name).size(), c.length);
    struct {
      char path[kSrcPathMax];
      char behind[8];
    } buffer;
    std::memset(&buffer, '#', sizeof buffer);
    char* r = src_resolve_path(name.c_str(), buffer.path);
    if (c.fits) {
      EXPECT_EQ(r, buffer.path);
      EXPECT_EQ(std::string(buffer.path), base + name);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(buffer.path[0], '\0');
    }
    EXPECT_EQ(std::string(buffer.behind, sizeof buffer.behind), std::string(8, '#'));
    EXPECT_EQ(src_exists(name.c_str()), c.fits ? 1 : 0);
  }
}

TEST_F(SourcesTest, NoBaseFolderMeansNoLooseFiles) {
  dir.write("a.png", "loose");
  EXPECT_EQ(src_exists(p("a.png").c_str()), 0);
  EXPECT_EQ(src_file_size(p("a.png").c_str()), 0);
  src_base_folder_set(dir.path().c_str());
  EXPECT_EQ(src_base_folder(), dir.path() + "\\");
  EXPECT_EQ(src_file_size("a.png"), 5);
  src_base_folder_set((dir.path() + "\\").c_str());
  EXPECT_EQ(src_base_folder(), dir.path() + "\\");  // no second separator
  src_base_folder_set("");
  EXPECT_EQ(src_file_size("a.png"), 0);
}

TEST_F(SourcesTest, BaseFolderEndingInATrailByteGetsASeparator) {
  // "ソ" is 0x83 0x5C: its trail byte is not a "\".
  std::string folder = dir.path() + "/ソ";
  src_base_folder_set(folder.c_str());
  EXPECT_EQ(src_base_folder(), folder + "\\");
}

TEST_F(SourcesTest, FfopenAsksUntilTheFileIsThere) {
  src_base_folder_set(dir.path().c_str());
  host::set_box_answers({IDRETRY, IDCANCEL});
  try {
    Ffopen("late.png", "rb");
    FAIL() << "Ffopen returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.code, -1);
  }
  auto log = host::take_box_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("Ffopen : ファイル[late.png]の読み込みで失敗しました"), std::string::npos)
      << log[0];
}

TEST_F(SourcesTest, TextModeMemberReadsAsTheMemberAlone) {
  write_archive(dir, "data.arc", 2, {{"a.txt", "line1\r\nline2\r\n"}, {"b.txt", "NEXT MEMBER"}});
  ASSERT_EQ(src_register(p("data").c_str(), 0), 1);
  EXPECT_EQ(read_all(Ffopen("a.txt", "rt")), "line1\r\nline2\r\n");
  EXPECT_EQ(read_all(Ffopen("b.txt", "rt")), "NEXT MEMBER");
  EXPECT_EQ(read_all(Ffopen("b.txt", "r")), "NEXT MEMBER");
  // Binary mode gives the archive file itself at the member's first byte: the member stored
  // first reads on into the other.
  std::string a = read_all(Ffopen("a.txt", "rb")), b = read_all(Ffopen("b.txt", "rb"));
  EXPECT_EQ(a.find("line1"), 0u);
  EXPECT_EQ(b.find("NEXT MEMBER"), 0u);
  EXPECT_TRUE(a.find("NEXT MEMBER") != std::string::npos || b.find("line1") != std::string::npos);
}

TEST_F(SourcesTest, RegisteringAgain) {
  write_archive(dir, "v1.arc", 1, {{"one.png", "1"}});
  dir.write("dev/a.png", "a");
  ASSERT_EQ(src_register(p("v1").c_str(), 0), 1);
  ASSERT_EQ(src_register(p("dev").c_str(), 1), 0);
  // A loaded V1 archive is not read again.
  std::filesystem::remove(p("v1.arc"));
  EXPECT_EQ(src_register(p("v1").c_str(), 0), 1);
  EXPECT_EQ(src_file_size("one.png"), 1);
  // A folder is scanned again; its stream flag stays the one first given.
  dir.write("dev/b.png", "bb");
  EXPECT_EQ(src_exists("b.png"), 0);
  EXPECT_EQ(src_register(p("DEV").c_str(), 0), 0);
  EXPECT_EQ(src_exists("b.png"), 1);
  EXPECT_EQ(src_find(p("dev").c_str())->stream, 1);
  EXPECT_EQ(src_count(), 2);
  EXPECT_EQ(src_register(p("nothing").c_str(), 0), -1);
  EXPECT_EQ(src_count(), 2);
}

TEST_F(SourcesTest, ArchiveWinsOverTheFolderOfTheSameNameAndRereadingSwitchesKinds) {
  write_archive(dir, "dual.arc", 3, {{"a.png", "from-arc"}});
  dir.write("dual/a.png", "from-folder");
  dir.write("dual/b.png", "folder-only");
  ASSERT_EQ(src_register(p("dual").c_str(), 1), 2);
  EXPECT_EQ(read_member("a.png"), "from-arc");
  EXPECT_EQ(src_exists("b.png"), 0);
  // The archive is gone: reading again in place finds the folder, with the header cleared and
  // the archive index freed; the stream flag stays the first one given.
  std::filesystem::remove(p("dual.arc"));
  ASSERT_EQ(src_register(p("dual").c_str(), 0), 0);
  data_source* s = src_find(p("dual").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, 0);
  EXPECT_EQ(s->stream, 1);
  EXPECT_FALSE(s->crc64_index);
  EXPECT_TRUE(
      std::all_of(std::begin(s->header), std::end(s->header), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(read_all(Ffopen("a.png", "rb")), "from-folder");
  EXPECT_EQ(read_all(Ffopen("b.png", "rb")), "folder-only");
  EXPECT_EQ(src_file_size("b.png"), 0);  // a streamed folder source answers sound names only
  EXPECT_EQ(src_count(), 1);
  // A released V1 archive is read again when registered again.
  write_archive(dir, "one.arc", 1, {{"c.png", "cc"}});
  ASSERT_EQ(src_register(p("one").c_str(), 0), 1);
  ASSERT_NE(src_release(p("ONE").c_str()), nullptr);
  EXPECT_EQ(src_exists("c.png"), 0);
  EXPECT_EQ(src_register(p("one").c_str(), 0), 1);
  EXPECT_EQ(read_member("c.png"), "cc");
  EXPECT_EQ(src_count(), 2);
}

TEST_F(SourcesTest, StreamedFolderSourcesAnswerSizesOfSoundNamesOnly) {
  dir.write("voice/v.png", "12345");
  dir.write("voice/v.ogg", "123");
  ASSERT_EQ(src_register(p("voice").c_str(), 1), 0);
  EXPECT_EQ(src_file_size("v.png"), 0);
  EXPECT_EQ(src_file_size("v.ogg"), 3);
  EXPECT_EQ(src_exists("v.png"), 1);
}

TEST_F(SourcesTest, RoundTripOfEveryVersionThroughArcpack) {
  const std::string arcpack = std::string(TESSEL_BUILD_DIR) + "/arcpack";
  ASSERT_TRUE(std::filesystem::exists(arcpack));
  dir.write("src/title.png", std::string(300, 'T'));
  dir.write("src/empty.dat", "");
  dir.write("src/[se]/01.wav", "se-one");
  dir.write("src/sub/Deep.TXT", "deep");
  std::string binary(256, '\0');
  for (int i = 0; i < 256; ++i) binary[i] = char(i);
  dir.write("src/bin.dat", binary);
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    platform_reset_all();
    std::string out = p("v" + std::to_string(version));
    std::string cmd =
        arcpack + " --version=" + std::to_string(version) + " '" + p("src") + "' '" + out + ".arc'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(src_register(out.c_str(), 0), version == 3 ? 2 : 1);
    EXPECT_EQ(read_member("title.png"), std::string(300, 'T'));
    EXPECT_EQ(read_member("bin.dat"), binary);
    EXPECT_EQ(read_member("se01.wav"), "se-one");
    EXPECT_EQ(read_member("deep.txt"), "deep");
    EXPECT_EQ(src_file_size("empty.dat"), 0);
    EXPECT_EQ(src_exists("empty.dat"), 1);
    EXPECT_EQ(src_exists("01.wav"), 0);
    EXPECT_EQ(src_find(out.c_str())->header[16], 5);
  }
}

TEST_F(SourcesTest, ArcpackRefusesBadArguments) {
  const std::string arcpack = std::string(TESSEL_BUILD_DIR) + "/arcpack";
  dir.write("src/a.png", "a");
  dir.write("src/x/A.PNG", "b");  // the same key text as a.png
  EXPECT_NE(
      std::system(
          (arcpack + " --version=4 '" + p("src") + "' '" + p("o.arc") + "' 2>/dev/null").c_str()),
      0);
  EXPECT_NE(std::system((arcpack + " '" + p("src") + "' '" + p("o.arc") + "' 2>/dev/null").c_str()),
            0);
  EXPECT_NE(
      std::system(
          (arcpack + " --damage=odd '" + p("src") + "' '" + p("o.arc") + "' 2>/dev/null").c_str()),
      0);
  EXPECT_FALSE(std::filesystem::exists(p("o.arc")));
}

TEST_F(SourcesTest, EmptyArchivesAreAccepted) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    platform_reset_all();
    std::string name = "empty" + std::to_string(version);
    write_archive(dir, name + ".arc", version, {});
    EXPECT_EQ(src_register(p(name).c_str(), 0), version == 3 ? 2 : 1);
    EXPECT_EQ(src_exists("a.png"), 0);
  }
}

struct DamageCase {
  const char* label;
  int version;
  arc_damage damage;
  std::string raw;  // used instead of a built archive when not empty
};

TEST_F(SourcesTest, DamagedArchivesEndTheProgram) {
  std::string header_only = std::string("TesselArcV2.000") + '\0' + std::string(12, '\0');
  std::string negative = std::string("TesselArcV3.000") + '\0' +
                         std::string("\xff\xff\xff\xff", 4) + std::string(8, '\0');
  std::string past_end = std::string("TesselArcV2.000") + '\0' + std::string("\x01\0\0\0", 4) +
                         std::string(8, '\0') +
                         std::string("\0\0\0\0\x28\0\0\0\xff\xff\xff\xff", 12) + "ab";
  // Version 2, two members whose keys descend: 65 bytes.
  std::string descending = std::string("TesselArcV2.000") + '\0' + std::string("\x02\0\0\0", 4) +
                           std::string(8, '\0') +
                           std::string("\xff\xff\xff\xff\x34\0\0\0\x06\0\0\0", 12) +
                           std::string("\x01\0\0\0\x3a\0\0\0\x07\0\0\0", 12) + "aaaaaabbbbbbb";
  const DamageCase cases[] = {
      {"bad magic v1", 1, arc_damage::bad_magic, ""},
      {"bad magic v3", 3, arc_damage::bad_magic, ""},
      {"short index v1", 1, arc_damage::short_index, ""},
      {"short index v2", 2, arc_damage::short_index, ""},
      {"short index v3", 3, arc_damage::short_index, ""},
      {"trailing byte v1", 1, arc_damage::trailing_byte, ""},
      {"trailing byte v2", 2, arc_damage::trailing_byte, ""},
      {"trailing byte v3", 3, arc_damage::trailing_byte, ""},
      {"short data v1", 1, arc_damage::short_data, ""},
      {"short data v3", 3, arc_damage::short_data, ""},
      {"out of order v1", 1, arc_damage::v1_out_of_order, ""},
      {"huge count v2", 2, arc_damage::huge_count, ""},
      {"huge count v3", 3, arc_damage::huge_count, ""},
      {"short header", 0, arc_damage::none, "TesselArcV1.000"},
      {"empty file", 0, arc_damage::none, std::string()},
      {"header, count 0 but bytes after", 0, arc_damage::none, header_only + "x"},
      {"negative count", 0, arc_damage::none, negative},
      {"member past the end", 0, arc_damage::none, past_end},
      {"keys out of order v1", 1, arc_damage::keys_out_of_order, ""},
      {"keys out of order v2", 2, arc_damage::keys_out_of_order, ""},
      {"keys out of order v3", 3, arc_damage::keys_out_of_order, ""},
      {"65 bytes, keys descending", 0, arc_damage::none, descending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform_reset_all();
    if (c.version) {
      write_archive(dir, "bad.arc", c.version,
                    {{"a.png", "aaaa"}, {"b.png", "bbbbbb"}, {"c.png", "cc"}}, c.damage);
    } else {
      dir.write("bad.arc", c.raw);
    }
    int code = 0;
    try {
      src_register(p("bad").c_str(), 0);
      ADD_FAILURE() << "registered";
    } catch (const ProcessExit& e) {
      code = e.code;
    }
    EXPECT_EQ(code, -1);
    auto log = host::take_box_log();
    ASSERT_EQ(log.size(), 1u);
    std::string expected = "ファイル[" + p("bad") + "]が破損しています。再インストールしてください";
    EXPECT_NE(log[0].find(expected), std::string::npos) << log[0];
    EXPECT_EQ(src_count(), 0);
  }
  // The same archive undamaged registers.
  write_archive(dir, "bad.arc", 1, {{"a.png", "aaaa"}, {"b.png", "bbbbbb"}});
  EXPECT_EQ(src_register(p("bad").c_str(), 0), 1);
  // An empty file with a valid magic but count 0 and nothing after is a valid empty archive.
  dir.write("ok.arc", header_only);
  EXPECT_EQ(src_register(p("ok").c_str(), 0), 1);
}

// Exit handlers run from inside the box: another thread must be able to take the lock then.
TEST_F(SourcesTest, FatalBoxesLetGoOfTheLock) {
  write_archive(dir, "bad.arc", 3, {{"a.png", "a"}}, arc_damage::trailing_byte);
  dir.write("dup/one/x.png", "1");
  dir.write("dup/two/x.png", "2");
  for (const char* name : {"bad", "dup"}) {
    SCOPED_TRACE(name);
    platform_reset_all();
    g_lock_free_at_exit = -1;
    host::reset_exit_handlers();
    host::add_exit_handler(probe_lock_from_another_thread);
    host::set_box_answers({IDCANCEL});
    EXPECT_THROW(src_register(p(name).c_str(), 0), ProcessExit);
    EXPECT_EQ(g_lock_free_at_exit.load(), 1);
  }
  host::reset_exit_handlers();
}

TEST_F(SourcesTest, FolderKeyTextsAndSkippedEntries) {
  dir.write("dev/[se]/01.wav", "se");
  dir.write("dev/[ev]/x[a]y/[b]/02.png", "evab");
  dir.write(host::sjis_to_utf8("dev/Ａ.png"),
            "fullwidth");  // full-width capital A; names on disk are UTF-8
  dir.write("dev/UPPER.PNG", "upper");
  dir.write("dev/tool.exe", "x");
  dir.write("dev/run.LOG", "x");
  dir.write("dev/go.bat", "x");
  dir.write("dev/a.lnk", "x");
  dir.write("dev/d.db", "x");
  dir.write("dev/debuginfo/k1.png", "x");
  dir.write("dev/MDB/k2.png", "x");
  dir.write("dev/OldBackup2/k3.png", "x");
  dir.write("dev/dots./k4.png", "x");
  dir.write("dev/.hidden/k5.png", "x");
  dir.write("dev/.k6.png", "x");
  dir.write("dev/keep.txt.bak", "kept");
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  EXPECT_EQ(read_member("se01.wav"), "se");
  EXPECT_EQ(src_exists("01.wav"), 0);
  EXPECT_EQ(read_member("evab02.png"), "evab");
  EXPECT_EQ(read_member("ａ.png"), "fullwidth");
  EXPECT_EQ(read_member("Ａ.PNG"), "fullwidth");
  EXPECT_EQ(read_member("upper.png"), "upper");
  EXPECT_EQ(read_member("keep.txt.bak"), "kept");
  for (const char* name : {"tool.exe", "run.log", "go.bat", "a.lnk", "d.db", "k1.png", "k2.png",
                           "k3.png", "k4.png", "k5.png", ".k6.png"}) {
    EXPECT_EQ(src_exists(name), 0) << name;
  }
}

TEST_F(SourcesTest, FolderLinkLoopEnds) {
  dir.write("dev/a.png", "a");
  std::filesystem::create_directory_symlink(p("dev"), p("dev/loop"));
  host::set_box_answers({IDRETRY});  // a pass through the loop would find a.png again
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  EXPECT_EQ(read_member("a.png"), "a");
  EXPECT_EQ(src_find(p("dev").c_str())->folder_index->size(), 1u);  // the link is not entered
}

// Folders that lead back to a folder being scanned are not entered again: with two of them the
// scan would otherwise branch at every level. A native name holding "\" is no game path.
TEST_F(SourcesTest, FoldersLeadingBackAreNotEnteredAgain) {
  struct Case {
    const char* label;
    std::vector<std::string> back;  // links to the source folder made inside it
    std::vector<std::string> dirs;  // folders made inside it
  } cases[] = {
      {"two links to the folder", {"l1", "l2"}, {}},
      {"a link below a subfolder", {"sub/up"}, {"sub", "sub2"}},
      {"folders named with backslashes", {}, {"\\", "\\\\", "..\\dev"}},
      {"a file named with a backslash", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform_reset_all();
    std::filesystem::remove_all(p("dev"));
    dir.write("dev/a.png", "a");
    dir.write("dev/sub2/b.png", "b");
    if (std::string(c.label) == "a file named with a backslash") dir.write("dev/x\\a.png", "x");
    for (const auto& d : c.dirs) std::filesystem::create_directories(p("dev/" + d));
    for (const auto& l : c.back) std::filesystem::create_directory_symlink(p("dev"), p("dev/" + l));
    int kind = -2;
    ASSERT_NO_THROW(kind = src_register(p("dev").c_str(), 0));  // a duplicate's box cancels
    ASSERT_EQ(kind, 0);
    EXPECT_TRUE(host::take_box_log().empty());  // nothing found twice
    EXPECT_EQ(read_member("a.png"), "a");
    EXPECT_EQ(read_member("b.png"), "b");
    EXPECT_EQ(src_find(p("dev").c_str())->folder_index->size(), 2u);
  }
}

TEST_F(SourcesTest, BracketsAboveTheSourceCount) {
  dir.write("[top]/dev/a.png", "a");
  ASSERT_EQ(src_register(p("[top]/dev").c_str(), 0), 0);
  EXPECT_EQ(src_exists("topa.png"), 1);
  EXPECT_EQ(src_exists("a.png"), 0);
}

TEST_F(SourcesTest, FolderOfSkippedFilesIsNotListed) {
  dir.write("tools/a.exe", "x");
  dir.write("tools/b.bat", "x");
  dir.write("tools/debuginfo/c.png", "x");
  EXPECT_EQ(src_register(p("tools").c_str(), 0), -1);
  EXPECT_EQ(src_count(), 0);
}

TEST_F(SourcesTest, DuplicateKeysAskAndKeepBoth) {
  dir.write("dev/one/x.png", "first");
  dir.write("dev/two/X.PNG", "second");
  dir.write("dev/one/n.txt", "t1");
  dir.write("dev/two/n.txt", "t2");
  host::set_box_answers({IDRETRY});
  ASSERT_EQ(src_register(p("dev").c_str(), 0), 0);
  auto log = host::take_box_log();
  ASSERT_EQ(log.size(), 1u);  // .txt files do not ask
  data_source* s = src_find(p("dev").c_str());
  ASSERT_EQ(s->folder_index->size(), 4u);
  // The entry scanned first is found first, whichever folder the system listed first.
  std::string first_folder;
  for (const auto& e : *s->folder_index)
    if (e.name == "x.png" || e.name == "X.PNG") {
      first_folder = *e.folder;
      break;
    }
  bool one_first =
      first_folder.size() >= 3 && first_folder.substr(first_folder.size() - 3) == "one";
  EXPECT_EQ(read_member("x.png"), one_first ? "first" : "second");
  std::string later = one_first ? "\\two" : "\\one";
  std::string expected = std::string("ファイル[ ") + (one_first ? "X.PNG" : "x.png") + " ]が[ " +
                         first_folder + " ]と[ " + p("dev") + later + " ]に存在します";
  EXPECT_NE(log[0].find(expected), std::string::npos) << log[0];

  platform_reset_all();
  host::set_box_answers({IDCANCEL});
  int code = 0;
  try {
    src_register(p("dev").c_str(), 0);
  } catch (const ProcessExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, -1);
  EXPECT_EQ(src_count(), 0);
}

TEST_F(SourcesTest, LookupsFromASecondThreadWhileAFolderIsRegistered) {
  write_archive(dir, "snd.arc", 3, {{"bgm.ogg", "music-data"}});
  ASSERT_EQ(src_register(p("snd").c_str(), 1), 2);
  for (int i = 0; i < 400; ++i) dir.write("dev/f" + std::to_string(i) + ".png", "x");
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread stream([&] {
    while (!done.load()) {
      if (src_file_size("bgm.ogg") != 10) ++bad;
      FILE* f = Ffopen("bgm.ogg", "rb");
      char buf[10];
      if (std::fread(buf, 1, 10, f) != 10 || std::memcmp(buf, "music-data", 10) != 0) ++bad;
      std::fclose(f);
      char path[kSrcPathMax];
      if (!src_resolve_path("bgm.ogg", path)) ++bad;
      src_exists("f1.png");
    }
  });
  for (int round = 0; round < 5; ++round) EXPECT_EQ(src_register(p("dev").c_str(), 0), 0);
  done = true;
  stream.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(src_exists("f399.png"), 1);
}

}  // namespace

// Mutation sweep over the files the engine reads as game data and settings: ".arc" archives
// (registered, then every member sized, opened and read in both modes), the environment file,
// the settings store's values file and text files read by scripts. Each variant must give the
// reported failure or a result that holds together; the sanitizer builds catch the rest.
// The rounds per seed default to a count that keeps the test near a second in a normal build;
// TESSEL_SWEEP_ROUNDS raises it for a long run, and TESSEL_SWEEP_SEED moves every random seed,
// so runs side by side see other variants, e.g. (one line)
//   TESSEL_SWEEP_ROUNDS=20000 TESSEL_SWEEP_SEED=5 test_platform --gtest_filter='InputSweep*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/arc_build.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/settings_testing.h"
#include "host/msgbox.h"
#include "host/settings.h"
#include "host/system.h"
#include "platform/config.h"
#include "platform/env.h"
#include "platform/hash.h"
#include "platform/registry.h"
#include "platform/reset.h"
#include "platform/sources.h"
#include "support/test_support.h"
#include "vm/text_file.h"

namespace {

using testing_support::ProcessExit;
using testing_support::TempDir;
using Bytes = std::string;

int rounds(int normal) {
  const char* env = std::getenv("TESSEL_SWEEP_ROUNDS");
  int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : normal;
}

void put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4 && at + i < b->size(); ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
}

// One variant of a seed: one to three edits of the kinds that damage real files.
Bytes mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
  const uint32_t boundary[] = {0,          1,          2,          0x7F,       0x80,
                               0xFF,       0x7FFF,     0x8000,     0xFFFF,     0x7FFFFFFF,
                               0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 28,         27};
  int edits = 1 + int(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    switch (rng() % 10) {
      case 0:  // flip a bit
        if (!b.empty()) b[pick(b.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1: {  // a byte to a boundary value
        const char v[] = {'\0', '\xFF', '\x7F', '\x80', '\x81', '\x9F', '\xE0', '\r', '\n', '\x1A'};
        if (!b.empty()) b[pick(b.size())] = v[rng() % sizeof v];
        break;
      }
      case 2:  // a 4-byte field (aligned, as the headers' fields are) to a boundary or the size
      case 3: {
        if (b.size() < 4) break;
        size_t at = (rng() % 2) ? pick(b.size() / 4) * 4 : pick(b.size() - 3);
        uint32_t v = rng() % 4 == 0 ? uint32_t(b.size() + (rng() % 3) - 1)
                                    : boundary[rng() % std::size(boundary)];
        put32(&b, at, v);
        break;
      }
      case 4:  // a 2-byte field
        if (b.size() >= 2) {
          size_t at = pick(b.size() - 1);
          uint16_t v = static_cast<uint16_t>(boundary[rng() % std::size(boundary)]);
          b[at] = static_cast<char>(v);
          b[at + 1] = static_cast<char>(v >> 8);
        }
        break;
      case 5:  // truncate
        b.resize(pick(b.size() + 1));
        break;
      case 6: {  // insert bytes
        size_t at = pick(b.size() + 1);
        Bytes ins(1 + rng() % 8, '\0');
        for (auto& c : ins) c = static_cast<char>(rng());
        b.insert(at, ins);
        break;
      }
      case 7:  // delete bytes
        if (!b.empty()) {
          size_t at = pick(b.size());
          b.erase(at, 1 + rng() % 8);
        }
        break;
      case 8:  // duplicate a chunk
        if (!b.empty()) {
          size_t at = pick(b.size());
          size_t n = std::min<size_t>(1 + rng() % 64, b.size() - at);
          b.insert(pick(b.size() + 1), b.substr(at, n));
        }
        break;
      default:  // a long run of one byte (long lines, long names)
        b.insert(pick(b.size() + 1), Bytes(1 + rng() % 3000, rng() % 2 ? 'x' : '\x82'));
        break;
    }
  }
  return b;
}

// The variants of a seed: every truncation of a small seed, then random edits.
uint32_t seed_shift() {
  const char* env = std::getenv("TESSEL_SWEEP_SEED");
  return env ? uint32_t(std::strtoul(env, nullptr, 10)) * 1000 : 0;
}

template <class Feed>
void sweep(const Bytes& seed, uint32_t seed_number, int count, Feed&& feed) {
  if (seed.size() <= 512)
    for (size_t n = 0; n < seed.size(); ++n) feed(seed.substr(0, n));
  std::mt19937 rng(seed_number + seed_shift());
  for (int i = 0; i < count; ++i) feed(mutate(seed, rng));
}

Bytes archive(int version, const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<arc_member> list;
  for (const auto& [name, data] : members) list.push_back({name, {data.begin(), data.end()}});
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(arc_build_bytes(list, version, arc_damage::none, &out, &error)) << error;
  return Bytes(out.begin(), out.end());
}

// Reads a text file the way scripts do, mixing the three readers; every call returns, and the
// readers reach the end within a bound set by the file's size.
void read_text(FILE* f, size_t size, std::mt19937& rng) {
  ASSERT_NE(f, nullptr);
  int32_t h = textfile::open_reader(f);
  size_t limit = 2 * size + 16;
  size_t calls = 0;
  for (;; ++calls) {
    ASSERT_LT(calls, limit) << "the readers never reach the end";
    std::string item;
    bool more;
    switch (rng() % 3) {
      case 0:
        more = textfile::next_item(h, &item);
        // An item ends at the first comma, and a line at its break.
        EXPECT_EQ(item.find_first_of(",\n"), std::string::npos);
        break;
      case 1:
        more = !textfile::read_line(h).empty();
        break;
      default:
        more = !textfile::read_line_any(h).empty();
        break;
    }
    ASSERT_LE(item.size(), textfile::kLineLimit);
    if (!more && !textfile::next_item(h, &item)) break;
  }
  textfile::close(h);
}

class InputSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset();
    testing_support::catch_process_exit();
    host::set_box_answers({IDCANCEL});
  }
  void TearDown() override { engine_test_reset(); }
  TempDir dir;
};

// Archives: a damaged one ends the process with the damage box; one that registers serves every
// member it lists from inside the file, in both modes.
TEST_F(InputSweep, Archives) {
  const std::vector<std::pair<std::string, std::string>> members = {
      {"a.png", "aaaa"},
      {"b.txt", "1,2,3\r\nline two ; note\r\n"},
      {"c.ogg", std::string(40, 'c')},
      {"empty.dat", ""},
      {"\x83\x7C.txt", "\x82\xA0\x82"},  // ends in a lead byte
  };
  std::vector<std::string> names;
  for (const auto& m : members) names.push_back(m.first);
  names.push_back("missing.png");
  std::mt19937 rng(7);
  const std::string path = dir.path() + "/m";
  const std::string expected_box = "ファイル[" + path + "]が破損しています。再インストールしてください";
  int registered = 0, refused = 0;
  auto feed = [&](const Bytes& bytes) {
    platform_reset_all();
    dir.write("m.arc", bytes);
    int kind = -2;
    try {
      kind = src_register(path.c_str(), 0);
    } catch (const ProcessExit& e) {
      ++refused;
      EXPECT_EQ(e.code, -1);
      auto log = host::take_box_log();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_NE(log[0].find(expected_box), std::string::npos) << log[0];
      return;
    }
    ++registered;
    ASSERT_TRUE(kind == 1 || kind == 2) << kind;
    ASSERT_TRUE(host::take_box_log().empty());
    data_source* src = src_find(path.c_str());
    ASSERT_NE(src, nullptr);
    // Every listed member lies inside the file.
    auto inside = [&](uint64_t offset, uint64_t size) {
      EXPECT_LE(offset + size, bytes.size()) << offset << "+" << size;
    };
    if (src->crc32_index)
      for (const auto& e : *src->crc32_index) inside(e.offset, e.size);
    if (src->crc64_index)
      for (const auto& e : *src->crc64_index) inside(e.offset, e.size);
    for (const auto& name : names) {
      if (!src_exists(name.c_str())) continue;
      int64_t size = src_file_size(name.c_str());
      ASSERT_GE(size, 0);
      ASSERT_LE(uint64_t(size), bytes.size());
      FILE* f = Ffopen(name.c_str(), "rb");
      std::string data(size_t(size), '\0');
      EXPECT_EQ(std::fread(data.data(), 1, data.size(), f), data.size()) << name;
      std::fclose(f);
      read_text(Ffopen(name.c_str(), "rt"), size_t(size), rng);
    }
    EXPECT_TRUE(host::take_box_log().empty());
  };
  const int n = rounds(150);
  uint32_t seed_number = 1;
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    sweep(archive(version, members), seed_number++, n, feed);
    sweep(archive(version, {{"x.bin", "x"}}), seed_number++, n / 3, feed);
    sweep(archive(version, {}), seed_number++, n / 3, feed);
  }
  EXPECT_GT(registered, 0);
  EXPECT_GT(refused, 0);
}

// Folder sources: file and folder names as found on disk (brackets, dots, Japanese, bytes that
// are no UTF-8, a lead byte at the end). Registering scans them all; every key found is then
// looked up and sized.
TEST_F(InputSweep, FolderNames) {
  const char* const pieces[] = {
      "[",  "]",  ".",    "a",    "B",      "\\", "\x82", "\xFF",     "\xE3\x81\x82", "..", ";",
      " ",  "%",  "~",    ".txt", ".png",   ".lnk", "backup", "[x", "y]", "\x81\x5C", "\x5C"};
  host::set_box_answers({IDRETRY});  // two files of one key ask Retry, which goes on
  std::mt19937 rng(41 + seed_shift());
  auto name = [&] {
    std::string n;
    int parts = 1 + int(rng() % 6);
    for (int i = 0; i < parts; ++i) n += pieces[rng() % std::size(pieces)];
    return n == "." || n == ".." ? n + "x" : n;
  };
  const int n = rounds(40);
  for (int round = 0; round < n; ++round) {
    platform_reset_all();
    const std::string root = dir.path() + "/f" + std::to_string(round);
    std::filesystem::create_directories(root);
    for (int i = 0, files = 1 + int(rng() % 6); i < files; ++i) {
      std::string rel = name();
      if (rng() % 2) rel = name() + "/" + rel;
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path(), ec);
      std::ofstream(root + "/" + rel, std::ios::binary) << rel;
      // Now and then a link back to the source's folder, beside the file.
      if (rng() % 4 == 0)
        std::filesystem::create_directory_symlink(
            root, std::filesystem::path(root + "/" + rel).parent_path() / ("up" + std::to_string(i)),
            ec);
    }
    const size_t files_written = [&] {
      size_t n = 0;
      for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        n += e.is_regular_file() && !e.is_symlink();
      return n;
    }();
    int kind = src_register(root.c_str(), 0);
    ASSERT_TRUE(kind == 0 || kind == -1) << kind;
    if (data_source* src = src_find(root.c_str()); src && src->folder_index) {
      // No folder is listed twice, however the links run.
      EXPECT_LE(src->folder_index->size(), files_written);
      for (const auto& e : *src->folder_index) {
        src_exists(e.name.c_str());
        EXPECT_GE(src_file_size(e.name.c_str()), 0);
        src_file_time(e.name.c_str());
      }
    }
    host::take_box_log();
    std::filesystem::remove_all(root);
  }
}

// The environment file, loose and as an archive member: every load returns, and every key it
// gave reads back within the line it came from.
TEST_F(InputSweep, EnvironmentFile) {
  const Bytes seed =
      "CLIENT_WIDTH\t800\r\n"
      "CLIENT_HEIGHT 600\r\n"
      "TITLEBAR \x83\x65\x83\x58\x83\x67|\x83\x7C|x\r\n"
      "// comment\r\n"
      "/REG_GLOBAL no\r\n"
      "REG_GLOBAL GAME\r\n"
      "MUSICVOL -99999999999\r\n"
      "ALTGENDER \x82\n"
      "NOVALUE\n"
      "\r\n"
      "FITTOSCREEN 2\n"
      "[EOF]\n"
      "AFTER 1\n";
  host::settings_set_root(dir.path() + "/store");
  const int n = rounds(400);
  int variant = 0;
  auto feed = [&](const Bytes& bytes) {
    platform_reset_all();
    src_base_folder_set(dir.path().c_str());
    const char* name = "tessel.env";
    if (++variant % 4 == 0) {
      // Read through an archive member in text mode, as a packed game ships it.
      std::filesystem::remove(dir.path() + "/tessel.env");
      dir.write("pack.arc", archive(2, {{"tessel.env", bytes}}));
      ASSERT_EQ(src_register((dir.path() + "/pack").c_str(), 0), 1);
    } else {
      dir.write("tessel.env", bytes);
    }
    ASSERT_EQ(env_load(name), 0);
    char buf[2048];
    for (const char* key : {"CLIENT_WIDTH", "TITLEBAR", "REG_GLOBAL", "ALTGENDER", "AFTER", "x"}) {
      const char* v = env_value(key);
      if (v) {
        // A value is one token: no control byte, and a blank only where a "|" stood.
        EXPECT_LT(std::strlen(v), 512u);
        for (const char* c = v; *c; ++c) EXPECT_TRUE(uint8_t(*c) > 0x20 || *c == ' ') << key;
      }
      env_get_string(key, buf, 8, "def");
      EXPECT_LT(std::strlen(buf), 8u);
      env_get_int(key, 0);
    }
    env_client_width();
    env_titlebar();
    // The store's key names come from the file: whatever they hold, a write stays inside the
    // store's root and reads back.
    // (One value for all: the store then only writes a key it has not seen yet.)
    if (reg_write_int(reg_global_name(), reg_local_name(), "Probe", 7) == 0) {
      EXPECT_EQ(reg_read_int(reg_global_name(), reg_local_name(), "Probe", -1), 7);
    }
    env_alt_gender();
    env_music_vol();
    EXPECT_TRUE(host::take_box_log().empty());
    std::filesystem::remove(dir.path() + "/pack.arc");
  };
  sweep(seed, 11, n, feed);
  // More lines than are read, each long.
  Bytes many;
  for (int i = 0; i < 450; ++i) many += "K" + std::to_string(i) + " " + std::string(600, 'v') + "\n";
  sweep(many, 12, n / 20, feed);
  // Every key written sits below the store's one top key.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/store"))
    EXPECT_EQ(e.path().filename(), "software");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_TRUE(e.path().filename() == "store" || e.path().filename() == "tessel.env")
        << e.path();
}

// The settings store's values file, damaged on disk: reads give a value or the default, and the
// next write still replaces the file.
TEST_F(InputSweep, SettingsValuesFile) {
  host::settings_set_root(dir.path() + "/store");
  const char* key = "Software\\TESSEL_SYSTEM\\TESSEL_RUNTIME";
  ASSERT_EQ(reg_write_int("TESSEL_SYSTEM", "TESSEL_RUNTIME", "RegWidth3", 1024), 0);
  ASSERT_EQ(reg_set_string("TESSEL_SYSTEM", "TESSEL_RUNTIME", "Text", "a b%c\x82\xA0"), 0);
  ASSERT_TRUE(host::settings_write_other(key, "Other", "1"));
  ASSERT_EQ(reg_write_int("TESSEL_SYSTEM", "TESSEL_RUNTIME", "JoyUse", 2), 0);
  const std::string file = dir.path() + "/store/software/tessel_system/tessel_runtime/.values";
  std::vector<uint8_t> stored;
  ASSERT_TRUE(host::read_file(file, &stored));
  const Bytes seed(stored.begin(), stored.end());
  int variant = 0;
  auto feed = [&](const Bytes& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    char buf[64];
    for (const char* name : {"RegWidth3", "Text", "Other", "JoyUse", "%", ""}) {
      reg_read_string("TESSEL_SYSTEM", "TESSEL_RUNTIME", name, "d", buf, sizeof buf);
      EXPECT_LT(std::strlen(buf), sizeof buf);
      reg_read_int("TESSEL_SYSTEM", "TESSEL_RUNTIME", name, 5);
    }
    int w = cfg_window_width();
    EXPECT_TRUE(w == 0 || (w >= 640 && w <= 2560)) << w;
    cfg_joyuse_get();
    std::vector<std::string> names;
    host::settings_value_names(key, &names);
    EXPECT_EQ(int(names.size()), host::settings_value_count(key));
    // Every writing syncs the disk: one variant in eight is written over.
    if (++variant % 8 == 0) {
      ASSERT_EQ(reg_write_int("TESSEL_SYSTEM", "TESSEL_RUNTIME", "JoyUse", variant), 0);
      EXPECT_EQ(reg_read_int("TESSEL_SYSTEM", "TESSEL_RUNTIME", "JoyUse", 5), variant);
    }
  };
  sweep(seed, 21, rounds(400), feed);
}

// Text files read by scripts: lines without ends, lines past the piece limit, Ctrl-Z, NULs and
// lead bytes at the end of a piece or of the file.
TEST_F(InputSweep, TextFiles) {
  const Bytes seed = "10, 20 ; comment\r\n\"a\", b,\n\x83\x5C,\x82\n" + std::string(2046, 'x') +
                     "\x82\xA0tail\r\r\n;only\n  30 // x\n\x1A after";
  std::mt19937 rng(31);
  int variant = 0;
  auto feed = [&](const Bytes& bytes) {
    if (++variant % 3 == 0) {
      // A member of an archive in text mode: the stream ends where the member ends.
      platform_reset_all();
      dir.write("t.arc", archive(3, {{"head.txt", "x,y\n\x82"}, {"t.txt", bytes}}));
      ASSERT_EQ(src_register((dir.path() + "/t").c_str(), 0), 2);
      read_text(Ffopen("t.txt", "rt"), bytes.size(), rng);
      return;
    }
    std::string path = dir.write("t.txt", bytes);
    read_text(host::open_file(path, "rb"), bytes.size(), rng);
  };
  sweep(seed, 32, rounds(400), feed);
  sweep("a,b\n\x81", 33, rounds(400) / 4, feed);
}

}  // namespace

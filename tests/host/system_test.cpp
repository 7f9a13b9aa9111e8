#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/encoding.h"
#include "host/headless/system_testing.h"
#include "host/reset.h"
#include "host/system.h"
#include "support/test_support.h"

using testing_support::TempDir;

TEST(HostSystem, ClockStartsFarFromZeroAndIsInjectable) {
  EXPECT_GT(host::clock_ms(), 1000000u);
  host::set_clock([] { return 42u; });
  EXPECT_EQ(host::clock_ms(), 42u);
  host::set_clock(nullptr);
}

TEST(HostSystem, ResolverMatchesMixedCaseAndBackslashes) {
  TempDir dir;
  dir.write("Data/BG/Title.png", "png");
  std::string want = dir.path() + "/Data/BG/Title.png";
  for (const char* spelling :
       {"\\data\\bg\\TITLE.PNG", "/DATA/Bg/title.png", "\\Data/BG\\Title.png"}) {
    EXPECT_EQ(host::resolve_path(dir.path() + spelling), want) << spelling;
  }
  // Missing components stay as written after the last match.
  EXPECT_EQ(host::resolve_path(dir.path() + "\\data\\New\\x.txt"), dir.path() + "/Data/New/x.txt");
  // Two spellings on disk and a third asked for: always the same one, whatever the disk order.
  dir.write("Data/BG/TITLE.png", "other");
  dir.write("Data/BG/title.PNG", "other");
  EXPECT_EQ(host::resolve_path(dir.path() + "/data/bg/Title.Png"),
            dir.path() + "/Data/BG/TITLE.png");
  // A spelling that exists as written is taken as it is.
  EXPECT_EQ(host::resolve_path(dir.path() + "/Data/BG/title.PNG"),
            dir.path() + "/Data/BG/title.PNG");
  FILE* f = host::open_file(dir.path() + "\\DATA\\bg\\title.PNG", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(HostSystem, ResolverConvertsShiftJisNames) {
  TempDir dir;
  // Literals of the program are Shift-JIS; u8 literals give the UTF-8 name on disk.
  dir.write(reinterpret_cast<const char*>(u8"背景.txt"), "x");
  std::string sjis = "背景.txt";
  EXPECT_TRUE(host::is_file(host::resolve_path(dir.path() + "/" + sjis)));
}

TEST(HostSystem, EncodingRoundTripAndBadBytes) {
  std::string utf8 = reinterpret_cast<const char*>(u8"ソ表示 : スプライト");
  std::string sjis = host::utf8_to_sjis(utf8);
  EXPECT_EQ(sjis, "ソ表示 : スプライト");
  EXPECT_EQ(static_cast<unsigned char>(sjis[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(sjis[1]), 0x5C);
  EXPECT_EQ(host::sjis_to_utf8(sjis), utf8);
  EXPECT_EQ(host::sjis_to_utf8("a\x81"), "a?");  // a cut double-byte character
  // A character the code page lacks is one "?", whatever its length in UTF-8.
  EXPECT_EQ(host::utf8_to_sjis(reinterpret_cast<const char*>(u8"a\U0001F600b\u00E9c")), "a?b?c");
  EXPECT_EQ(host::utf8_to_sjis("x\xE3\x81"), "x?");  // cut at the end
  // The code page's own forms: wave dash, full-width tilde, NEC and IBM extensions.
  EXPECT_EQ(host::utf8_to_sjis(reinterpret_cast<const char*>(u8"\uFF5E\u2460\u2170")),
            "\x81\x60\x87\x40\xFA\x40");
  EXPECT_EQ(host::sjis_to_utf8("\x81\x60\x87\x40"),
            reinterpret_cast<const char*>(u8"\uFF5E\u2460"));
}

TEST(HostSystem, AtomicWriteReplacesWholeFiles) {
  TempDir dir;
  std::string path = dir.path() + "/save.dat";
  std::vector<uint8_t> a{1, 2, 3}, b{4, 5};
  ASSERT_TRUE(host::atomic_write(path, a));
  ASSERT_TRUE(host::atomic_write(path, b));
  std::vector<uint8_t> got;
  ASSERT_TRUE(host::read_file(path, &got));
  EXPECT_EQ(got, b);
  EXPECT_FALSE(host::atomic_write(dir.path() + "/missing/x", a));
  EXPECT_EQ(testing_support::regular_files(dir.path()), 1);  // no temporary left behind
}

// Names up to the longest a folder entry allows are replaced too: the temporary beside them is
// named from a shortened copy.
TEST(HostSystem, AtomicWriteReplacesFilesWithTheLongestNames) {
  TempDir dir;
  for (size_t length : {200u, 240u, 255u}) {
    const std::string path = dir.path() + "/" + std::string(length - 4, 's') + ".dat";
    ASSERT_TRUE(host::atomic_write(path, std::vector<uint8_t>{1, 2})) << length;
    ASSERT_TRUE(host::atomic_write(path, std::vector<uint8_t>{3})) << length;
    std::vector<uint8_t> got;
    ASSERT_TRUE(host::read_file(path, &got)) << length;
    EXPECT_EQ(got, std::vector<uint8_t>{3}) << length;
  }
  EXPECT_EQ(testing_support::regular_files(dir.path()), 3);  // no temporary left behind
}

// A write that fails part-way, here at the file-size limit as it would on a full disk: the
// first part reaches the temporary file, the rest is refused, and the old file stays whole.
TEST(HostSystem, AtomicWriteThatFailsPartWayLeavesTheOldFileWhole) {
  TempDir dir;
  std::string path = dir.path() + "/save.dat";
  const std::vector<uint8_t> old_data(3000, 'o');
  ASSERT_TRUE(host::atomic_write(path, old_data));
  bool written;
  {
    testing_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    written = host::atomic_write(path, std::vector<uint8_t>(10000, 'n'));
  }
  EXPECT_FALSE(written);
  std::vector<uint8_t> got;
  ASSERT_TRUE(host::read_file(path, &got));
  EXPECT_EQ(got, old_data);
  EXPECT_EQ(testing_support::regular_files(dir.path()), 1);  // no temporary left behind
}

TEST(HostSystem, FileTimesCountFrom1601) {
  TempDir dir;
  std::string path = dir.write("f", "x");
  uint64_t t = 0;
  ASSERT_TRUE(host::file_time(path, &t));
  // 2020-01-01 in 100-ns units since 1601 is about 1.3e17.
  EXPECT_GT(t, 132223104000000000ull);
  EXPECT_FALSE(host::file_time(dir.path() + "/none", &t));
  // An exact time: 2001-01-01 00:00:00.1234567 UTC.
  using namespace std::chrono;
  auto when = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(978307200) + nanoseconds(123456700)));
  std::filesystem::last_write_time(path, file_clock::from_sys(when));
  ASSERT_TRUE(host::file_time(path, &t));
  EXPECT_EQ(t, 116444736000000000ull + 978307200ull * 10000000ull + 1234567ull);
  // Before 1970 the count stays positive and exact.
  auto early = system_clock::time_point(seconds(-315619200));
  std::filesystem::last_write_time(path, file_clock::from_sys(early));
  ASSERT_TRUE(host::file_time(path, &t));
  EXPECT_EQ(t, 116444736000000000ull - 315619200ull * 10000000ull);
}

TEST(HostSystem, LocalTimeIsInjectableAndRealTimeIsSane) {
  host::set_local_time([] { return host::LocalTime{2024, 2, 29, 23, 59, 58, 999, 4}; });
  host::LocalTime t = host::local_time();
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.weekday, 4);
  host::set_local_time(nullptr);
  t = host::local_time();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.millisecond >= 0 && t.millisecond < 1000 && t.weekday >= 0 && t.weekday < 7);
}

TEST(HostSystem, MakeDirectoriesAndListing) {
  TempDir dir;
  std::string before = host::current_directory();
  ASSERT_TRUE(host::make_directories(dir.path() + "/x/y/z"));
  EXPECT_EQ(host::current_directory(), before);
  dir.write("x/.hidden", "");
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(host::list_directory(dir.path() + "/x", &entries));
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    if (e.name == "y") {
      EXPECT_TRUE(e.is_dir);
    }
    if (e.name == ".hidden") {
      EXPECT_TRUE(e.hidden);
    }
  }
}

namespace {
std::vector<int> g_order;
}

TEST(HostSystem, ExitHandlersRunLastFirstThenTheExit) {
  testing_support::catch_process_exit();
  host::reset_exit_handlers();
  g_order.clear();
  host::add_exit_handler([] { g_order.push_back(1); });
  host::add_exit_handler([] { g_order.push_back(2); });
  try {
    host::exit_process(7);
  } catch (const testing_support::ProcessExit& e) {
    EXPECT_EQ(e.code, 7);
  }
  EXPECT_EQ(g_order, (std::vector<int>{2, 1}));
  host::set_exit_function(nullptr);
}

TEST(HostSystem, ProcessesStartByArgumentList) {
  TempDir dir;
  // A file name with shell characters must reach the program as one plain argument.
  std::string name = dir.path() + "/a;touch x";
  int pid = host::start_process({"touch", name});
  ASSERT_GT(pid, 0);
  while (host::process_running(pid)) host::sleep_ms(1);
  EXPECT_TRUE(host::is_file(name));
  EXPECT_FALSE(host::is_file(dir.path() + "/x"));
  EXPECT_EQ(host::start_process({"/nonexistent/program"}), -1);
}

namespace {
// Sets environment variables for one test and puts the old values back.
class EnvScope {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
    unsetenv(name);
  }
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};
}  // namespace

TEST(HostSystem, UserFoldersComeFromTheXdgUserDirsFile) {
  TempDir config, homedir;
  EnvScope env;
  env.set("HOME", homedir.path());
  env.set("XDG_CONFIG_HOME", config.path());
  config.write("user-dirs.dirs",
               reinterpret_cast<const char*>(u8"# written by the desktop\n"
                                             u8"XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                                             u8"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"));
  EXPECT_EQ(host::config_directory(), config.path());
  EXPECT_EQ(host::documents_directory(), "/srv/docs");
  EXPECT_EQ(host::desktop_directory(),
            homedir.path() + reinterpret_cast<const char*>(u8"/デスクトップ"));
  // A relative value or a missing file falls back to the usual folder under $HOME.
  config.write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"docs\"\n");
  EXPECT_EQ(host::documents_directory(), homedir.path() + "/Documents");
  EXPECT_EQ(host::desktop_directory(), homedir.path() + "/Desktop");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(host::config_directory(), homedir.path() + "/.config");
  EXPECT_EQ(host::documents_directory(), homedir.path() + "/Documents");
}

TEST(HostSystem, DocumentsOpenWithTheDesktopOpenerAsOneArgument) {
  TempDir bin, out;
  std::string log = out.path() + "/log";
  std::string tool = bin.write("xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + log + "\"\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  EnvScope env;
  const char* path = std::getenv("PATH");
  env.set("PATH", bin.path() + ":" + (path ? path : ""));
  ASSERT_TRUE(host::open_document("/games/help me; rm -rf x.html"));
  std::vector<uint8_t> data;
  for (int i = 0; i < 5000 && !host::is_file(log); ++i) host::sleep_ms(1);
  for (int i = 0; i < 5000; ++i) {
    if (host::read_file(log, &data) && !data.empty()) break;
    host::sleep_ms(1);
  }
  EXPECT_EQ(std::string(data.begin(), data.end()), "/games/help me; rm -rf x.html|");
  env.set("PATH", "/nonexistent");
  EXPECT_FALSE(host::open_document("x.html"));
}

TEST(HostSystem, WaitProcessGivesTheExitCode) {
  EXPECT_EQ(host::wait_process(host::start_process({"sh", "-c", "exit 3"})), 3);
  EXPECT_EQ(host::wait_process(host::start_process({"true"})), 0);
  EXPECT_EQ(host::wait_process(-1), -1);
}

TEST(HostSystem, AtomicWritesFromTwoThreadsLeaveOneWholeFile) {
  TempDir dir;
  std::string path = dir.path() + "/system.dat";
  std::vector<uint8_t> a(64 * 1024, 0xAA), b(48 * 1024, 0xBB);
  std::atomic<int> failures{0};
  auto writer = [&](const std::vector<uint8_t>& data) {
    for (int i = 0; i < 50; ++i) failures += host::atomic_write(path, data) ? 0 : 1;
  };
  std::thread t1(writer, std::cref(a)), t2(writer, std::cref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<uint8_t> got;
  ASSERT_TRUE(host::read_file(path, &got));
  EXPECT_TRUE(got == a || got == b);
  EXPECT_EQ(testing_support::regular_files(dir.path()), 1);
}

// Each index runs once, on a thread of its own, and all have ended when the call returns.
TEST(HostSystem, RunThreadsRunsEachIndexOnItsOwnThreadAndWaits) {
  struct Seen {
    std::atomic<int> runs[6];
    std::thread::id ids[6];
  } seen{};
  const int started = host::run_threads(
      6,
      [](void* context, int k) {
        Seen* s = static_cast<Seen*>(context);
        host::sleep_ms(k == 5 ? 20 : 1);
        s->ids[k] = std::this_thread::get_id();
        s->runs[k]++;
      },
      &seen);
  EXPECT_EQ(started, 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(seen.runs[k].load(), 1) << k;
    EXPECT_NE(seen.ids[k], std::this_thread::get_id()) << k;
    for (int j = 0; j < k; ++j) EXPECT_NE(seen.ids[k], seen.ids[j]) << j << " " << k;
  }
  EXPECT_EQ(host::run_threads(
                0, [](void*, int) { ADD_FAILURE(); }, nullptr),
            0);
}

// The pool's threads are kept: a second call runs each index on the same thread as the first.
// Indices no pooled thread takes (a worker that cannot be started, an index from 8 up) run on
// the calling thread, and a call made from inside a call runs there too instead of waiting.
TEST(HostSystem, RunThreadsKeepsItsWorkersAndFallsBackToTheCaller) {
  struct Seen {
    std::atomic<int> runs[10];
    std::thread::id ids[10];
  };
  auto record = [](void* context, int k) {
    Seen* s = static_cast<Seen*>(context);
    s->ids[k] = std::this_thread::get_id();
    s->runs[k]++;
  };
  Seen first{}, second{};
  EXPECT_EQ(host::run_threads(8, record, &first), 8);
  EXPECT_EQ(host::run_threads(8, record, &second), 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(first.ids[k], second.ids[k]) << k;

  struct Case {
    int limit, count, pooled;
  } cases[] = {{2, 5, 2}, {0, 3, 0}, {-1, 10, 8}};
  for (const Case& c : cases) {
    host::set_worker_limit(c.limit);
    Seen seen{};
    EXPECT_EQ(host::run_threads(c.count, record, &seen), c.pooled) << c.limit;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(seen.runs[k].load(), 1) << c.limit << " " << k;
      EXPECT_EQ(seen.ids[k] == std::this_thread::get_id(), k >= c.pooled) << c.limit << " " << k;
    }
  }
  host::set_worker_limit(1);
  host::reset_all();  // restores all 8 workers
  Seen seen{};
  EXPECT_EQ(host::run_threads(8, record, &seen), 8);

  struct Nested {
    int inner = -1;
    std::thread::id outer_id, inner_id;
  } nested;
  EXPECT_EQ(host::run_threads(
                1,
                [](void* context, int) {
                  Nested* n = static_cast<Nested*>(context);
                  n->outer_id = std::this_thread::get_id();
                  n->inner = host::run_threads(
                      1,
                      [](void* c, int) {
                        static_cast<Nested*>(c)->inner_id = std::this_thread::get_id();
                      },
                      n);
                },
                &nested),
            1);
  EXPECT_EQ(nested.inner, 0);
  EXPECT_EQ(nested.inner_id, nested.outer_id);
}

// With caller_takes_first index 0 runs on the calling thread and the others go to their workers
// (the caller runs those a worker has not started yet); the count is what was handed to workers.
// A worker limit still sends the rest to the caller, and every index runs exactly once.
TEST(HostSystem, RunThreadsCallerTakesTheFirstIndex) {
  struct Seen {
    std::atomic<int> runs[8];
    std::thread::id ids[8];
  };
  auto record = [](void* context, int k) {
    Seen* s = static_cast<Seen*>(context);
    s->ids[k] = std::this_thread::get_id();
    s->runs[k]++;
  };
  struct Case {
    int limit, count, pooled;
  } cases[] = {{8, 8, 7}, {8, 1, 0}, {3, 6, 2}, {0, 4, 0}};
  for (const Case& c : cases) {
    host::set_worker_limit(c.limit);
    Seen seen{};
    EXPECT_EQ(host::run_threads(c.count, record, &seen, true), c.pooled) << c.limit;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(seen.runs[k].load(), 1) << c.limit << " " << k;
      if (k == 0 || k >= c.limit) {
        EXPECT_EQ(seen.ids[k], std::this_thread::get_id()) << c.limit << " " << k;
      }
    }
  }
  host::set_worker_limit(-1);
}

// Many calls in a row, some right after the last (the workers still polling) and some after a
// pause long enough for them to park: every index runs exactly once per call, and its writes
// are seen by the caller when the call returns (a lost wake-up would hang here).
TEST(HostSystem, RunThreadsBackToBackAndAfterParking) {
  struct Work {
    int round = 0;
    int value[8] = {};
  } work;
  for (int round = 1; round <= 300; ++round) {
    work.round = round;
    const int count = 1 + round % 8;
    const bool caller_first = round % 3 == 0;
    host::run_threads(
        count,
        [](void* c, int k) { static_cast<Work*>(c)->value[k] += static_cast<Work*>(c)->round; },
        &work, caller_first);
    for (int k = 0; k < 8; ++k) {
      // value[k] is the sum of the rounds whose count exceeded k.
      int want = 0;
      for (int r = 1; r <= round; ++r) want += (1 + r % 8 > k) ? r : 0;
      ASSERT_EQ(work.value[k], want) << round << " " << k;
    }
    if (round % 50 == 0) host::sleep_ms(5);
  }
}

TEST(HostSystem, DebugOutputIsCaughtByTests) {
  static std::string caught;
  caught.clear();
  host::set_debug_output([](const char* t) { caught += t; });
  host::debug_output("one\n");
  host::debug_output(nullptr);
  EXPECT_EQ(caught, "one\n");
  host::reset_all();
  host::debug_output("to stderr\n");  // the reset restores stderr
  EXPECT_EQ(caught, "one\n");
}

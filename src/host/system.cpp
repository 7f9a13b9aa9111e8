#include "host/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "host/encoding.h"
#include "host/headless/system_testing.h"
#include "host/state.h"

extern char** environ;

namespace host {
namespace {

// What tests inject, and the exit handlers; reset as one by host::reset_all.
struct SystemState {
  ClockFn clock = nullptr;
  LocalTimeFn local_time = nullptr;
  ExitFn exit = nullptr;
  DebugOutputFn debug_output = nullptr;
  int worker_limit = 8;                    // pooled threads run_threads may use
  std::vector<ExitHandler> exit_handlers;  // under g_exit_mutex
};
SystemState g;
std::mutex g_exit_mutex;

std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

std::string home() { return env_or("HOME", "/tmp"); }

// Reads one key of the XDG user-dirs file ("XDG_DOCUMENTS_DIR="$HOME/Documents"").
std::string xdg_user_dir(const char* key, const char* fallback) {
  std::string file = config_directory() + "/user-dirs.dirs";
  std::vector<uint8_t> data;
  if (read_file(file, &data)) {
    std::string text(data.begin(), data.end());
    std::string k = std::string(key) + "=";
    size_t pos = 0;
    while ((pos = text.find(k, pos)) != std::string::npos) {
      if (pos == 0 || text[pos - 1] == '\n') {
        size_t end = text.find('\n', pos);
        std::string value = text.substr(
            pos + k.size(), end == std::string::npos ? std::string::npos : end - pos - k.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home() + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
      }
      pos += k.size();
    }
  }
  return home() + "/" + fallback;
}

}  // namespace

uint32_t clock_ms() {
  if (g.clock) return g.clock();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Offset so that the clock starts far from 0: 0 means "no time" in many records.
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms + 0x40000000u);
}

void set_clock(ClockFn fn) { g.clock = fn; }

void sleep_ms(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

LocalTime local_time() {
  if (g.local_time) return g.local_time();
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  return {t.tm_year + 1900,
          t.tm_mon + 1,
          t.tm_mday,
          t.tm_hour,
          t.tm_min,
          t.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000),
          t.tm_wday};
}

void set_local_time(LocalTimeFn fn) { g.local_time = fn; }

std::string resolve_path(std::string_view sjis_path) {
  std::string path = sjis_to_utf8(sjis_path);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) return path;
  // Walk the components; keep each that exists as written, else look for a case-insensitive match.
  std::string out;
  size_t pos = 0;
  if (path[0] == '/') {
    out = "/";
    pos = 1;
  }
  bool missing = false;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part =
        path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = (slash == std::string::npos) ? path.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::string dir = out.empty() ? "." : out;
    std::string candidate = out + part;
    struct stat st {};
    if (!missing && part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0) {
      std::vector<DirEntry> entries;
      bool found = false;
      if (list_directory(dir, &entries)) {
        // Several spellings of one name: the smallest, so the choice does not follow disk order.
        const std::string* best = nullptr;
        for (const auto& e : entries) {
          if (ascii_iequal(e.name, part) && (best == nullptr || e.name < *best)) best = &e.name;
        }
        if (best != nullptr) {
          candidate = out + *best;
          found = true;
        }
      }
      if (!found) missing = true;
    }
    out = candidate;
    if (pos <= path.size()) out += "/";
  }
  if (out.size() > 1 && out.back() == '/' && !(path.size() && path.back() == '/')) out.pop_back();
  return out;
}

FILE* open_file(std::string_view sjis_path, const char* mode) {
  std::string native = resolve_path(sjis_path);
  if (native.empty()) return nullptr;
  // A folder opens under "r" on Linux; the engine expects a file.
  struct stat st {};
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  return std::fopen(native.c_str(), mode);
}

bool is_directory(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_id(const std::string& native, FileId* out) {
  struct stat st {};
  if (stat(native.c_str(), &st) != 0) return false;
  *out = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool is_file(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool file_time(const std::string& native, uint64_t* out) {
  struct stat st {};
  if (stat(native.c_str(), &st) != 0) return false;
  // 100-ns intervals between 1601-01-01 and 1970-01-01.
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  *out =
      kEpochDelta + uint64_t(st.st_mtim.tv_sec) * 10000000ull + uint64_t(st.st_mtim.tv_nsec) / 100u;
  return true;
}

bool file_size(const std::string& native, uint64_t* out) {
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *out = static_cast<uint64_t>(st.st_size);
  return true;
}

bool list_directory(const std::string& native, std::vector<DirEntry>* out) {
  out->clear();
  DIR* d = opendir(native.empty() ? "." : native.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir = false;
    if (e->d_type == DT_DIR) {
      dir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      dir = is_directory(native + "/" + name);
    }
    out->push_back({name, dir, name[0] == '.'});
  }
  closedir(d);
  return true;
}

bool make_directories(const std::string& native) {
  if (native.empty()) return false;
  std::string prefix;
  size_t pos = 0;
  while (pos <= native.size()) {
    size_t slash = native.find('/', pos);
    prefix = native.substr(0, slash == std::string::npos ? native.size() : slash);
    pos = (slash == std::string::npos) ? native.size() + 1 : slash + 1;
    if (prefix.empty()) continue;
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return is_directory(native);
}

bool atomic_write(const std::string& native, std::span<const uint8_t> data) {
  // Unique per call, so two threads replacing the same file never share a temporary; O_EXCL so
  // a leftover of another process is never written through. The file's own name is cut so the
  // temporary's still fits a folder entry (a name of up to 255 bytes can then be replaced too).
  static std::atomic<unsigned> serial{0};
  const size_t slash = native.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    const std::string suffix = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    const size_t keep = std::min(native.size() - base, size_t{NAME_MAX} - suffix.size());
    tmp = native.substr(0, base + keep) + suffix;
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), native.c_str()) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

bool read_file(const std::string& native, std::vector<uint8_t>* out) {
  out->clear();
  FILE* f = std::fopen(native.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool remove_file(const std::string& native) { return unlink(native.c_str()) == 0; }

std::string current_directory() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

bool set_current_directory(const std::string& native) {
  return !native.empty() && chdir(native.c_str()) == 0;
}

std::string program_directory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return current_directory();
  std::string p(buf, static_cast<size_t>(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : p.substr(0, slash);
}

std::string config_directory() { return env_or("XDG_CONFIG_HOME", home() + "/.config"); }
std::string documents_directory() { return xdg_user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
std::string desktop_directory() { return xdg_user_dir("XDG_DESKTOP_DIR", "Desktop"); }

int processor_count() {
  // The processors this process may run on (a container or taskset may allow fewer than the
  // machine has), else those online.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    return CPU_COUNT(&allowed);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {

constexpr int kPoolWorkers = 8;
// How long a worker keeps polling for the next call after finishing one, and the caller for the
// end of its call, before parking. Waking a parked thread costs 30-100 us on the shared machine
// (the processor it slept on must be woken first), so calls made one right after the other, as
// the compositor's bands and the scaler's in one frame are, find the workers polling; a frame
// later they are parked again. After the first rounds each poll also yields, so a thread waiting
// for the same processor gets it first.
constexpr int64_t kIdlePollNs = 300000;
constexpr int64_t kDonePollNs = 2000000;

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

int64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// Polls until ready() holds or ns have passed; true when it holds. The first rounds only pause
// (a band that ends at once, a call made right after the last); then each round also yields.
template <class Ready>
bool poll_for(Ready ready, int64_t ns) {
  for (int i = 0; i < 64; ++i) {
    if (ready()) return true;
    cpu_relax();
  }
  const int64_t end = monotonic_ns() + ns;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      cpu_relax();
    }
    if (monotonic_ns() >= end) return ready();
    sched_yield();
  }
}

// One pooled thread. The caller fills fn, context and index, clears taken and raises go; whoever
// sets taken first (the worker, or a caller that takes late workers' indices) runs the index.
// The worker reads the fields only after it has taken the index, and the caller writes them
// again only after every taken index is done, so they need no lock. A worker polls go for a
// while, then parks on its condition variable; parked (set under m) tells the caller to wake it.
// Each on cache lines of its own: the caller writes one while another worker polls its go.
struct alignas(64) PoolWorker {
  std::atomic<uint32_t> go{0};
  std::atomic<bool> taken{true};
  std::atomic<bool> parked{false};
  std::mutex m;
  std::condition_variable wake;
  ThreadFn fn = nullptr;
  void* context = nullptr;
  int index = 0;
  bool running = false;  // its thread exists; only the caller holding Pool::call touches it
};

struct Pool {
  std::mutex call;  // one call at a time; a second caller runs its indices itself
  PoolWorker workers[kPoolWorkers];
  alignas(64) std::atomic<int> remaining{0};  // indices handed out and not yet done
  std::atomic<bool> caller_parked{false};
  std::mutex done_m;
  std::condition_variable done;
};

// Never destroyed: the pool's threads stay parked in it while the process ends, so no static
// destructor may run under them.
Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}

// Sequentially consistent flags on both sides: either the waiter sees the change before it
// parks, or the side making the change sees the waiter parked and wakes it under its mutex.
void* pool_main(void* arg) {
  PoolWorker* w = static_cast<PoolWorker*>(arg);
  Pool& p = pool();
  uint32_t seen = 0;
  for (;;) {
    if (!poll_for([&] { return w->go.load(std::memory_order_acquire) != seen; }, kIdlePollNs)) {
      std::unique_lock lock(w->m);
      w->parked.store(true);
      w->wake.wait(lock, [&] { return w->go.load() != seen; });
      w->parked.store(false);
    }
    seen = w->go.load(std::memory_order_acquire);
    // Taken already: the caller ran it while this thread was late.
    if (w->taken.exchange(true)) continue;
    w->fn(w->context, w->index);
    if (p.remaining.fetch_sub(1) == 1 && p.caller_parked.load()) {
      { std::lock_guard lock(p.done_m); }
      p.done.notify_one();
    }
  }
}

// Starts worker k's thread, detached (it is never joined: it parks between calls and goes with
// the process). False when the system refuses a thread.
bool start_worker(PoolWorker* w) {
  // Default stacks (8 MiB each) would reserve 64 MiB for eight threads that need little.
  constexpr size_t kStackBytes = 512u << 10;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kStackBytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  w->running = pthread_create(&thread, &attr, pool_main, w) == 0;
  pthread_attr_destroy(&attr);
  return w->running;
}

}  // namespace

void set_worker_limit(int count) { g.worker_limit = count < 0 ? kPoolWorkers : count; }

int run_threads(int count, ThreadFn fn, void* context, bool caller_takes_first) {
  if (count <= 0 || !fn) return 0;
  Pool& p = pool();
  std::unique_lock call(p.call, std::try_to_lock);
  if (!call.owns_lock()) {
    // Another call holds the pool (or fn itself asked for threads): waiting could deadlock.
    for (int k = 0; k < count; ++k) fn(context, k);
    return 0;
  }
  const int limit = std::min(g.worker_limit, kPoolWorkers);
  const int first = caller_takes_first ? 1 : 0;
  bool pooled[kPoolWorkers] = {};
  int handed = 0;
  for (int k = first; k < count && k < limit; ++k) {
    PoolWorker& w = p.workers[k];
    pooled[k] = w.running || start_worker(&w);
    handed += pooled[k];
  }
  p.remaining.store(handed, std::memory_order_relaxed);
  for (int k = first; k < count && k < kPoolWorkers; ++k) {
    if (!pooled[k]) continue;
    PoolWorker& w = p.workers[k];
    w.fn = fn;
    w.context = context;
    w.index = k;
    w.taken.store(false);
    w.go.fetch_add(1);
    if (w.parked.load()) {
      // Through the mutex, so the worker is waiting (or has seen go); notified after unlocking,
      // so it does not wake only to block on the mutex.
      { std::lock_guard lock(w.m); }
      w.wake.notify_one();
    }
  }
  // What no pooled thread took runs here while the pool works.
  for (int k = 0; k < count; ++k)
    if (k >= kPoolWorkers || !pooled[k]) fn(context, k);
  // A caller that works too then runs the indices whose workers have not started them yet (a
  // busy machine may leave a woken thread waiting for a processor far longer than a band takes).
  if (caller_takes_first)
    for (int k = first; k < count && k < kPoolWorkers; ++k)
      if (pooled[k] && !p.workers[k].taken.exchange(true)) {
        fn(context, k);
        p.remaining.fetch_sub(1);
      }
  if (!poll_for([&p] { return p.remaining.load(std::memory_order_acquire) == 0; }, kDonePollNs)) {
    std::unique_lock lock(p.done_m);
    p.caller_parked.store(true);
    p.done.wait(lock, [&p] { return p.remaining.load() == 0; });
    p.caller_parked.store(false);
  }
  return handed;
}

uint64_t physical_memory_available() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return uint64_t(si.freeram + si.bufferram) * si.mem_unit;
}

int start_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  return static_cast<int>(pid);
}

bool process_running(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid, &status, WNOHANG);
  return r == 0;
}

int wait_process(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
  }
  if (r != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool open_document(const std::string& native_or_url) {
  int pid = start_process({"xdg-open", native_or_url});
  if (pid <= 0) return false;
  // Nobody else waits for the opener: reap it so it leaves no zombie behind.
  std::thread([pid] { wait_process(pid); }).detach();
  return true;
}

bool single_instance_lock(std::string_view name) {
  // One lock file per name in the runtime folder; flock ends with the process.
  std::string dir = env_or("XDG_RUNTIME_DIR", "/tmp");
  std::string safe;
  for (unsigned char c : sjis_to_utf8(name)) safe += (std::isalnum(c) || c >= 0x80) ? char(c) : '_';
  std::string path = dir + "/tessel-" + safe + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;  // cannot tell: let the game run
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open for the life of the process
}

void add_exit_handler(ExitHandler fn) {
  std::lock_guard lock(g_exit_mutex);
  g.exit_handlers.push_back(fn);
}

void reset_exit_handlers() {
  std::lock_guard lock(g_exit_mutex);
  g.exit_handlers.clear();
}

void set_exit_function(ExitFn fn) { g.exit = fn; }

void set_debug_output(DebugOutputFn fn) { g.debug_output = fn; }

void debug_output(const char* text) {
  if (!text) return;
  if (g.debug_output) {
    g.debug_output(text);
    return;
  }
  std::fputs(text, stderr);
}

void state::reset_system() {
  std::lock_guard lock(g_exit_mutex);
  g = SystemState{};
}

void exit_process(int code) {
  std::vector<ExitHandler> handlers;
  {
    std::lock_guard lock(g_exit_mutex);
    handlers.swap(g.exit_handlers);
  }
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) (*it)();
  if (g.exit) {
    g.exit(code);
  }
  std::fflush(nullptr);
  // _exit: worker threads may still run, so no static destructor may run under them.
  _exit(code & 0xFF);
}

}  // namespace host

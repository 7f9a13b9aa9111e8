// System services of the host: clock, files and folders, processes, exit handlers.
// Paths given to the engine side are native (UTF-8, "/" separated) unless a function says
// otherwise; resolve_path turns a game path (Shift-JIS, "\" or "/") into a native one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Milliseconds of a monotonic clock that starts far from 0 (so 0 can mean "none"); tests may
// replace it (host/headless/system_testing.h).
uint32_t clock_ms();
void sleep_ms(uint32_t ms);

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
  int weekday;  // 0 Sunday
};
LocalTime local_time();

// Game path (Shift-JIS, "\" or "/" separators) to a native path. Each component that does not
// exist as written is matched case-insensitively against the folder's entries. A relative path
// stays relative to the current folder.
std::string resolve_path(std::string_view sjis_path);

// Opens a game path (resolved as above) with a C stdio mode.
FILE* open_file(std::string_view sjis_path, const char* mode);

bool is_directory(const std::string& native);
// Which file or folder a path names (links followed): equal for two paths of one folder.
struct FileId {
  uint64_t device = 0;
  uint64_t node = 0;
  bool operator==(const FileId&) const = default;
};
bool file_id(const std::string& native, FileId* out);
bool is_file(const std::string& native);
// Last-write time as 100-ns intervals since 1601-01-01 UTC; false when the file is missing.
bool file_time(const std::string& native, uint64_t* out);
bool file_size(const std::string& native, uint64_t* out);

struct DirEntry {
  std::string name;  // native (UTF-8) name
  bool is_dir;
  bool hidden;  // name starts with "."
};
// Entries of a folder without "." and "..", in the order the system returns them.
bool list_directory(const std::string& native, std::vector<DirEntry>* out);

// mkdir -p; never changes the current folder. True when the whole path exists afterwards.
bool make_directories(const std::string& native);
// Writes a whole file: temporary file in the same folder, flush, rename. False on any failure,
// in which case the old file is untouched.
bool atomic_write(const std::string& native, std::span<const uint8_t> data);
bool read_file(const std::string& native, std::vector<uint8_t>* out);
bool remove_file(const std::string& native);

std::string current_directory();
// chdir; false when the folder cannot be entered (the current folder stays).
bool set_current_directory(const std::string& native);
// Folder of the running program (ends without "/").
std::string program_directory();
// XDG folders (never empty: fall back to $HOME).
std::string documents_directory();
std::string desktop_directory();
std::string config_directory();  // $XDG_CONFIG_HOME or ~/.config

int processor_count();
// Runs fn(context, k) for k = 0 .. count - 1, index k on worker k of a pool of 8 threads kept
// between calls, and returns when all of them have ended, with the number of indices the pool
// ran. The workers are started on first use (512 KiB stacks); between calls they poll for a
// fraction of a millisecond, then park. An index whose worker cannot be started, an index from
// 8 up, and every index of a call made while another holds the pool (from another thread, or
// from fn itself) run on the calling thread. With caller_takes_first, index 0 runs on the
// calling thread while the workers run the others, and the caller then also runs each index
// whose worker has not started it yet; the count returned is then the indices handed to workers.
using ThreadFn = void (*)(void* context, int index);
int run_threads(int count, ThreadFn fn, void* context, bool caller_takes_first = false);

// A diagnostic line for the developer's debugger, which players never see: written to stderr as
// given (tests catch it through host/headless/system_testing.h).
void debug_output(const char* text);
uint64_t physical_memory_available();

// Starts a program with an argument list (argv[0] is the program); never through a shell.
// Returns a process id > 0, or -1.
int start_process(const std::vector<std::string>& argv);
// True while the process started by start_process runs; reaps it when it has ended.
bool process_running(int pid);
// Waits for a process started by start_process and gives its exit code (-1 when it was killed
// or cannot be waited for).
int wait_process(int pid);
// Opens a document or address with the desktop's opener (xdg-open), by argument list.
bool open_document(const std::string& native_or_url);

// A lock held for the life of the process, named after a text (the window title).
// False when another process holds it.
bool single_instance_lock(std::string_view name);

// Ordered exit handlers: the last added runs first, like atexit.
using ExitHandler = void (*)();
void add_exit_handler(ExitHandler fn);
// Runs the exit handlers and ends the process with the code (tests replace the final exit
// through host/headless/system_testing.h).
[[noreturn]] void exit_process(int code);

}  // namespace host

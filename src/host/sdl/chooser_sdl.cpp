// The save-file chooser of the SDL backend. The desktop's chooser runs as a program of its own,
// started by argument list with its standard output on a pipe; while it is open the main window's
// input events are dropped, as a modal dialog's owner takes none.
#include "host/sdl/chooser_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/encoding.h"
#include "host/sdl/backend_sdl.h"
#include "host/sdl/window_sdl.h"
#include "host/system.h"

extern char** environ;

namespace host::sdl {
namespace {

// The folder and proposed name as one native path, which both tools take as their start.
std::string start_path(const SaveFileRequest& r) {
  std::string folder = r.folder.empty() ? std::string() : resolve_path(r.folder);
  if (folder.empty()) folder = ".";
  // kdialog takes the start as a plain argument: a relative folder "-x" must not read as an option.
  if (folder.front() != '/' && folder.front() != '.') folder = "./" + folder;
  if (folder.back() != '/') folder += '/';
  return folder + sjis_to_utf8(r.name);
}

constexpr int kNotStarted = -2;

// Runs the program and collects its standard output. The exit code; -1 when it did not exit by
// itself, kNotStarted when it could not be started.
int run_collecting(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return kNotStarted;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The engine's own files (archives, devices) opened without close-on-exec stay the engine's.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return kNotStarted;
  }
  char buf[4096];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n == 0) break;
      if (n < 0 && errno != EINTR && errno != EAGAIN) break;
      if (n > 0) out->append(buf, static_cast<size_t>(n));
    }
    // The game's window stays alive but takes no keys, clicks or pads meanwhile.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SdlChooser : public ChooserBackend {
 public:
  ChooserResult save_file(HWND, const SaveFileRequest& request, std::string* path) override {
    const char* env = std::getenv("PATH");
    const std::string path_list = env ? env : "";
    for (ChooserTool tool : {ChooserTool::zenity, ChooserTool::kdialog}) {
      const std::string program =
          find_program(tool == ChooserTool::zenity ? "zenity" : "kdialog", path_list);
      if (program.empty()) continue;
      std::string out;
      const int code = run_collecting(chooser_argv(tool, program, request), &out);
      if (code == kNotStarted) continue;  // the next one, then the drawn chooser
      if (code == 1) return ChooserResult::cancelled;
      if (code != 0) return ChooserResult::failed;
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      return answer(out, path);
    }
    std::string utf8;
    ChooserResult r = imgui_save_file(static_cast<SDL_Window*>(native()), request, &utf8);
    return r == ChooserResult::chosen ? answer(utf8, path) : r;
  }
  void reset() override {}

 private:
  // A path the engine's Shift-JIS cannot say would name another file: refused.
  static ChooserResult answer(const std::string& utf8, std::string* path) {
    if (utf8.empty()) return ChooserResult::failed;
    std::string sjis = utf8_to_sjis(utf8);
    if (sjis_to_utf8(sjis) != utf8) return ChooserResult::failed;
    *path = sjis;
    return ChooserResult::chosen;
  }
};

}  // namespace

std::string find_program(const std::string& name, const std::string& path_list) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  size_t pos = 0;
  while (pos <= path_list.size()) {
    size_t colon = path_list.find(':', pos);
    if (colon == std::string::npos) colon = path_list.size();
    std::string dir = path_list.substr(pos, colon - pos);
    pos = colon + 1;
    if (dir.empty()) continue;
    std::string candidate = dir + (dir.back() == '/' ? "" : "/") + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::vector<std::string> chooser_argv(ChooserTool tool, const std::string& program,
                                      const SaveFileRequest& r) {
  const std::string title = sjis_to_utf8(r.title);
  const std::string filter = sjis_to_utf8(r.filter_name);
  const std::string pattern = sjis_to_utf8(r.pattern);
  std::vector<std::string> argv{program};
  if (tool == ChooserTool::zenity) {
    argv.insert(argv.end(), {"--file-selection", "--save"});
    if (r.confirm_overwrite) argv.push_back("--confirm-overwrite");
    argv.push_back("--title=" + title);
    argv.push_back("--filename=" + start_path(r));
    if (!pattern.empty()) argv.push_back("--file-filter=" + filter + " | " + pattern);
  } else {
    // kdialog's save chooser asks before it overwrites on its own.
    argv.insert(argv.end(), {"--title", title, "--getsavefilename", start_path(r)});
    if (!pattern.empty()) argv.push_back(pattern + "|" + filter);
  }
  return argv;
}

ChooserBackend* chooser_area() {
  static SdlChooser c;
  return &c;
}

}  // namespace host::sdl

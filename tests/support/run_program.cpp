/*
 * Starts a child with fork and execve, drains its two output pipes through poll until both reach
 * end of file, then reaps it and turns the wait status into an exit code. Draining comes before
 * waitpid because a child that fills a pipe blocks in its write and would not exit. A deadline on
 * the monotonic clock bounds the wait: past it the child gets SIGKILL, and the text read so far is
 * still returned.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {
namespace {

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

std::string built_program(const std::string& name) {
  return std::string(TESSEL_BUILD_DIR) + "/" + name;
}

ProgramResult run_program(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env, const std::string& cwd,
                          int timeout_ms) {
  ProgramResult result;
  int out_pipe[2], err_pipe[2];
  // The child's originals close at execve, while the copies dup2 makes on 1 and 2 stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return result;

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // The strings must all be in place first: growing the vector later would leave these pointers
  // dangling.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& s : argv_copy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // While the parent holds a write end, read cannot report end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }

  long long deadline = now_ms() + timeout_ms;
  bool open_out = true, open_err = true, killed = false;
  while (open_out || open_err) {
    long long left = deadline - now_ms();
    if (left <= 0 && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int n = poll(fds, 2, killed ? 1000 : static_cast<int>(left > 100 ? 100 : left));
    if (n < 0 && errno != EINTR) break;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      bool& open_flag = i == 0 ? open_out : open_err;
      if (!open_flag || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r <= 0) {
        open_flag = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
      }
    }
    // A grandchild may still hold the pipes after the kill, so one silent second ends the loop.
    if (killed && n == 0) break;
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (killed) {
    result.exit_code = -1000;
  } else if (WIFEXITED(status)) {
    // Exit codes are 8 bits: -1 arrives as 255 and is given back as -1.
    int code = WEXITSTATUS(status);
    result.exit_code = code > 127 ? code - 256 : code;
  } else {
    // Signal 11 gives -1011, distinct from the -1000 of a timeout.
    result.exit_code = -1000 - WTERMSIG(status);
  }
  return result;
}

}  // namespace testing_support

// The child process of one run: fork, exec, collect, and the time limit.
#include "watch/sv_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

// Starts one child in its own process group, collects both its output streams through one pipe,
// and stops it when the time limit passes. run_with_limit prepares the environment and argument
// arrays, forks, then alternates between a non-blocking waitpid, the time checks and a short poll
// of the pipe, which drain empties into the outcome. The loop ends when the child itself is
// reaped; the rest of the pipe is read after that. A child that cannot enter the directory or exec
// says so through the same pipe and exits with 127.
extern char** environ;

namespace sv::watch {
namespace {

using Clock = std::chrono::steady_clock;
// Text is cut back to this size only once it passes twice it, so up to 512 KB can stand in the
// result.
constexpr size_t terminal_keep = 256 * 1024;
constexpr auto kill_grace = std::chrono::milliseconds(500);

// svwatch's environment with the request's changes, as "NAME=value" texts.
std::vector<std::string> child_environment(const RunRequest& r) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // A name the request sets or unsets is left out here, so an inherited value cannot stand
    // beside the new one; a name in both lists ends up set.
    bool replaced = r.env.count(name) != 0;
    for (const std::string& u : r.unset) replaced = replaced || u == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : r.env) env.push_back(name + "=" + value);
  return env;
}

void keep_tail(std::string& text) {
  if (text.size() > 2 * terminal_keep) text.erase(0, text.size() - terminal_keep);
}

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    // The descriptor must be non-blocking: the loop ends with EAGAIN when the pipe is empty but
    // open (true), or with 0 at the end of the stream (false).
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<size_t>(n));
      keep_tail(into);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

RunOutcome run_with_limit(const RunRequest& request) {
  RunOutcome out;
  std::vector<std::string> env = child_environment(request);
  // These point into env, program and args, which must not change until the exec. They are built
  // before the fork, so the child need not allocate.
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = request.program;
  argv.push_back(program.data());
  std::vector<std::string> args = request.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Both ends close at exec; the copies dup2 makes on 1 and 2 do not carry the flag and stay open
  // in sv.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    out.failure = std::string("no pipe: ") + std::strerror(errno);
    return out;
  }
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    out.failure = std::string("cannot start sv: ") + std::strerror(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return out;
  }
  if (pid == 0) {
    // Its own process group, so that the time limit reaches whatever it starts.
    setpgid(0, 0);
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(pipe_fds[1], 1) < 0 || dup2(pipe_fds[1], 2) < 0)
      _exit(127);
    if (chdir(request.directory.c_str()) != 0) {
      const char* m = "svwatch: cannot enter the run's directory\n";
      (void)!write(2, m, std::strlen(m));
      _exit(127);
    }
    execve(program.c_str(), argv.data(), envp.data());
    const char* m = "svwatch: cannot run sv\n";
    (void)!write(2, m, std::strlen(m));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that a kill cannot come before the child's own call
  // While this end stayed open here, the stream would never end.
  close(pipe_fds[1]);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  out.started = true;

  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(request.time_limit));
  auto kill_at = Clock::time_point::max();
  bool open_stream = true;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    auto now = Clock::now();
    if (!out.timed_out && now >= deadline) {
      out.timed_out = true;
      kill(-pid, SIGTERM);
      kill_at = now + kill_grace;
    } else if (out.timed_out && now >= kill_at) {
      kill(-pid, SIGKILL);
      kill_at = Clock::time_point::max();
    }
    auto next = out.timed_out ? kill_at : deadline;
    int wait_ms = 20;
    // The cast cuts fractions off, so 1 is added: with 3.4 ms left the wait is 4 ms and does not
    // end just before the time.
    if (next != Clock::time_point::max())
      wait_ms = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 1, 20));
    if (open_stream) {
      pollfd p{pipe_fds[0], POLLIN, 0};
      // A short wait: the child's end is seen by waitpid, not by the stream,
      // which a grandchild may hold open.
      if (poll(&p, 1, std::min(wait_ms, 5)) > 0) open_stream = drain(pipe_fds[0], out.terminal);
    } else {
      usleep(1000);
    }
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // sv may have written between the last drain and its end.
  if (open_stream) drain(pipe_fds[0], out.terminal);
  close(pipe_fds[0]);
  kill(-pid, SIGKILL);  // whatever it left behind in its group
  if (WIFEXITED(status)) {
    out.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    out.signal = WTERMSIG(status);
  }
  // Both signs are needed, since sv could itself end with 127.
  if (out.exit_code == 127 && out.terminal.find("svwatch: cannot") != std::string::npos) {
    out.started = false;
    out.failure = out.terminal;
    while (!out.failure.empty() && out.failure.back() == '\n') out.failure.pop_back();
  }
  return out;
}

std::optional<std::string> sv_beside_this_program() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  std::filesystem::path sv = self.parent_path() / "sv";
  if (access(sv.c_str(), X_OK) != 0) return std::nullopt;
  return sv.string();
}

}  // namespace sv::watch

// A program a watch test starts and keeps running beside it: its standard
// output (and error) read line by line with a deadline on every wait, signals sent,
// and its exit status awaited with a deadline; killed if still running
// when the object goes (SIGTERM first, then SIGKILL).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sv::test {

class WatchChild {
 public:
  using Clock = std::chrono::steady_clock;

  ~WatchChild() {
    if (pid_ > 0 && !status_) {
      // Asked first, so that it cleans up after itself; killed if it will not go.
      kill(pid_, SIGTERM);
      if (!wait_exit(std::chrono::seconds(2))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (out_ >= 0) close(out_);
  }

  // env entries are set over the test's own environment.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::string& dir, const std::map<std::string, std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      // It ends with the test, however the test ends, and holds none of the
      // test's own streams open.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      close(fds[0]);
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const auto& [k, v] : env) {
        if (v.empty())
          unsetenv(k.c_str());
        else
          setenv(k.c_str(), v.c_str(), 1);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    return pid_ > 0;
  }

  // The next line of its output that contains `part`, skipping others;
  // nothing when none came by the deadline.
  std::optional<std::string> line_with(const std::string& part, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
      for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        seen_ += line + "\n";
        if (line.find(part) != std::string::npos) return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char c[4096];
      ssize_t n = read(out_, c, sizeof c);
      if (n > 0) buffer_.append(c, static_cast<size_t>(n));
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // The exit status (128 + signal when a signal ended it); nothing when it
  // has not ended by the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (!status_) {
      int s = 0;
      if (waitpid(pid_, &s, WNOHANG) == pid_) {
        status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        break;
      }
      if (Clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
  }

  void signal(int s) { kill(pid_, s); }
  // Everything read so far, for failure messages.
  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_, seen_;
  std::optional<int> status_;
};

}  // namespace sv::test

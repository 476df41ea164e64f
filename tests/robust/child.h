// A built program run as a child that the test talks to while it runs: its
// standard input stays open until the test closes it, its standard output
// (with the error stream) is read as it comes, and the test can send it a
// signal at any moment. Every wait has a deadline; a child still there when
// the object goes is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace sv::test {

class Child {
 public:
  using Clock = std::chrono::steady_clock;

  Child(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
        const std::map<std::string, std::string>& env) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<std::string> env_text;
      const char* path = std::getenv("PATH");
      env_text.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
      for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
      std::vector<char*> envp, argv;
      for (auto& e : env_text) envp.push_back(e.data());
      envp.push_back(nullptr);
      std::string name = bin_path(program);
      argv.push_back(name.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execve(name.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    input_ = in_pipe[1];
    output_ = out_pipe[0];
    fcntl(output_, F_SETFL, O_NONBLOCK);
  }
  ~Child() {
    close_input();
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void close_input() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  void send(int signal_number) { kill(pid_, signal_number); }
  pid_t pid() const { return pid_; }
  void type(const std::string& text) {
    signal(SIGPIPE, SIG_IGN);  // a child that has gone makes the write fail
    if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) close_input();
  }

  // Reads what has come, waiting until `done` holds for the output so far
  // or the deadline passes; says whether it held.
  bool read_until(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!done(out_)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return done(out_);
    }
    return true;
  }
  // Waits for the child to end, reading the rest of its output; the exit
  // status, 128 + the signal that ended it, or -1 when the deadline passed.
  int wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        while (read_some(0)) {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return -1;
      read_some(static_cast<int>(std::min<long long>(left.count(), 20)));
    }
  }
  const std::string& output() const { return out_; }

 private:
  // False at the end of the output (or when nothing came in time).
  bool read_some(int timeout_ms) {
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char block[4096];
    const ssize_t got = ::read(output_, block, sizeof block);
    if (got <= 0) return false;
    out_.append(block, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int status_ = -1;
  std::string out_;
};

}  // namespace sv::test

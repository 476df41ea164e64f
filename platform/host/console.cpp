// Standard input and output as the console, the null device, SIGINT as the
// break key, and SIGTERM and SIGHUP as requests to end the run.
#include "platform/host/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace sv::host {
namespace {

// The signal handlers' flags and values. A signal handler can reach
// nothing else, so these (and the handler they replaced) are the one piece
// of process-wide state of the host layer.
std::atomic<volatile std::sig_atomic_t*> break_flag{nullptr};
std::atomic<int> break_value{1};
struct sigaction saved_action;
bool handler_installed = false;
std::atomic<volatile std::sig_atomic_t*> termination_flag{nullptr};
std::atomic<int> termination_value{2};
std::atomic<bool> termination_pending{false};
// The null device, opened in advance: the termination handler puts it in
// place of standard input, so that a read that has not begun yet when the
// signal comes meets the end of the input at once instead of waiting. (A
// read already waiting is cut short by the signal itself.)
std::atomic<int> null_input{-1};

// A pending request is never lowered: the end of the run outranks a pause.
void raise_flag(volatile std::sig_atomic_t* flag, int value) {
  if (flag != nullptr && *flag < value) *flag = value;
}

extern "C" void on_break(int) { raise_flag(break_flag.load(), break_value.load()); }

extern "C" void on_termination(int) {
  const int saved_errno = errno;
  termination_pending.store(true);
  if (const int fd = null_input.load(); fd >= 0) ::dup2(fd, STDIN_FILENO);
  raise_flag(termination_flag.load(), termination_value.load());
  errno = saved_errno;
}

}  // namespace

std::FILE* open_console(bool for_writing) {
  std::fflush(stdout);
  int fd = ::dup(for_writing ? STDOUT_FILENO : STDIN_FILENO);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, for_writing ? "w" : "r");
  if (f == nullptr) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

std::FILE* open_null(const char* mode) {
  return std::fopen("/dev/null", mode[0] == 'r' ? "rb" : "wb");
}

bool read_stdin_line(std::string& line, std::size_t max) {
  line.clear();
  std::fflush(stdout);
  // The termination handlers do not restart a read: an interrupted one
  // gives up, unless it was some other signal.
  auto next = [] {
    for (;;) {
      errno = 0;
      int c = std::getc(stdin);
      if (c != EOF || errno != EINTR) return c;
      std::clearerr(stdin);
      if (termination_pending.load()) return EOF;
    }
  };
  int c = next();
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() < max) line += static_cast<char>(c);
    c = next();
  }
  if (termination_pending.load()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

void set_break_flag(volatile std::sig_atomic_t* flag, int value) {
  if (flag == nullptr) {
    break_flag.store(nullptr);
    if (handler_installed) ::sigaction(SIGINT, &saved_action, nullptr);
    handler_installed = false;
    return;
  }
  break_value.store(value);
  break_flag.store(flag);
  if (!handler_installed) {
    struct sigaction action = {};
    action.sa_handler = on_break;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &saved_action);
    handler_installed = true;
  }
}

void set_termination_flag(volatile std::sig_atomic_t* flag, int value) {
  termination_value.store(value);
  termination_flag.store(flag);
  if (null_input.load() < 0) null_input.store(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  struct sigaction action = {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = SA_RESETHAND;  // no SA_RESTART: a waiting read ends
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace sv::host

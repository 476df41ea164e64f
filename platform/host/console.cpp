// Standard input and output as the console, the null device, SIGINT as the
// break key, and SIGTERM and SIGHUP as requests to end the run.
#include "platform/host/console.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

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
// When the first request to end came (monotonic nanoseconds), how long the
// ending may take before a later request ends the process at once, and
// what is done then before the process goes.
std::atomic<long long> first_request_ns{0};
std::atomic<long long> ending_grace_ns{5'000'000'000LL};
std::atomic<void (*)()> at_once_hook{nullptr};
// The thread that handed over the flag (the one that reads the terminal),
// and whether there is one: a request that another thread takes is passed
// on to it, so that a read it waits in is cut short.
std::atomic<pthread_t> flag_thread{};
std::atomic<bool> flag_thread_known{false};
bool stop_handlers_ready = false;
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

long long monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// The first request raises the flag and closes standard input; a later one
// is absorbed, so that the ending it started is not cut short (a timeout
// sends its signal twice, to the process and to its group), unless that
// ending has already taken longer than the grace: then the process ends at
// once, with the status of a run cut short.
extern "C" void on_termination(int signal_number) {
  const int saved_errno = errno;
  if (termination_pending.exchange(true)) {
    if (monotonic_ns() - first_request_ns.load() >= ending_grace_ns.load()) {
      if (void (*hook)() = at_once_hook.load()) hook();
      ::_exit(3);
    }
    errno = saved_errno;
    return;
  }
  first_request_ns.store(monotonic_ns());
  if (const int fd = null_input.load(); fd >= 0) ::dup2(fd, STDIN_FILENO);
  raise_flag(termination_flag.load(), termination_value.load());
  if (flag_thread_known.load() && !pthread_equal(pthread_self(), flag_thread.load()))
    pthread_kill(flag_thread.load(), signal_number);  // absorbed there as a later request
  errno = saved_errno;
}

void install_on_termination(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = on_termination;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaddset(&action.sa_mask, SIGHUP);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read ends
  ::sigaction(signal_number, &action, nullptr);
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

void install_stop_handlers(long long grace_ms, void (*at_once)()) {
  ending_grace_ns.store(grace_ms * 1'000'000LL);
  at_once_hook.store(at_once);
  if (null_input.load() < 0) null_input.store(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (stop_handlers_ready) return;
  stop_handlers_ready = true;
  install_on_termination(SIGTERM);
  install_on_termination(SIGHUP);
  // Until the break handler takes the break key over, it ends the run too.
  if (!handler_installed) install_on_termination(SIGINT);
}

void set_termination_flag(volatile std::sig_atomic_t* flag, int value) {
  termination_value.store(value);
  termination_flag.store(flag);
  flag_thread.store(pthread_self());
  flag_thread_known.store(flag != nullptr);
  if (!stop_handlers_ready) install_stop_handlers(default_ending_grace_ms, at_once_hook.load());
  // A request that came before there was a flag to raise.
  if (termination_pending.load()) raise_flag(flag, value);
}

bool termination_requested() { return termination_pending.load(); }

bool stop_handlers_installed() { return stop_handlers_ready; }

}  // namespace sv::host

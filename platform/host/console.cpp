// Standard input and output as the console, the null device, and SIGINT
// as the break key.
#include "platform/host/console.h"

#include <unistd.h>

#include <atomic>

namespace sv::host {
namespace {

// The break handler's flag and value. A signal handler can reach nothing
// else, so these two (and the handler they replaced) are the one piece of
// process-wide state of the host layer.
std::atomic<volatile std::sig_atomic_t*> break_flag{nullptr};
std::atomic<int> break_value{1};
struct sigaction saved_action;
bool handler_installed = false;

extern "C" void on_break(int) {
  if (volatile std::sig_atomic_t* flag = break_flag.load()) *flag = break_value.load();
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
  int c = std::getc(stdin);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() < max) line += static_cast<char>(c);
    c = std::getc(stdin);
  }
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

}  // namespace sv::host

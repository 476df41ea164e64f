// sv: the interpreter's program entry. It answers --help by itself, and runs
// the interpreter on a thread of its own with a large machine stack: nested
// groups, delimiters and macro calls recurse through the scanner, and that
// stack must outlast the word memory and the input stack, whose exhaustion
// is reported as a capacity error like every other resource.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "interp/interpreter.h"
#include "platform/dos/services.h"

namespace {

// Reserved, not committed: the pages are taken only as deep recursion
// reaches them.
constexpr std::size_t interpreter_stack_bytes = std::size_t{1} << 30;

const char usage_text[] =
    "Usage: sv [options] [first line]\n"
    "Runs a SCRIVELLE program. The first word of the first line names the\n"
    "first input file (.sv is added when it has no extension); a line that\n"
    "starts with a backslash is read as statements. With no first line, sv\n"
    "asks for one after \"**\".\n"
    "\n"
    "Options (also read from SVOPT; - or / may begin each):\n"
    "  -i        make a base from nothing (read the pool file)\n"
    "  -b -n -s -e  start in batch, no-stop, scroll or error-stop mode\n"
    "  -8        accept eight-bit characters in the input\n"
    "  -o        print eight-bit characters as they are\n"
    "  -d        keep the word memory out of expanded memory\n"
    "  -v        print the identification line, and memory statistics at the end\n"
    "  -a:FILE   where to write the editor command when you answer E at an error\n"
    "  -g:X      the screen adapter: c, e, h or v\n"
    "  -mp:N     the string pool's size, N from %u to %u\n"
    "  -pv:X     the home drive letter that replaces @: in default names\n"
    "  -trap     test mode: narrower lines and context, a small screen\n"
    "\n"
    "  --version print the version; --help, -h: this text\n"
    "\n"
    "Exit codes: 0 clean, 1 warnings, 2 errors, 3 cut short.\n";

bool asks_for_help(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
         std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-?") == 0;
}

struct Run {
  int argc;
  char** argv;
  int status = 3;
};

// The signals that the interpreter handles: they go to its thread, so that
// they can cut short a read of the terminal that it waits in.
sigset_t handled_signals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, s);
  return handled;
}

void* run_interpreter(void* data) {
  const sigset_t handled = handled_signals();
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  Run& run = *static_cast<Run*>(data);
  auto interpreter = std::make_unique<sv::Interpreter>();
  run.status = interpreter->run(run.argc, run.argv);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a request to end from outside, however early it
  // comes, ends the run as one cut short (exit code 3), never by the
  // signal's default action, and a second one does not cut the ending short.
  sv::dos::install_stop_handlers();
  // The terminal is written through line by line even into a pipe, so that
  // what a run printed survives it being killed.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (argc == 2 && asks_for_help(argv[1])) {
    std::printf(usage_text, sv::smallest_pool_size(), sv::largest_pool_size);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sv (SCRIVELLE) %s\n", SV_VERSION);
    return 0;
  }
  Run run{argc, argv};
  pthread_attr_t attributes;
  pthread_t thread;
  // Blocked here before the thread starts, unblocked in it: from then on
  // only the interpreter's thread takes them.
  const sigset_t handled = handled_signals();
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  if (pthread_attr_init(&attributes) == 0 &&
      pthread_attr_setstacksize(&attributes, interpreter_stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, run_interpreter, &run) == 0) {
    pthread_join(thread, nullptr);
  } else {
    // No thread of that size to be had: run on the main stack.
    run_interpreter(&run);
  }
  return run.status;
}

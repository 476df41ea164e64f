// svwatch: runs sv on a font program, and again whenever the program or a
// file it read is saved, and shows the glyphs: the loop that waits for
// saves, keys and signals, around the session, the watcher and the front end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "watch/command_line.h"
#include "watch/file_watcher.h"
#include "watch/front_end.h"
#include "watch/sv_runner.h"
#include "watch/watch_session.h"

namespace {

namespace fs = std::filesystem;
using namespace sv::watch;

// Sets up one watch and drives it. main reads the command line, finds sv, makes a directory for
// kept files and scratch runs, and picks a window or an image as the front end. After the first
// run it loops: it renews the list of watched files, handles keys already queued, then sleeps in
// poll until a file event, a stop signal or front end input wakes it. Signals reach the loop as
// bytes in stop_pipe, so the watch ends through main's return and the directory is removed.
int stop_pipe[2] = {-1, -1};

// Only write is called here, which a signal handler may do; the pipe is non-blocking, so a full
// one cannot hang it.
extern "C" void on_stop(int) {
  const char c = 's';
  (void)!write(stop_pipe[1], &c, 1);
}

void say(const std::string& line) {
  std::fputs(("svwatch: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void catch_stops() {
  // Without the pipe the signals keep their default action, and poll skips the descriptor, still
  // -1.
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction a {};
  a.sa_handler = on_stop;
  sigemptyset(&a.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &a, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// A directory of the watch's own, removed at its end.
class OwnDirectory {
 public:
  bool make() {
    fs::path base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string pattern = (base / "svwatch-XXXXXX").string();
    // mkdtemp puts the final name into pattern itself; path_ is set only on success, so the
    // destructor removes nothing it did not make.
    if (!mkdtemp(pattern.data())) return false;
    path_ = pattern;
    return true;
  }
  ~OwnDirectory() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void show(FrontEnd& front, WatchSession& session, const std::string& report) {
  std::string note =
      front.show(session.picture(front.fit_height()), session.title(), session.job());
  say(note.empty() ? report : report + " [" + note + "]");
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = read_command_line(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.ask) {
    case CommandLine::Ask::Help:
      std::fputs(usage_text().c_str(), stdout);
      return exit_done;
    case CommandLine::Ask::Version:
      std::fputs(version_text().c_str(), stdout);
      return exit_done;
    case CommandLine::Ask::Bad:
      std::fprintf(stderr, "svwatch: %s\n(svwatch --help tells how to use it)\n",
                   line.problem.c_str());
      return exit_bad_command;
    case CommandLine::Ask::Watch:
      break;
  }
  const WatchOptions& o = line.options;
  std::optional<std::string> sv = sv_beside_this_program();
  if (!sv) {
    std::fprintf(stderr, "svwatch: there is no sv beside this program to run\n");
    return exit_cannot_watch;
  }
  // Declared before the front end, watcher and session, so it is destroyed after them.
  OwnDirectory own;
  std::error_code ec;
  std::string here = fs::current_path(ec).string();
  if (ec || !own.make()) {
    std::fprintf(stderr, "svwatch: cannot make a directory of its own for the watch\n");
    return exit_cannot_watch;
  }
  // The run directory starts as the user's own; the session compares the two to tell whether
  // search paths must be made absolute.
  Setup setup{o, *sv, here, here, own.path() + "/keep"};
  fs::create_directory(setup.keep_dir, ec);
  if (o.scratch) {
    setup.run_dir = own.path() + "/run";
    fs::create_directory(setup.run_dir, ec);
  }
  catch_stops();

  std::unique_ptr<FrontEnd> front;
  if (o.png.empty() && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) {
    std::string why;
    front = open_window(&why);
    if (!front) say(why + ": the pictures go to an image instead");
  }
  if (!front) front = open_png(o.png, here);

  FileWatcher watcher;
  std::string why;
  if (!o.once && !watcher.start(&why)) {
    std::fprintf(stderr, "svwatch: %s\n", why.c_str());
    return exit_cannot_watch;
  }
  say("sv " + o.first_line + (o.scratch ? " (in a scratch directory)" : " (in " + here + ")") +
      "; " + front->describe());
  WatchSession session(setup);
  // A save during the first run is seen too: any program file here counts
  // until the run says which files it read.
  if (!o.once) watcher.watch({}, {here}, ".sv");
  show(*front, session, session.run());
  if (o.once) return session.failed() ? exit_cannot_watch : exit_done;

  for (bool over = false; !over;) {
    // Renewed each round, because a run may have read other files than the one before.
    watcher.watch(session.watched_files(), {here}, session.failed() ? ".sv" : "");
    // Keys may already wait in the window's queue, unseen by poll.
    for (Key k : front->take_keys()) {
      if (k == Key::Quit) over = true;
      if (!over && session.press(k))
        front->show(session.picture(front->fit_height()), session.title(), session.job());
    }
    if (over) break;
    pollfd fds[3] = {{watcher.descriptor(), POLLIN, 0},
                     {stop_pipe[0], POLLIN, 0},
                     {front->descriptor(), POLLIN, 0}};
    // The third slot is left out when the front end has no descriptor. An interrupted poll leaves
    // revents at zero, so the loop just goes round.
    if (poll(fds, front->descriptor() >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
    // A stop that comes during a run waits in the pipe and is seen here once the run is over.
    if (fds[1].revents) break;
    if (fds[0].revents && watcher.take_events()) {
      watcher.settle(std::chrono::milliseconds(o.settle_ms), std::chrono::milliseconds(1000));
      // Taken before the run, so that a save made while sv runs is not taken along with these.
      watcher.take_changed();
      show(*front, session, session.run());
    }
  }
  say("the watch is over");
  return exit_done;
}

// Running sv once for the watch: in a given directory, with standard input
// from /dev/null so that it never waits at a prompt, its terminal output
// collected, and stopped when it takes longer than a time limit (SIGTERM to
// its process group, which ends the run as a fatal error does and closes
// its transcript; SIGKILL when it does not go). Also where the sv beside
// svwatch is. Owns the child process while it runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sv::watch {

struct RunRequest {
  std::string program;                     // the path of sv
  std::vector<std::string> args;           // after the program's name
  std::string directory;                   // where it runs
  std::map<std::string, std::string> env;  // set over svwatch's own environment
  std::vector<std::string> unset;          // taken out of it
  double time_limit = 5.0;                 // seconds
};

struct RunOutcome {
  bool started = false;
  bool timed_out = false;
  int exit_code = -1;    // the exit status; -1 when a signal ended it
  int signal = 0;        // the signal that ended it
  double seconds = 0;    // how long it ran
  std::string terminal;  // what it printed (both streams), the last 256 KB of it
  std::string failure;   // why it did not start
};

RunOutcome run_with_limit(const RunRequest& request);

// The sv built or installed beside this program; nothing when there is none.
std::optional<std::string> sv_beside_this_program();

}  // namespace sv::watch

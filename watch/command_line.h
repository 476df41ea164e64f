// svwatch's command line: its own options (the text line, the time limit,
// where sv runs, the PNG file, a single run), the options it hands on to sv
// and the first line of sv's input, the usage text and the version line.
// Owns nothing beyond the parsed options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sv::watch {

struct WatchOptions {
  std::vector<std::string> sv_options;  // given to sv before the first line
  std::string first_line;               // the rest of the command line, joined by blanks
  std::optional<std::string> text;      // -t TEXT: the line set in the font
  double time_limit = 5.0;              // seconds a run may take
  bool scratch = false;                 // runs in a scratch directory, not here
  std::string png;                      // --png=FILE: always the image, named so
  bool once = false;                    // one run, one picture, then the end
  int settle_ms = 15;                   // how long a burst of writes must be quiet
  bool trap = false;                    // sv's test mode, with its narrower lines
};

// Exit statuses: as the kit's other programs have them, plus a failed run
// for --once.
constexpr int exit_done = 0;
constexpr int exit_bad_command = 1;
constexpr int exit_cannot_watch = 2;  // no sv to run, no watcher, or (--once) the run failed

struct CommandLine {
  enum class Ask { Watch, Help, Version, Bad } ask = Ask::Watch;
  WatchOptions options;
  std::string problem;  // for Ask::Bad: what is wrong, one line
};

// args are the arguments after the program's name.
CommandLine read_command_line(const std::vector<std::string>& args);

std::string usage_text();
std::string version_text();

}  // namespace sv::watch

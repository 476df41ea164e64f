// The first error of a run, read from its transcript: the message, the
// value shown just before it (">> ..."), the file and line it was found at,
// the context lines (each pair: what was read, and below it what comes
// next) and the help lines. Owns nothing beyond the error it returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "watch/transcript_files.h"

namespace sv::watch {

struct RunError {
  std::string message;               // without the "! "
  std::string shown;                 // the ">> " line before it, if any
  std::string file;                  // the input file it was found in; empty on the first line
  int line = 0;                      // its line number there; 0 when the context has none
  std::vector<std::string> context;  // the context pairs, outermost last, as printed
  std::vector<std::string> help;
};

// Nothing when the transcript has no error. trace gives the files open at
// the error (trace_files over the same lines).
std::optional<RunError> first_error(const std::vector<std::string>& lines, const FileTrace& trace);

// The error as the lines of a short report: the message, where, the
// context, the help.
std::vector<std::string> describe(const RunError& e);

}  // namespace sv::watch

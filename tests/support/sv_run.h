// End-to-end runs of sv on a small program: the program is written as
// prog.sv in a fresh directory (with any other files beside it), sv reads it
// with the given options and typed lines, and the run's exit code, terminal
// output and transcript come back. Runs are reproducible: SOURCE_DATE_EPOCH
// is fixed unless the caller sets it. RunCase is one row of a table of such
// runs, with its check.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/text_search.h"

namespace sv::test {

// One program of a table of end-to-end cases: its name (the test's name),
// the program, the exit code the run must end with, and texts that the
// terminal and the transcript must each hold.
struct RunCase {
  const char* name;
  std::string program;
  int exit_code;
  std::vector<std::string> on_terminal;
  std::vector<std::string> in_log;
};

inline void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

struct SvRun {
  int exit_code = -1;
  std::string out;  // the terminal
  std::string err;
  std::string log;  // prog.log
};

inline SvRun run_sv_program(const std::string& program, std::vector<std::string> options,
                            const std::string& typed = "",
                            const std::map<std::string, std::string>& files = {},
                            std::map<std::string, std::string> env = {}) {
  TempDir dir;
  dir.write("prog.sv", program);
  for (const auto& [name, contents] : files) dir.write(name, contents);
  env.emplace("SOURCE_DATE_EPOCH", "1700000000");
  options.push_back("prog");
  ProcessResult r = run_process(
      {.program = "sv", .args = options, .input = typed, .cwd = dir.path(), .env = env});
  return {r.exit_code, r.out, r.err, dir.read("prog.log")};
}

// The run ended with the case's exit code, and its terminal and transcript
// hold the case's texts.
inline void expect_as_in_case(const RunCase& c, const SvRun& r) {
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.log;
  for (const std::string& s : c.on_terminal)
    EXPECT_TRUE(has(r.out, s)) << "terminal lacks:\n" << s << "\n---\n" << r.out;
  for (const std::string& s : c.in_log)
    EXPECT_TRUE(has(r.log, s)) << "log lacks:\n" << s << "\n---\n" << r.log;
}

}  // namespace sv::test

// End-to-end runs of sv on a small program: the program is written as
// prog.sv in a fresh directory (with any other files beside it), sv reads it
// with the given options and typed lines, and the run's exit code, terminal
// output and transcript come back. Runs are reproducible: SOURCE_DATE_EPOCH
// is fixed unless the caller sets it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/text_search.h"

namespace sv::test {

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

}  // namespace sv::test

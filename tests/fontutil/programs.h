// Running the built font programs from a test, in the test's own directory,
// with standard input given and the run made reproducible.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace sv::font::test {

inline sv::test::ProcessResult run_in(const sv::test::TempDir& dir, const std::string& program,
                                      std::vector<std::string> args,
                                      const std::string& input = "") {
  sv::test::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.input = input;
  spec.cwd = dir.path();
  spec.env = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  return sv::test::run_process(spec);
}

}  // namespace sv::font::test

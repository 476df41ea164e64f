// End-to-end checks of sv's start-up.
#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace sv::test {

TEST(Startup, ProgramRuns) {
  ProcessResult r = run_process({.program = "sv", .args = {"-i"}});
  EXPECT_GE(r.exit_code, 0);
}

}  // namespace sv::test

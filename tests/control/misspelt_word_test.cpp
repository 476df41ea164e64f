// A statement that is a word never met before, standing alone, is most
// likely a misspelt macro or primitive: its "Isolated expression" error
// says so before the usual help. Words that were declared or given a
// value before get the usual help only.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

const char* const misspelt_help =
    "This word has no meaning: it is no macro or primitive, and nothing has\n"
    "given it a value before. Perhaps it is a misspelt name?\n"
    "This expression stands on its own:";

TEST(MisspeltWord, OnlyAWordNeverMetBeforeIsCalledMisspelt) {
  struct Case {
    const char* program;
    bool misspelt;
  } cases[] = {
      {"sweeep(1, 2);", true},
      {"sweeep;", true},
      {"number q; q(1);", false},
      {"numeric q;", true},  // "number" is the declaration
      {"x = 2y; x(1);", false},
      {"3 + 4;", false},
  };
  for (const Case& c : cases) {
    SvRun r = run_sv_program(std::string(c.program) + "\nfinish\n", {"-i", "-trap", "-n"});
    EXPECT_EQ(r.exit_code, 2) << c.program;
    EXPECT_NE(r.log.find("! Isolated expression."), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(misspelt_help) != std::string::npos, c.misspelt) << r.log;
  }
}

}  // namespace
}  // namespace sv::test

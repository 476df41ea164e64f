// Whole programs through sv: macros, conditionals and loops around the
// statements, the tracing internals, input that ends inside a definition, a
// loop, an argument or skipped text, recursion that runs out of the input
// stack or the argument stack, and the first example of the distribution.
// Each case is a program, the expected exit code, and fragments that the
// terminal and the transcript must hold.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// Holds no state of its own: it only ties the RunCase parameter to the one test body below, so a
// new case needs an entry in the list and no new code. Each case gets its own sv run.
class Programs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Programs, RunAsExpected) {
  const RunCase& c = GetParam();
  // The run makes a base from nothing, so a program finds only the primitives and has to declare
  // whatever else it uses, brackets included. With -n an error does not stop the run to ask for
  // input.
  expect_as_in_case(c, run_sv_program(c.program, {"-i", "-trap", "-n"}));
}

const std::string delimiters = "bracketpair ( );\n";

// After the program come the exit code, the terminal's fragments and then the transcript's. Code 1
// goes with traces that were written, 3 with a run that could not go on. In the equation case
// b=-a+2 turns a-b=0 into 2a-2=0, hence a=1 and then b=1. In the argument stack case six arguments
// a call fill the 150 entries after 25 nested calls, before the input stack's 30 levels run out.
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Statements, Programs,
    ::testing::Values(
        RunCase{"MacrosLoopsAndConditionals",
             delimiters + "macro square(value x) = x * x endmacro;\n"
                          "sum := 0; loop k = 1 by 1 through 10: sum := sum + square(k); endloop\n"
                          "inspect sum;\n"
                          "when sum > 300: say \"big\" otherwise: say \"small\" endwhen;\n"
                          "n := 0; loopalways: n := n + 1; leaveif n >= 7; endloop inspect n;\n"
                          "loopsuffix s = a, b.c: s = 1; endloop inspect a + b.c;\n"
                          "finish\n",
             0,
             {">> 385\nbig\n>> 7\n>> 2 )\n"},
             {}},
        RunCase{"TracingInternals",
             delimiters +
                 "logmacros := 1; macro p(value a)(tokens t) = a + t endmacro; x = p(1)(2);\n"
                 "logcommands := 2; when x > 1: y = 1; endwhen loop i = 1, 2: endloop\n"
                 "logcommands := 0; logrestores := 1; logequations := 1;\n"
                 "block local x; x = 2; scoped logtitles := 1; endblock;\n"
                 "finish\n",
             1,
             {},
             {"p(VALUE0)(TOKENS1)->(VALUE0)+(TOKENS1)\n(VALUE0)<-1\n(TOKENS1)<-2\n",
              "{when}\n{yes}\n{endwhen}\n{loop}\n{loop value=1}\n",
              "# x=2\n{restoring logtitles=0}\n{restoring x}\n"}},
        RunCase{"TracesReachTheTerminalOnRequest",
             "logonscreen := 1; logequations := 1; a + b = 2; a - b = 0;\nfinish\n",
             1,
             {"# b=-a+2\n# a=1\n## b=1\n"},
             {"# b=-a+2\n"}},
        RunCase{"FileEndsInsideADefinition",
             "macro m = x = 1;\n",
             3,
             {"Runaway definition?\nx=1;\n! File ended while scanning the definition of m.\n"
              "<inserted text> \n                endmacro\n"},
             {"! The run cannot go on."}},
        RunCase{"FileEndsInsideALoop",
             "loop i = 1, 2: x := i;\n",
             3,
             {"Runaway loop text?\nx:=(VALUE0);\n! File ended while scanning the text of a "
              "'loop'.\n"},
             {}},
        RunCase{"FileEndsInsideAnArgument",
             delimiters + "macro f(tokens t) = t endmacro; f(x = 1;\n",
             3,
             {"Runaway text?\nx=1;\n! File ended while scanning a text argument.\n"
              "<inserted text> \n                )\n"},
             {}},
        RunCase{"FileEndsInSkippedText",
             "when 1 < 0: x = 1;\n",
             3,
             {"! Incomplete 'when'; all text was skipped after line 1.\n"},
             {}},
        RunCase{"RecursionFillsTheInputStack",
             "macro r = r; endmacro; r;\nfinish\n",
             3,
             {"! Capacity exceeded [input stack size=30].\nr->r\n    ;\n"},
             {}},
        RunCase{"RecursionFillsTheArgumentStack",
             delimiters + "macro r(value a,b,c,d,e,f) = r(a,b,c,d,e,f) + 1 endmacro;\n"
                          "x = r(1,2,3,4,5,6);\nfinish\n",
             3,
             {"! Capacity exceeded [parameter stack size=150].\n"},
             {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// `make run` runs the first example; its results are what it says.
TEST(Example, FirstProgramShowsItsResults) {
  // The example runs as a copy in a temporary directory, so files written beside it stay out of
  // the source tree.
  TempDir dir;
  std::ifstream source(std::string(SV_SOURCE_DIR) + "/examples/hello.sv");
  std::stringstream text;
  // If the example cannot be opened, nothing is copied and the program is empty; the check of the
  // results below then fails.
  text << source.rdbuf();
  dir.write("hello.sv", text.str());
  ProcessResult r = run_process({.program = "sv", .args = {"-i", "hello"}, .cwd = dir.path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // One unbroken fragment, so an extra or missing line between the results fails the test too.
  EXPECT_NE(r.out.find("(hello.sv\n"
                       ">> 7\n"
                       ">> 3\n"
                       ">> (45,15)\n"
                       ">> (60,20)\n"
                       ">> 0.66667\n"
                       ">> 385\n"
                       "The sum of the first ten squares is more than 300. )\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace sv::test

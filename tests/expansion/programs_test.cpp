// Macros, conditionals and loops as sv runs them: small programs read by a
// base-making run in test mode that never stops at errors, checked by the
// terminal, the transcript and the exit code.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// sv -i -trap -n reading prog.sv, with the other files given beside it.
SvRun run_sv(const std::string& program, const std::map<std::string, std::string>& files = {}) {
  return run_sv_program(program, {"-i", "-trap", "-n"}, "", files);
}

TEST(Programs, MacrosConditionalsAndLoopsWorkTogether) {
  SvRun r = run_sv(
      "bracketpair ( );\n"
      "macro sum(value a)(value b) = a + b endmacro;\n"
      "macro twice tokens t = t; t endmacro;\n"
      "varmacro pt.x@$ = 10*@$ endmacro;\n"
      "inspect sum(1)(2), pt.x3 + 1;\n"
      "loop i = 1 by 1 through 3: when isodd i: inspect i; endwhen endloop\n"
      "loopsuffix s = a, b: twice inspectvar s; endloop\n"
      "n := 0; loopalways: n := n + 1; leaveif n = 4; endloop inspect n;\n"
      "tokenize \"inspect 9\";\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(has(r.out, ">> 3\n>> 31\n>> 1\n>> 3\n")) << r.out;
  EXPECT_TRUE(has(r.out, "> a=undefined\n> a=undefined\n> b=undefined\n> b=undefined\n")) << r.out;
  EXPECT_TRUE(has(r.out, ">> 4\n>> 9")) << r.out;
}

TEST(Programs, FilesThatEndInsideAConstructEndIt) {
  SvRun r = run_sv("include def;\ninclude cond;\ninclude body;\nm; inspect 1;\nfinish\n",
                   {{"def.sv", "macro m = inspect 5\n"},
                    {"cond.sv", "when no: skipped\n"},
                    {"body.sv", "loop i = 1, 2: inspect 2;\n"}});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(has(r.log,
                  "Runaway definition?\ninspect5\n"
                  "! File ended while scanning the definition of m.\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "! Incomplete 'when'; all text was skipped after line 1.")) << r.log;
  EXPECT_TRUE(has(r.log,
                  "Runaway loop text?\ninspect2;\n"
                  "! File ended while scanning the text of a 'loop'.\n"))
      << r.log;
  // The loop and the definition were completed, and they work.
  EXPECT_TRUE(has(r.out, ">> 2\n>> 2\n>> 5\n>> 1")) << r.out;
}

TEST(Programs, TracesGoToTheTranscript) {
  SvRun r = run_sv(
      "bracketpair ( ); logmacros := 1; logcommands := 2;\n"
      "macro m(value x) = x endmacro;\n"
      "inspect m(1+1);\n"
      "loop i = 4: endloop\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 1) << r.out;  // traces are warnings
  EXPECT_TRUE(has(r.log, "m(VALUE0)->(VALUE0)\n(VALUE0)<-2\n")) << r.log;
  EXPECT_TRUE(has(r.log, "{loop}\n{loop value=4}\n")) << r.log;
}

TEST(Programs, RunawayRecursionEndsTheRun) {
  SvRun r = run_sv("macro deep = deep x endmacro;\ndeep;\nfinish\n");
  EXPECT_EQ(r.exit_code, 3) << r.out;
  EXPECT_TRUE(has(r.out, "! Capacity exceeded [input stack size=30].")) << r.out;
  EXPECT_TRUE(has(r.out, "Transcript written on prog.log.")) << r.out;
}

}  // namespace
}  // namespace sv::test

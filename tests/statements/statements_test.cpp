// Statements as sv runs them: each case is a small program read from a file
// by a base-making run in test mode, without stopping at errors, and the
// terminal, the transcript and the exit code are checked. Equations are
// watched through their traces in the transcript.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/sv_run.h"

namespace sv::test {
namespace {

// sv -i -trap with `options`, reading prog.sv.
SvRun run_program(const std::string& program, std::vector<std::string> options = {"-n"},
                  const std::string& typed = "") {
  options.insert(options.begin(), {"-i", "-trap"});
  return run_sv_program(program, options, typed);
}

// The transcript after its first two lines (banner and first line).
std::string body(const std::string& log) {
  std::size_t at = log.find("(prog.sv");
  return at == std::string::npos ? log : log.substr(at);
}

TEST(Statements, EquationsAreSolvedAsTheyCome) {
  SvRun r = run_program(
      "logequations := 1;\n"
      "a + b = 1; a - b = 0; a = b;\n"
      "2x = y; y = 3;\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_EQ(body(r.log),
            "(prog.sv\n"
            "# b=-a+1\n"
            "# a=0.5\n"
            "## b=0.5\n"
            "\n"  // the terminal's line was not empty: both start a new line
            "! Redundant equation.\n"
            "l.2 a + b = 1; a - b = 0; a = b;\n"
            "                                \n"
            "This equation says only what is already known,\n"
            "so it changes nothing; press Return to go on.\n"
            "\n"
            "# x=0.5y\n"
            "# y=3\n"
            "## x=1.5\n"
            " )\n");
}

TEST(Statements, ChainsAreSolvedFromTheRight) {
  SvRun r = run_program(
      "logequations := 1;\n"
      "a := b := 3;\n"
      "c = d := 4;\n"
      "e = f = 5;\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 1) << r.out;  // traces were written
  EXPECT_TRUE(has(r.log, "# b=3\n# a=3\n# d=4\n# c=4\n# f=5\n# e=5\n")) << r.log;
}

TEST(Statements, AssignmentForgetsTheOldValue) {
  SvRun r = run_program(
      "logequations := 1;\n"
      "x = 5; x := x + 1; x := 2x;\n"
      "bracketpair ( ); coord z; z = (1,2); z := (3,4);\n"
      "truth p, q; p = yes; p := q; q = no; p = yes;\n"
      "finish\n");
  EXPECT_TRUE(has(r.log, "# x=5\n# x=6\n# x=12\n")) << r.log;
  EXPECT_TRUE(has(r.log, "# ycomp z=4\n# xcomp z=3\n")) << r.log;
  // p forgot that it was true and joined q, which became false.
  EXPECT_EQ(count(r.log, "! Inconsistent equation."), 1u) << r.log;
  EXPECT_TRUE(has(r.log, "! Inconsistent equation.\nl.4 ... p := q; q = no; p = yes;")) << r.log;
}

TEST(Statements, AssignmentToAnInternalNeedsAKnownNumber) {
  SvRun r = run_program(
      "logtitles := 1; logtitles := w; \"still shown\";\n"
      "3 := 4;\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(has(r.log,
                  ">> w\n"
                  "! Internal quantity 'logtitles' must receive a known value.\n"
                  "<to be read again> \n"))
      << r.log;
  EXPECT_TRUE(has(r.out, "\nstill shown\n")) << r.out;
  // A left side that is no variable turns the assignment into an equation.
  EXPECT_TRUE(has(r.log,
                  ">> 3\n"
                  "! Improper ':=' will be changed to '='.\n"
                  "l.2 3 :=\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "! Inconsistent equation (off by 1).")) << r.log;
}

TEST(Statements, TitlesAreShownOnlyWhenTraced) {
  SvRun r = run_program(
      "\"hidden\";\n"
      "logtitles := 1; \"shown\"; \"twice\";\n"
      "logtitles := 0; \"hidden again\";\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(has(r.out + r.log, "hidden")) << r.out;
  EXPECT_TRUE(has(r.out, "(prog.sv\nshown\ntwice )\n")) << r.out;
}

TEST(Statements, OnlyExpressionsWithAValueStandAlone) {
  SvRun r = run_program(
      "block endblock; ; ;\n"
      "3 + 4;\n"
      "x = block 5 endblock; logequations := 1; y = x;\n"
      "finish\n");
  EXPECT_EQ(count(r.log, "! Isolated expression."), 1u) << r.log;
  EXPECT_TRUE(has(r.log,
                  ">> 7\n"
                  "! Isolated expression.\n"
                  "<to be read again> \n"
                  "                   ;\n"
                  "l.2 3 + 4;\n"))
      << r.log;
  // The value before the end of a block is the block's value.
  EXPECT_TRUE(has(r.log, "# y=5\n")) << r.log;
}

TEST(Statements, LeftoversAreFlushedToTheSemicolon) {
  SvRun r = run_program(
      ", x = 1;\n"
      "y = 2 3 \"text\" z;\n"
      "logequations := 1; w = 4;\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(body(r.out),
            "(prog.sv\n"
            "! A statement cannot begin with ','.\n"
            "<to be read again> \n"
            "                   ,\n"
            "l.1 ,\n"
            "      x = 1;\n"
            "! Extra tokens will be flushed.\n"
            "<to be read again> \n"
            "                   ,\n"
            "l.1 ,\n"
            "      x = 1;\n"
            "! Extra tokens will be flushed.\n"
            "<to be read again> \n"
            "                   3\n"
            "l.2 y = 2 3\n"
            "            \"text\" z;\n"
            " )\n"
            "(see the transcript file for more information)\n"
            "Transcript written on prog.log.\n");
  // x = 1 was thrown away with the comma; the statement after ran.
  EXPECT_FALSE(has(r.log, "# x=")) << r.log;
  EXPECT_TRUE(has(r.log, "# w=4\n")) << r.log;
}

TEST(Statements, EndOfBlockAtTheTopIsIgnored) {
  SvRun r = run_program("endblock; logequations := 1; x = 1; x endblock; y = 2;\nfinish\n");
  EXPECT_EQ(count(r.log, "! Extra 'endblock'."), 2u) << r.log;
  EXPECT_TRUE(has(r.log,
                  "! Extra 'endblock'.\n"
                  "l.1 endblock\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "This 'endblock' does not match any open 'block',\n")) << r.log;
  EXPECT_TRUE(has(r.log, "# y=2\n")) << r.log;
}

TEST(Statements, CommandTracing) {
  SvRun r = run_program(
      "logcommands := 1; number n; n = 1;\n"
      "logcommands := 3; m := n + 1; logcommands := 0; k = 2;\n"
      "finish\n");
  EXPECT_TRUE(has(r.log, "{number}\n")) << r.log;
  EXPECT_FALSE(has(r.log, "{(n)=(1)}")) << r.log;
  EXPECT_TRUE(has(r.log, "{(1)+(1)}\n{m:=2}\n{logcommands:=0}\n")) << r.log;
  EXPECT_FALSE(has(r.log, "(k)")) << r.log;
}

TEST(Statements, EquationTraceShowsBothSides) {
  SvRun r = run_program("logcommands := 3; a = b + 1;\nfinish\n");
  EXPECT_TRUE(has(r.log, "{(a)=(b+1)}\n")) << r.log;
}

TEST(Statements, DeclarationsDiscardEveryMatchingVariable) {
  SvRun r = run_program(
      "bracketpair ( ); number v[]; v1 = 1; v2.a = 2; v.b = 3;\n"
      "coord v[];\n"
      "logequations := 1;\n"
      "v1 = (5,6); v2.a = 7; v.b = 3;\n"
      "finish\n");
  // v1 and v2.a lost their values; v.b does not match v[] and kept its own.
  EXPECT_EQ(count(r.log, "! "), 1u) << r.log;
  EXPECT_TRUE(has(r.log, "# ycomp v1=6\n# xcomp v1=5\n")) << r.log;
  EXPECT_TRUE(has(r.log, "=7\n")) << r.log;
  EXPECT_TRUE(has(r.log, "! Redundant equation.\nl.4 ...")) << r.log;
}

TEST(Statements, DeclaredNameTakesOnlyNamesAndEmptySubscripts) {
  SvRun r = run_program("number k1, m; logequations := 1; m = 2;\nfinish\n");
  EXPECT_TRUE(has(r.log,
                  "! Illegal suffix of declared variable will be flushed.\n"
                  "<to be read again> \n"
                  "                   1\n"
                  "l.1 number k1\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "A subscript is written '[]' in a declaration, not as a number.\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "# m=2\n")) << r.log;
}

TEST(Statements, NewInternalQuantitiesUpToAHundred) {
  std::string names;
  // 100 in all, 42 of them built in.
  for (int k = 0; k < 58; ++k)
    names += std::string(k ? ", q" : "q") + char('a' + k / 26) + char('a' + k % 26);
  SvRun fits = run_program("newquantity " + names +
                           "; qcf := 3; logequations := qcf;\n"
                           "x = 1;\nfinish\n");
  EXPECT_EQ(fits.exit_code, 1) << fits.out;
  EXPECT_TRUE(has(fits.log, "# x=1\n")) << fits.log;
  SvRun over = run_program("newquantity " + names + ", onetoomany;\nfinish\n");
  EXPECT_EQ(over.exit_code, 3);
  EXPECT_TRUE(has(over.out, "! Capacity exceeded [number of internals=100].")) << over.out;
}

TEST(Statements, GroupsRestoreLocalSymbolsAndScopedInternals) {
  SvRun r = run_program(
      "newquantity depth; depth := 1; logequations := 1;\n"
      "block scoped depth := 9; inner = depth endblock; outer = depth;\n"
      "x = 1; block local x; x = 2 endblock; x = 1;\n"
      "scoped y := 4;\n"
      "finish\n");
  EXPECT_TRUE(has(r.log, "# inner=9\n# outer=1\n# x=1\n# x=2\n")) << r.log;
  EXPECT_TRUE(has(r.log, "! Redundant equation.\nl.3 ...")) << r.log;
  // Outside an internal quantity the statement still runs.
  EXPECT_TRUE(has(r.log,
                  "! The symbol 'y' is not an internal quantity.\n"
                  "<to be read again> \n"
                  "                   y\n"
                  "l.4 scoped y\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "# y=4\n")) << r.log;
}

TEST(Statements, AliasCopiesTheCurrentMeaning) {
  SvRun r = run_program(
      "alias equ = number; equ r; logequations := 1;\n"
      "x = 1; alias y = x; y = 2;\n"
      "alias z x; z = 3;\n"
      "finish\n");
  EXPECT_TRUE(has(r.log, "# y=2\n")) << r.log;
  EXPECT_EQ(count(r.log, "! "), 1u) << r.log;
  EXPECT_TRUE(has(r.log,
                  "! Missing '=' has been inserted.\n"
                  "<to be read again> \n"
                  "                   x\n"
                  "l.3 alias z x\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, "'alias' is written 'alias new = old'.\n")) << r.log;
  EXPECT_TRUE(has(r.log, "# z=3\n")) << r.log;
}

TEST(Statements, DelimitersMakePairs) {
  SvRun r = run_program(
      "bracketpair ( ); bracketpair [[ ]];\n"
      "logequations := 1; coord p; p = (1, 2); q = [[ 3 ]];\n"
      "finish\n");
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(has(r.log, "# ycomp p=2\n# xcomp p=1\n# q=3\n")) << r.log;
}

TEST(Statements, ProtectedSymbolsStopAFlush) {
  SvRun r = run_program(
      "protect zz; y = 2 3 zz;\n"
      "unprotect zz; y = 2 3 zz;\n"
      "finish\n");
  EXPECT_EQ(count(r.log, "! Extra tokens will be flushed."), 2u) << r.log;
  EXPECT_EQ(count(r.log, "Protected symbol"), 1u) << r.log;
  EXPECT_TRUE(has(r.log,
                  "<inserted text> \n                ;\n<to be read again> \n"
                  "                   zz\nl.1 protect zz; y = 2 3 zz\n"))
      << r.log;
}

TEST(Statements, ReseedRepeatsTheRandomNumbers) {
  SvRun r = run_program(
      "reseed := 1; a := randomupto 10; reseed := 1; b := randomupto 10; a = b;\n"
      "reseed := unknownseed;\n"
      "reseed 3;\n"
      "finish\n");
  EXPECT_TRUE(has(r.log, "{reseed:=1}\n{reseed:=1}\n\n! Redundant equation.")) << r.log;
  EXPECT_TRUE(has(r.log, ">> unknownseed\n! Unknown value has been ignored.\n")) << r.log;
  EXPECT_TRUE(has(r.log, "! Missing ':=' has been inserted.\n")) << r.log;
  EXPECT_TRUE(has(r.log, "{reseed:=3}\n")) << r.log;
  // The trace goes to the transcript only.
  EXPECT_FALSE(has(r.out, "{reseed")) << r.out;
}

TEST(Statements, InteractionModeCommands) {
  SvRun r = run_program(
      "silentmode; x = 1; x = 2; \"quiet\";\n"
      "keepgoingmode; logtitles := 1; \"heard\"; y = 1; y = 2;\n"
      "finish\n",
      {});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(count(r.out, "! Inconsistent equation"), 1u) << r.out;
  EXPECT_TRUE(has(r.out, "heard")) << r.out;
  EXPECT_EQ(count(r.log, "! Inconsistent equation"), 2u) << r.log;
}

// The display statements are statements like the others: a bad one is
// reported with its own message, the rest of it flushed, and the
// statements after it run (their screen lines are the screen tests'
// business).
TEST(Statements, BadDisplayStatementsReportAndGoOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"view", "! Not a suitable variable.\n"}, {"openpane", "! Improper 'openpane'.\n"}};
  for (auto [c, message] : cases) {
    SvRun r = run_program(std::string(c) + " x (1) \"s\"; logequations := 1; after = 1;\nfinish\n");
    EXPECT_TRUE(has(r.log, message)) << c << r.log;
    EXPECT_FALSE(has(r.log, "Not defined for these types")) << c << r.log;
    EXPECT_TRUE(has(r.log, "# after=1\n")) << c << r.log;
  }
}

TEST(Statements, EndCommands) {
  SvRun finish = run_program("x = 1;\nfinish x = 2;\n");
  EXPECT_EQ(finish.exit_code, 0) << finish.out;
  SvRun store = run_program("x = 1;\nstorebase\n");
  EXPECT_EQ(store.exit_code, 0) << store.out;
  // Without an end command the input runs out where the terminal would be
  // asked for more.
  SvRun open = run_program("x = 1;\n");
  EXPECT_EQ(open.exit_code, 3);
  EXPECT_TRUE(has(open.out, "(prog.sv)\n! The run cannot go on.\n")) << open.out;
}

// The hundredth error of one statement ends the run; a statement that ends
// starts the count afresh.
TEST(Statements, HundredErrorsInOneStatementEndTheRun) {
  std::string errors;
  // Two errors a line: the minus of a string, and the sum of two strings.
  for (int k = 0; k < 30; ++k) errors += "-\"a\"+\n";
  SvRun two = run_program("x = " + errors + "0;\ny = " + errors + "0;\nfinish\n");
  EXPECT_EQ(two.exit_code, 2) << two.out;
  EXPECT_FALSE(has(two.log, "100 errors")) << two.log;
  SvRun one = run_program("x = " + errors + errors + "0;\nfinish\n");
  EXPECT_EQ(one.exit_code, 3) << one.out;
  EXPECT_TRUE(has(one.log, "(That makes 100 errors in one statement; fix them and run again.)"))
      << one.log;
}

// A block whose last statement is a command has no value: inspected it is
// void, and standing as a statement it is no isolated expression.
TEST(Statements, ABlockEndingWithACommandHasNoValue) {
  for (const char* command :
       {"inspect 1", "say \"hi\"", "sayerror \"hi\"", "errorhelp \"help\"", "reseed := 5"}) {
    SvRun shown = run_program(std::string("inspect block ") + command + " endblock;\nfinish\n");
    EXPECT_TRUE(has(shown.log, ">> void")) << command << "\n" << shown.log;
    SvRun alone = run_program(std::string("block ") + command + " endblock;\nfinish\n");
    EXPECT_FALSE(has(alone.log, "Isolated expression")) << command << "\n" << alone.log;
  }
}

}  // namespace
}  // namespace sv::test

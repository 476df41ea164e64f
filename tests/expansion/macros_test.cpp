// Macro definitions and calls: every kind of parameter, delimited and not,
// the bodies they make, the errors of headings and of calls with their
// repairs, macros attached to variables and macros used as operators.
#include <gtest/gtest.h>

#include <string>

#include "tests/expansion/expansion_fixture.h"

namespace sv::test {
namespace {

TEST_P(CleanPrograms, Expand) {
  const ProgramCase& c = GetParam();
  EXPECT_EQ(expand(c.program), c.tokens) << c.program << "\n" << new_terminal();
  EXPECT_EQ(in.errors.run_history, history_clean) << c.program << "\n" << new_terminal();
}

TEST_P(FaultyPrograms, AreReportedAndRepaired) {
  const ProgramCase& c = GetParam();
  EXPECT_EQ(expand(c.program), c.tokens) << c.program;
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, c.message)) << c.program << "\n" << out;
  EXPECT_EQ(in.errors.run_history, history_errors) << c.program;
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, CleanPrograms,
    ::testing::Values(
        ProgramCase{"macro m = a b endmacro m m", "a b a b"},
        ProgramCase{"macro m(value x, y) = y x endmacro m(1, 2+3)", "(5) (1)"},
        ProgramCase{"macro m(value x)(value y) = y x endmacro m(1)(2)", "(2) (1)"},
        ProgramCase{"macro m(tail s) = [s] endmacro m(a.b 3)", "[ a b 3 ]"},
        ProgramCase{"macro m(tokens t) = t | t endmacro m(x + (y))", "x + ( y ) | x + ( y )"},
        // A delimited text takes commas in; only its closer ends it.
        ProgramCase{"macro m(tokens t) = [t] endmacro m(a, b)", "[ a , b ]"},
        ProgramCase{"macro m(tokens t, u) = u t endmacro m(a b)(c)", "c a b"},
        ProgramCase{"macro m primaryarg x = <x> endmacro m 3 + 4", "< (3) > + 4"},
        ProgramCase{"macro m secondaryarg x = <x> endmacro m 3*4 + 5", "< (12) > + 5"},
        ProgramCase{"macro m tertiaryarg x = <x> endmacro m 3+4 = 7", "< (7) > = 7"},
        ProgramCase{"macro m value x = <x> endmacro m 3+4 = 7;", "< (yes) > ;"},
        // An equals sign before an undelimited argument is skipped.
        ProgramCase{"macro m value x = <x> endmacro m = 3;", "< (3) > ;"},
        ProgramCase{"macro m value x on y = x | y endmacro m 1+2 on 3+4;", "(3) | (3) + 4 ;"},
        ProgramCase{"macro m tail s = [s] endmacro m a.b7;", "[ a b 7 ] ;"},
        ProgramCase{"macro m tail s = [s] endmacro m(a b) c", "[ a b ] c"},
        ProgramCase{"macro m tokens t = [t] endmacro m a + b; c", "[ a + b ] ; c"},
        // Undelimited text keeps whole blocks.
        ProgramCase{"macro m tokens t = [t] endmacro m a block ; b endblock ; c",
                    "[ a block ; b endblock ] ; c"},
        ProgramCase{"macro m(value x) tail s = s x endmacro m(1) a;", "a (1) ;"},
        // A definition inside a body nests: only its own end closes it.
        ProgramCase{"macro outer = macro inner = q endmacro endmacro outer inner", "q"},
        // A quoted parameter name stays a plain symbol.
        ProgramCase{"macro m(value x) = verbatim x x endmacro m(5)", "x (5)"},
        // Name parts are plain tokens in a plain macro.
        ProgramCase{"macro m = $@ @ @$ endmacro m", "$@ @ @$"},
        ProgramCase{"macro m = a endmacro macro m = b endmacro m", "b"},
        // A body that calls its own macro.
        ProgramCase{"macro m(value n) = when n > 0: n m(n-1) endwhen endmacro m(3)",
                    "(3) (2) (1)"}));

INSTANTIATE_TEST_SUITE_P(
    Arguments, FaultyPrograms,
    ::testing::Values(ProgramCase{"macro m(value x)(value y) = x y endmacro m(1) ;", "(1) (0) ;",
                                  "! Missing argument to m."},
                      // A missing text argument is an empty list.
                      ProgramCase{
                          "macro m(tokens a)(tokens b)(tokens c) = [a|b|c] endmacro m(x)(y);",
                          "[ x | y | ] ;", "! Missing argument to m."},
                      // A comma too many stands for the closer.
                      ProgramCase{"macro m(value x) = x endmacro m(1, 2)", "(1) 2 )",
                                  "! Too many arguments to m;\n  Missing ')' has been inserted"},
                      ProgramCase{"macro m(value x, y) = y x endmacro m(1 2)", "(2) (1)",
                                  "! Missing ',' has been inserted"},
                      ProgramCase{"macro m(value x) = x endmacro m(1;", "(1) ;",
                                  "! Missing ')' has been inserted"},
                      ProgramCase{"macro m value x on y = x y endmacro m 1 2;", "(1) (2) ;",
                                  "! Missing 'on' has been inserted for m"},
                      ProgramCase{"macro m tail s = [s] endmacro m(a;", "[ a ] ;",
                                  "! Missing ')' has been inserted"}));

INSTANTIATE_TEST_SUITE_P(
    Definitions, FaultyPrograms,
    ::testing::Values(
        ProgramCase{"macro 3 = a endmacro b", "b", "! Missing symbolic token inserted"},
        ProgramCase{"macro \"s\" = a endmacro b", "b", "! Missing symbolic token inserted"},
        ProgramCase{"macro m a endmacro m", "a", "! Missing '=' has been inserted"},
        ProgramCase{"macro m(x) = [x] endmacro m(4)", "[ (4) ]",
                    "! Missing parameter type; 'value' will do"},
        ProgramCase{"macro m(value x = x endmacro m(4)", "(4)", "! Missing ')' has been inserted"},
        ProgramCase{"primaryop a plus b a*b endmacro z", "z", "! Missing '=' has been inserted"}));

TEST_F(ExpansionTest, AClosingDelimiterGivenAnotherMeaningStillCloses) {
  in.symbols.set_equivalent(')' + 1, TagSymbol, no_word);
  EXPECT_EQ(expand("macro m(value x) = x endmacro a"), "a");
  EXPECT_TRUE(has(new_terminal(), "! The symbol ')' is no longer a closing delimiter"));
}

TEST_F(ExpansionTest, TheLastParameterThatFitsIsTheHundredAndFortyNinth) {
  // The names pa, pb, ..., ten to a line.
  auto name = [](int k) { return std::string{'p', char('a' + k / 26), char('a' + k % 26)}; };
  std::string names = name(0);
  for (int k = 1; k < 149; ++k) names += (k % 10 == 0 ? ",\n" : ",") + name(k);
  begin_file("fits.sv", "macro m(value " + names + ") = " + name(148) + " endmacro\n");
  EXPECT_EQ(joined(expand_all()), "");
  EXPECT_EQ(in.errors.run_history, history_clean) << new_terminal();
  skip_leak_check = true;
  begin_file("over.sv", "macro n(value " + names + ",q) = q endmacro\n");
  EXPECT_THROW(expand_all(), EndOfRun);
  EXPECT_TRUE(has(new_terminal(), "! Capacity exceeded [parameter stack size=150]"));
}

// --- Macros attached to variables and operators -----------------------------------

TEST_F(ExpansionTest, AVariableMacroIsAGroupCalledByItsName) {
  expand("varmacro a.b = 7 endmacro varmacro a.c@$ = @$ + 1 endmacro");
  EXPECT_EQ(eval("a.b"), "7");
  EXPECT_EQ(eval("a.c5 * 2"), "12");
  // The body of each is a group; the name's parts are its parameters.
  const std::string tree =
      printed([&] { in.display.show_variable_tree(in.symbols.sym_meaning(symbol("a"))); });
  EXPECT_TRUE(has(tree, "a.b=macro:->block7endblock")) << tree;
  EXPECT_TRUE(has(tree, "a.c@$=macro:->block(TAIL2)+1endblock")) << tree;
}

TEST_F(ExpansionTest, AVariableMacroReplacesTheOldMacroOrValue) {
  expand("varmacro v = 1 endmacro varmacro v = 2 endmacro");
  EXPECT_EQ(eval("v"), "2");
  EXPECT_EQ(in.errors.run_history, history_clean);
}

TEST_F(ExpansionTest, ANameThatStartsWithAMacroCannotTakeOne) {
  EXPECT_EQ(expand("varmacro a = 1 endmacro varmacro a.b = 2 endmacro z"), "z");
  EXPECT_TRUE(has(new_terminal(), "! This variable already starts with a macro"));
  EXPECT_EQ(in.memory.kind(bad_definition_root), TypeUnset);
  EXPECT_EQ(eval("a"), "1");
}

struct OperatorCase {
  const char* program;
  const char* expression;
  const char* value;
};

class OperatorMacros : public ExpansionTest, public ::testing::WithParamInterface<OperatorCase> {};

TEST_P(OperatorMacros, TakeTheirOperandsAtTheirLevel) {
  expand(GetParam().program);
  EXPECT_EQ(eval(GetParam().expression), GetParam().value) << new_terminal();
  EXPECT_EQ(in.errors.run_history, history_clean) << new_terminal();
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, OperatorMacros,
    ::testing::Values(
        // Secondary level: binds tighter than +.
        OperatorCase{"primaryop a with b = a*10+b endmacro", "1 + 2 with 3", "24"},
        // Tertiary level: + binds tighter.
        OperatorCase{"secondaryop a with b = a*10+b endmacro", "1 + 2 with 3", "33"},
        // Expression level: below the relations' operands too.
        OperatorCase{"tertiaryop a with b = a-b endmacro", "1 + 2 with 3 + 4", "-4"}));
}  // namespace
}  // namespace sv::test

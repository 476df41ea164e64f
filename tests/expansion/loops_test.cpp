// Loops: over values, over suffixes, progressions, endless loops, the exit
// test, nesting, the errors of loop headings and their repairs, the traces
// of loop values, and the checks that keep the loops and the input in step.
#include <gtest/gtest.h>

#include <string>

#include "tests/expansion/expansion_fixture.h"

namespace sv::test {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Loops, CleanPrograms,
    ::testing::Values(
        ProgramCase{"loop i = 1, 2, 3: [i] endloop z", "[ (1) ] [ (2) ] [ (3) ] z"},
        // Each value is computed once, when the loop starts.
        ProgramCase{"loop i = 1+2, 3*4: i i endloop", "(3) (3) (12) (12)"},
        ProgramCase{"loop i = , , : x endloop y", "y"},
        ProgramCase{"loop i = , 5, : i endloop", "(5)"},
        ProgramCase{"loop i = 1 by 2 through 6: i endloop", "(1) (3) (5)"},
        ProgramCase{"loop i = 3 by -1 through 1: i endloop", "(3) (2) (1)"},
        ProgramCase{"loop i = 1 by 0.5 through 2: i endloop", "(1) (1.5) (2)"},
        ProgramCase{"loop i = 3 by 1 through 2: i endloop z", "z"},
        // The next value would not fit in a number: the loop ends there.
        ProgramCase{"loop i = 4000*8 by 1000 through 4000*8 + 767.99998: i endloop z", "(32000) z"},
        ProgramCase{"loopsuffix s = a, b3, , c.d: [s] endloop", "[ a ] [ b 3 ] [ ] [ c d ]"},
        ProgramCase{"loop i = 1, 2: loop j = 3, 4: i j endloop ; endloop",
                    "(1) (3) (1) (4) ; (2) (3) (2) (4) ;"},
        // An inner loop inside the text is part of it; its end does not end it.
        ProgramCase{"loop i = 1: a loopalways: leaveif yes; endloop b endloop c", "a b c"},
        ProgramCase{"loopalways: x leaveif yes; y endloop z", "x z"},
        ProgramCase{"loop i = 1, 2: leaveif no; i endloop", "(1) (2)"},
        // The exit leaves from inside a macro called by the loop text.
        ProgramCase{"macro stop = leaveif yes; endmacro loop i = 1, 2, 3: i stop endloop z",
                    "(1) z"},
        ProgramCase{"macro m(value n) = loop i = 1 by 1 through n: i endloop endmacro m(2) m(1)",
                    "(1) (2) (1)"}));

TEST_F(ExpansionTest, AStepOfZeroNeverEnds) {
  set_line("loop i = 1 by 0 through 2: x endloop");
  EXPECT_EQ(joined(expand_all(5)), "x x x x x");
  EXPECT_NE(in.expander.loop_stack, no_word);
  release_everything();
}

TEST_F(ExpansionTest, TheLoopValueIsAnArgumentOfTheText) {
  // The text sees the value; a macro inside it sees its own arguments.
  EXPECT_EQ(expand("macro m(value x) = x i endmacro loop i = 7: m(8) endloop"), "(8) i");
  EXPECT_EQ(in.input.macro_arg_count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, FaultyPrograms,
    ::testing::Values(
        ProgramCase{"loop i 1, 2: i endloop", "(1) (2)", "! Missing '=' has been inserted"},
        ProgramCase{"loop i = 1, 2; i endloop", "; (1) ; (2)", "! Missing ':' has been inserted"},
        ProgramCase{"loop i = 1 by 1 3: i endloop", "(1) (2) (3)",
                    "! Missing 'through' has been inserted"},
        ProgramCase{"loop i = \"a\" by 1 through 1: i endloop", "(0) (1)",
                    "! Improper loop start value has been replaced by 0"},
        ProgramCase{"loop i = 1 by yes through 1: i leaveif yes; endloop z", "(1) z",
                    "! Improper loop step value has been replaced by 0"},
        ProgramCase{"loop i = 1 by 1 through \"b\": i endloop z", "z",
                    "! Improper loop end value has been replaced by 0"},
        ProgramCase{"a endloop b", "a b", "! Extra 'endloop'"},
        ProgramCase{"leaveif yes; a", "a", "! No loop is in progress"},
        ProgramCase{"leaveif yes a", "a", "! No loop is in progress"},
        ProgramCase{"loop i = 1, 2: leaveif no i endloop", "(1) (2)",
                    "! Missing ';' has been inserted"}));

TEST_F(ExpansionTest, TheRepeatSymbolOutsideALoopIsIgnored) {
  WordMemory& mem = in.memory;
  const WordPtr p = mem.take_word();
  mem.set_chain(p, no_word);
  mem.set_payload(p, loop_repeat_symbol);
  set_line("a");
  in.input.push_back_list(p);
  EXPECT_EQ(joined(expand_all()), "a");
  EXPECT_TRUE(has(new_terminal(), "! Loop marker found outside a loop"));
}

TEST_F(ExpansionTest, AnExitFromAnotherLoopsTextIsFatal) {
  // A loop whose text is not on the input stands on top of one that runs:
  // the exit finds the running loop's text and the loops are confused.
  set_line("loopalways: a leaveif yes; endloop");
  in.input.read_expanded_token();  // the first round has begun
  WordMemory& mem = in.memory;
  const WordPtr stray = mem.take_block(loop_node_size);
  mem.set_whole(stray, 0);
  mem.set_whole(WordPtr(stray + 1), 0);
  mem.set_payload(WordPtr(stray + 1), loop_endless);
  const WordPtr text = mem.take_word();
  mem.set_chain(text, no_word);
  mem.set_payload(text, loop_repeat_symbol);
  mem.set_payload(stray, text);
  mem.set_chain(stray, in.expander.loop_stack);
  in.expander.loop_stack = stray;
  skip_leak_check = true;
  EXPECT_THROW(in.input.read_expanded_token(), EndOfRun);
  EXPECT_TRUE(has(new_log(), "loops of the input have become confused"));
}

TEST_F(ExpansionTest, LoopValuesAreTracedWithTheCommands) {
  in.symbols.internal[int_trace_commands] = 2 * unity;
  EXPECT_EQ(expand("loopsuffix s = a.b: loop i = 2.5: leaveif no; endloop endloop"), "");
  const std::string log = new_log();
  EXPECT_TRUE(has(log, "{loopsuffix}\n{loop value=a.b}\n{loop}\n{loop value=2.5}\n{leaveif}\n{no}"))
      << log;
}

TEST_F(ExpansionTest, AFileThatEndsInALoopTextEndsTheText) {
  begin_file("t.sv", "loop i = 1, 2: a\nb");
  EXPECT_EQ(joined(expand_all()), "a b a b");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, "Runaway loop text?\na.b")) << out;
  EXPECT_TRUE(has(out, "! File ended while scanning the text of a 'loop'")) << out;
}

// The work budget of runs nobody may wait on: an empty endless loop is
// left once its expansions are spent, and a loop of empty statements once
// its statements are. Every ordinary run has no budget.
TEST_F(ExpansionTest, TheWorkBudgetEndsLoopsThatNeverEnd) {
  EXPECT_EQ(in.statements.budget.expansions, 0u);
  EXPECT_EQ(in.statements.budget.statements, 0u);
  in.statements.budget.expansions = 1000;
  set_line("loopalways: endloop");
  EXPECT_THROW(expand_all(), AbortRun);
  release_everything();
  in.statements.budget = {.statements = 50, .expansions = 0};
  set_line("loopalways: ; endloop");
  EXPECT_THROW(
      {
        for (int k = 0; k < 1000; ++k) in.statements.run_statement();
      },
      AbortRun);
  // A run left at once gives back nothing of what it was building.
  skip_leak_check = true;
}

}  // namespace
}  // namespace sv::test

// Conditionals: the branch taken, else-if and else parts, nesting in taken
// and skipped text, conditionals left open by a condition's own expansion,
// the keywords that do not fit, and the traces of conditions.
#include <gtest/gtest.h>

#include <string>

#include "tests/expansion/expansion_fixture.h"

namespace sv::test {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Conditionals, CleanPrograms,
    ::testing::Values(
        ProgramCase{"when yes: a otherwise: b endwhen c", "a c"},
        ProgramCase{"when no: a otherwise: b endwhen c", "b c"},
        ProgramCase{"when no: a orwhen yes: b orwhen yes: c otherwise: d endwhen", "b"},
        ProgramCase{"when no: a orwhen no: b otherwise: c endwhen", "c"},
        ProgramCase{"when no: a orwhen no: b endwhen c", "c"},
        ProgramCase{"when yes: a orwhen yes: b otherwise: c endwhen d", "a d"},
        // Nested conditionals in skipped text are skipped whole.
        ProgramCase{"when no: when yes: x otherwise: y endwhen z otherwise: w endwhen", "w"},
        ProgramCase{"when yes: when no: x otherwise: y endwhen z otherwise: w endwhen", "y z"},
        ProgramCase{"when no: a orwhen yes: when no: b orwhen yes: c endwhen d endwhen", "c d"},
        // The condition's expansion leaves an inner conditional open: its
        // end comes first, and the outer one's limit is kept in its node.
        ProgramCase{"when when yes: yes : a endwhen b endwhen c", "a b c"},
        ProgramCase{"when when yes: no : a endwhen b endwhen c", "c"},
        ProgramCase{"when 1 < 2: a endwhen", "a"}));

TEST_F(ExpansionTest, SkippedStringsGiveTheirReferencesBack) {
  const int32_t strings = in.pool.string_count;
  EXPECT_EQ(expand("when no: \"abc\" when yes: \"def\" endwhen otherwise: x endwhen"), "x");
  EXPECT_EQ(in.pool.string_count, strings);
}

INSTANTIATE_TEST_SUITE_P(
    Conditionals, FaultyPrograms,
    ::testing::Values(
        // After an else part only the end may come.
        ProgramCase{"when no: a otherwise: b orwhen yes: c endwhen", "b yes : c", "! Extra orwhen"},
        ProgramCase{"a endwhen b", "a b", "! Extra endwhen"},
        ProgramCase{"otherwise: b", ": b", "! Extra otherwise"},
        // While the condition is read, a colon goes in before the keyword.
        ProgramCase{"when yes endwhen a", "a", "! Missing ':' has been inserted"},
        ProgramCase{"when yes a endwhen", "a", "! Missing ':' has been inserted"},
        ProgramCase{"when no: a otherwise b endwhen c", "b c", "! Missing ':' has been inserted"},
        // A condition that is not a truth counts as false.
        ProgramCase{"when 3: a otherwise: b endwhen", "b",
                    "! Undefined condition will be taken as 'no'"}));

TEST_F(ExpansionTest, ConditionsAreTracedWithTheCommands) {
  in.symbols.internal[int_trace_commands] = 2 * unity;
  EXPECT_EQ(expand("when no: a orwhen yes: b endwhen"), "b");
  const std::string log = new_log();
  EXPECT_TRUE(has(log, "{when}\n{no}\n")) << log;
  EXPECT_TRUE(has(log, "{yes}\n{endwhen}")) << log;
  // At 1 the expandable commands are not traced.
  in.symbols.internal[int_trace_commands] = unity;
  EXPECT_EQ(expand("when yes: c endwhen"), "c");
  EXPECT_EQ(new_log(), "");
}

TEST_F(ExpansionTest, AFileThatEndsInSkippedTextEndsTheConditional) {
  begin_file("t.sv", "a\nwhen no: b\nc");
  EXPECT_EQ(joined(expand_all()), "a");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, "! Incomplete 'when'; all text was skipped after line 2")) << out;
  EXPECT_TRUE(has(new_log(), "The cause is the end of the file"));
}

TEST_F(ExpansionTest, AProtectedSymbolStopsTheSkipping) {
  const Symbol p = symbol("p");
  in.symbols.set_equivalent(p, TagSymbol + outer_mark, 0);
  EXPECT_EQ(expand("when no: a p b endwhen c"), "p b c");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, "! Incomplete 'when'")) << out;
  EXPECT_TRUE(has(new_log(), "The cause is a protected symbol"));
}

}  // namespace
}  // namespace sv::test

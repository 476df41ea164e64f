// An operator given operands of types it is not defined for says so with
// the operands' types, shows the operand, and goes on; hasglyph, the last
// operator to be built, tells whether a glyph has been delivered.
#include <gtest/gtest.h>

#include "tests/support/sv_run.h"
#include "tests/support/text_search.h"

namespace sv::test {
namespace {

TEST(OperatorTypes, OperandsOfOtherTypesAreReportedWithTheirTypes) {
  SvRun r = run_sv_program(
      "inspect non 3; number a, b; inspect a*b; inspect hasglyph \"A\";\nfinish\n", {"-i", "-n"});
  EXPECT_EQ(r.exit_code, 2);
  for (const char* line : {">> 3\n! Not defined for these types: non(known number).\n",
                           ">> a\n>> b\n! Not defined for these types: "
                           "(unknown number)*(unknown number).\n",
                           ">> \"A\"\n! Not defined for these types: hasglyph(chars).\n"})
    EXPECT_TRUE(has(r.log, line)) << line << r.log;
  EXPECT_EQ(count(r.log, "This operator has no meaning for operands of the types shown in "
                         "parentheses.\n"),
            3u);
  EXPECT_FALSE(has(r.log, "implemented")) << r.log;
}

TEST(OperatorTypes, HasGlyphTellsWhetherAGlyphWasDelivered) {
  SvRun r = run_sv_program(
      "inspect hasglyph 65; glyphcode := 65; deliver blankimage;\n"
      "inspect hasglyph 65; inspect hasglyph 321; inspect hasglyph -191; inspect hasglyph 66;\n"
      "finish\n",
      {"-i", "-n"});
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(has(r.log, ">> no [65]\n>> yes\n>> yes\n>> yes\n>> no")) << r.log;
}

}  // namespace
}  // namespace sv::test

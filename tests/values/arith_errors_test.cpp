// The interpreter-bound arithmetic: the messages of arguments outside a
// routine's domain, the value substituted, the overflow flag and its report,
// and the results of sine_cosine.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/interpreter_fixture.h"

namespace sv {
namespace {

// Checks the arithmetic routines where they meet the interpreter: bad arguments are reported at
// once and give 0, whereas overflow gives the largest magnitude and sets a flag that is reported
// later. SetUp loads the texts, selects a mode that does not stop for input and marks the log as
// open, so errors can be reported while the test goes on. The tests then compare return values,
// the captured terminal and log, and the run history, which all build up within one test.
class ArithErrorsTest : public test::InterpreterTest {
 protected:
  void SetUp() override {
    ready_texts(to_both);
    in.errors.interaction_mode = mode_no_stop;
    in.files.log_open = true;
    in.arith.initialize();
  }
};

TEST_F(ArithErrorsTest, ArgumentsOutsideTheDomainAreReportedAndGiveZero) {
  // Each message: the head, the argument(s) as Scaled, the tail, then ".".
  auto message = [&](StrNumber head, const std::string& args, bool replaced = true) {
    // The tail about the replacement is optional, since the message for the zero vector leaves it
    // out and shows no arguments either.
    return "! " + text(head) + args + (replaced ? text(PoolString::ReplacedByZero) : "") + ".";
  };
  // This text stands between the two arguments of hypot_diff. The first is -3 but is printed as 3,
  // because the message shows magnitudes; the second is 32768 * 9 = 294912, which is 4.5 * 65536.
  std::string between = text(PoolString::PrimPythSub);
  struct Case {
    std::function<int32_t(Arithmetic&)> call;
    std::string message;
    StrNumber first_help;
  } cases[] = {
      {[](Arithmetic& a) { return a.scaled_sqrt(-2 * 65536); },
       message(PoolString::SqrtOfNegative, "-2"), PoolString::HelpNoRealAnswer1},
      {[](Arithmetic& a) { return a.hypot_diff(-3 * 65536, 32768 * 9); },
       message(PoolString::PythSubTooBig, "3" + between + "4.5"), PoolString::HelpNoRealAnswer1},
      {[](Arithmetic& a) { return a.scaled_log(0); }, message(PoolString::LogOfNonPositive, "0"),
       PoolString::HelpLogOfNonPositive},
      {[](Arithmetic& a) { return a.scaled_log(-1); },
       message(PoolString::LogOfNonPositive, "-0.00002"), PoolString::HelpLogOfNonPositive},
      {[](Arithmetic& a) { return a.vector_angle(0, 0); },
       message(PoolString::AngleOfZeroVector, "", false), PoolString::HelpAngleOfZeroVector},
  };
  for (const Case& c : cases) {
    // The captures keep the text of earlier cases, so each case looks only at what was added after
    // these sizes. Otherwise a help text from an earlier case could satisfy the search.
    size_t term_before = terminal.text().size(), log_before = log.text().size();
    EXPECT_EQ(c.call(in.arith), 0) << c.message;
    std::string term = terminal.text().substr(term_before), lg = log.text().substr(log_before);
    EXPECT_NE(term.find(c.message), std::string::npos) << term;
    // In this mode the help goes to the log only, first line first.
    size_t first = lg.find(text(c.first_help));
    size_t second = lg.find(text(PoolString::HelpProceedWithValue));
    EXPECT_NE(first, std::string::npos) << lg;
    EXPECT_NE(second, std::string::npos) << lg;
    EXPECT_LT(first, second) << lg;
    EXPECT_EQ(term.find(text(c.first_help)), std::string::npos) << term;
  }
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_FALSE(in.arith.overflow_flag);
}

TEST_F(ArithErrorsTest, RandomNumbersWorkBeforeTheClockSeedsThem) {
  // A fresh generator must not be all zeros: the normal distribution's
  // rejection loop would never end, and every uniform sample would be 0.
  bool nonzero = false;
  for (int i = 0; i < 20; ++i) {
    // One sample may well be 0, so the check asks only that some sample among the forty differs
    // from it.
    nonzero |= in.arith.normal_sample() != 0;
    nonzero |= in.arith.uniform_sample(100 * unity) != 0;
  }
  EXPECT_TRUE(nonzero);
}

TEST_F(ArithErrorsTest, BoundaryArgumentsGiveNoMessage) {
  // Each argument sits on the edge of a domain or has an exact answer: the logarithm of 1 (65536)
  // is 0, and the root of 4 (262144) is 2 (131072). None may print or touch the history.
  EXPECT_EQ(in.arith.scaled_sqrt(0), 0);
  EXPECT_EQ(in.arith.hypot_diff(-5, 5), 0);  // equal magnitudes: 0 without a message
  EXPECT_EQ(in.arith.scaled_log(65536), 0);
  EXPECT_EQ(in.arith.vector_angle(-1, 0), half_turn_degrees);
  EXPECT_EQ(in.arith.scaled_sqrt(262144), 131072);
  EXPECT_EQ(terminal.text(), "");
  EXPECT_EQ(in.errors.run_history, history_clean);
}

TEST_F(ArithErrorsTest, OverflowSetsTheFlagUntilItIsReported) {
  EXPECT_EQ(in.arith.add_saturating(max_magnitude, 1), max_magnitude);
  EXPECT_TRUE(in.arith.overflow_flag);
  // Later operations never clear it.
  EXPECT_EQ(in.arith.scaled_product(2, 3), 0);
  // A fraction result depends only on the ratio, so even operands as small as 1 and 2 give exactly
  // one half.
  EXPECT_EQ(in.arith.fraction_quotient(1, 2), fraction_half);
  EXPECT_TRUE(in.arith.overflow_flag);
  // Reporting also clears the flag, so one overflow gives one message and the second call below
  // prints nothing.
  in.arith.report_pending_overflow();
  EXPECT_FALSE(in.arith.overflow_flag);
  EXPECT_NE(terminal.text().find("! " + text(PoolString::ArithmeticOverflow)), std::string::npos)
      << terminal.text();
  EXPECT_EQ(in.errors.run_history, history_errors);

  // Nothing to report: no message.
  size_t before = terminal.text().size();
  in.arith.report_pending_overflow();
  EXPECT_EQ(terminal.text().size(), before);

  EXPECT_EQ(in.arith.scaled_exp(174436201), max_magnitude);
  EXPECT_TRUE(in.arith.overflow_flag);
  // Cleared by hand so that the next check proves the quotient sets the flag itself.
  in.arith.overflow_flag = false;
  // The true result is 2147483647 * 65536 / 65535, about 2147516415, which is just past the 32-bit
  // limit.
  EXPECT_EQ(in.arith.scaled_quotient(2147483647, 65535), max_magnitude);
  EXPECT_TRUE(in.arith.overflow_flag);
}

TEST_F(ArithErrorsTest, SineCosineSetsBothResults) {
  // The results are left in two fields and not returned, so they must be read before the next call
  // overwrites them.
  in.arith.sine_cosine(ninety_degrees);
  EXPECT_EQ(in.arith.cos_result, 0);
  EXPECT_EQ(in.arith.sin_result, fraction_one);
  in.arith.sine_cosine(-half_turn_degrees);
  EXPECT_EQ(in.arith.cos_result, -fraction_one);
  EXPECT_EQ(in.arith.sin_result, 0);
  EXPECT_FALSE(in.arith.overflow_flag);
}

TEST_F(ArithErrorsTest, SeedingRestartsTheSequence) {
  in.arith.seed_randoms(1000);
  Scaled first = in.arith.uniform_sample(100 * 65536);
  Scaled normal = in.arith.normal_sample();
  // Both kinds of sample draw on the same seeded state, so the second round must ask for them in
  // the same order to get equal values.
  in.arith.seed_randoms(1000);
  EXPECT_EQ(in.arith.uniform_sample(100 * 65536), first);
  EXPECT_EQ(in.arith.normal_sample(), normal);
  EXPECT_EQ(in.arith.uniform_sample(0), 0);
}

}  // namespace
}  // namespace sv

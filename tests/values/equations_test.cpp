// Dependency lists and linear equations: the list arithmetic with its
// thresholds, the pivot, systems with known solutions (determined, singular,
// redundant, inconsistent, and ones that force rescaling), the removal of an
// independent that goes out of use, multiplying and dividing dependent
// values, tuples, rings of unknowns, the errors and the traces.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/values/values_fixture.h"

namespace sv {
namespace {

using Terms = std::vector<std::pair<WordPtr, int32_t>>;

// Builds linear equations over numeric variables, feeds them to the solver and checks the
// resulting types, values, dependency lists and messages. A left side is stashed in a capsule, the
// right side stays in the current register, and equate_values takes the capsule and reads the
// register. Helpers here make term lists without arithmetic, so a test can start from coefficients
// that the list routines would drop or mark. Messages are checked on the text written since a
// remembered length of the terminal or log. Tests that loop call release_everything where the next
// round reuses variable names.
class EquationsTest : public test::ValuesTest {
 protected:
  // A list made term by term, with no arithmetic: variables in the order
  // given (newest first), then the constant.
  WordPtr raw_list(const std::vector<std::pair<WordPtr, int32_t>>& terms, Scaled constant) {
    WordMemory& m = in.memory;
    // The constant term ends the list, so it is made first and the variable terms are chained in
    // front of it.
    WordPtr head = in.equations.constant_term(constant);
    // Walking backwards while pushing at the head leaves the terms in the order given. The caller
    // must list newer variables first, as nothing here sorts them.
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
      WordPtr t = m.take_block(term_node_size);
      m.set_payload(t, it->first);
      // The coefficient goes in the word after the node's first one, unchecked: whether it is a
      // Fraction or a Scaled depends on the type under which the list is later used.
      m.set_whole(WordPtr(t + 1), it->second);
      m.set_chain(t, head);
      head = t;
    }
    return head;
  }
  // Gives the variable its serial number at once instead of at its first use in an equation, so
  // the order of the calls decides which variable counts as newer.
  WordPtr independent(const std::string& name) {
    WordPtr p = var(name);
    in.values.make_independent(p);
    return p;
  }
  void expect_known(WordPtr p, Scaled v, const std::string& what) {
    EXPECT_EQ(type(p), NumericKnown) << what;
    EXPECT_EQ(value(p), v) << what;
  }
  // Stays on for the rest of the test, so the log length is taken next to this call to leave out
  // earlier output.
  void trace_equations() { in.symbols.internal[int_trace_equations] = unity; }
  // Counts occurrences in the text passed, so callers cut off what was printed before the step
  // under test.
  size_t errors_in(const std::string& s, StrNumber message) { return test::count(s, text(message)); }
};

constexpr Scaled half = unity / 2;

TEST_F(EquationsTest, TwoEquationsMakeTwoKnownsAndAThirdIsRedundant) {
  WordPtr a = var("a"), b = var("b");
  // Both coefficients are 1, so the newer b is solved: b = -a + 1.
  equate({{a, unity}, {b, unity}}, 0, {}, unity);
  EXPECT_EQ(type(b), NumericDependent);
  // With b replaced, a - b becomes 2a - 1 = 0, which gives a = 0.5 and through it b = 0.5.
  equate({{a, unity}, {b, -unity}}, 0, {}, 0);
  expect_known(a, half, "a");
  expect_known(b, half, "b");
  size_t before = terminal.text().size();
  equate({{a, unity}}, 0, {{b, unity}}, 0);
  EXPECT_EQ(errors_in(terminal.text().substr(before), PoolString::RedundantEquation), 1u);
  // Both variables are known, so neither may remain on the chain of dependents.
  EXPECT_TRUE(dependents().empty());
}

// The amount reported is the right side minus the left: 2 = 3 is off by 1, and 3 = 2 by -1. The
// tolerance is 64 units of 2^-16 inclusive; 65 units print as 0.00099.
TEST_F(EquationsTest, AConstantLeftOverIsRedundantUpToTheToleranceAndInconsistentBeyond) {
  WordPtr a = var("a");
  struct Case {
    std::vector<test::Term> left;
    Scaled left_constant;
    Scaled right_constant;
    std::string off_by;  // empty: redundant
  } cases[] = {
      {{}, 2 * unity, 3 * unity, "1"}, {{}, 3 * unity, 2 * unity, "-1"}, {{{a, unity}}, 0, 64, ""},
      {{{a, unity}}, 0, -64, ""},      {{{a, unity}}, 0, 65, "0.00099"}, {{{a, unity}}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    size_t before = terminal.text().size();
    WordPtr lhs;
    // Without terms both sides are plain constants. Otherwise a stands on both sides with
    // coefficient 1 and cancels, so that again only a constant is left to judge.
    if (c.left.empty()) {
      set_current({}, c.left_constant);
      lhs = in.values.stash_current();
      set_current({}, c.right_constant);
    } else {
      set_current({{a, unity}}, 0);
      lhs = in.values.stash_current();
      set_current({{a, unity}}, c.right_constant);
    }
    in.equations.equate_values(lhs);
    clear_current();
    std::string out = terminal.text().substr(before);
    if (c.off_by.empty()) {
      EXPECT_EQ(errors_in(out, PoolString::RedundantEquation), 1u) << out;
    } else {
      std::string message = "! " + text(PoolString::InconsistentEquation) +
                            text(PoolString::OffByIntro) + c.off_by + ").";
      EXPECT_NE(out.find(message), std::string::npos) << out;
    }
    // Every row provokes an error on purpose; the reset keeps them from adding up from row to row.
    in.errors.statement_error_tally = 0;
  }
  // The variable cancelled in each equation, so none of them may have solved for it, not even the
  // inconsistent one.
  EXPECT_EQ(type(a), NumericIndependent);
}

// Size is compared without the sign: in a - 3b = 1 the coefficient -3 wins and b is solved. For a
// + b = 1 the sizes are equal and b, made independent after a, is taken.
TEST_F(EquationsTest, ThePivotIsTheLargestCoefficientAndOfEqualOnesTheNewest) {
  struct Case {
    Scaled ca, cb;
    bool a_solved;
  } cases[] = {{2 * unity, unity, true},
               {unity, unity, false},
               {unity, -3 * unity, false},
               {-unity, unity, false},
               {-5 * unity, 4 * unity, true}};
  for (const Case& c : cases) {
    WordPtr a = independent("a"), b = independent("b");
    equate({{a, c.ca}, {b, c.cb}}, 0, {}, unity);
    WordPtr solved = c.a_solved ? a : b, other = c.a_solved ? b : a;
    EXPECT_EQ(type(solved), NumericDependent);
    EXPECT_EQ(type(other), NumericIndependent);
    // The next row makes a and b anew; without this they would still carry the types left by this
    // equation.
    release_everything();
  }
}

TEST_F(EquationsTest, AnUnderdeterminedSystemLeavesADependentThenFollowsUp) {
  WordPtr x = var("x"), y = var("y");
  equate({{x, unity}, {y, unity}}, 0, {}, 2 * unity);
  // y, the newer, is solved: y = -x + 2.
  EXPECT_EQ(terms_of(dep_list_of(y)), (Terms{{x, -fraction_one}, {0, 2 * unity}}));
  // Only y is on the chain; x is still independent and is not a dependent value.
  EXPECT_EQ(dependents(), std::vector<WordPtr>{y});
  size_t before = terminal.text().size();
  // Putting in y = -x + 2 turns 2x + 2y into 4, so nothing remains of the equation.
  equate({{x, 2 * unity}, {y, 2 * unity}}, 0, {}, 4 * unity);
  EXPECT_EQ(errors_in(terminal.text().substr(before), PoolString::RedundantEquation), 1u);
  before = terminal.text().size();
  // The left side is still 4, so the equation is off by 5 - 4 = 1. It must leave y's list
  // untouched, as the next equation builds on it.
  equate({{x, 2 * unity}, {y, 2 * unity}}, 0, {}, 5 * unity);
  std::string out = terminal.text().substr(before);
  EXPECT_NE(out.find(text(PoolString::OffByIntro) + "1)"), std::string::npos) << out;
  // x - y becomes 2x - 2 = 3, so x = 2.5, and y = -x + 2 = -0.5.
  equate({{x, unity}, {y, -unity}}, 0, {}, 3 * unity);
  expect_known(x, 5 * unity / 2, "x");
  expect_known(y, -unity / 2, "y");
}

TEST_F(EquationsTest, ThreeUnknownsWithAnIntegerSolution) {
  WordPtr x = var("x"), y = var("y"), z = var("z");
  // The largest coefficient is that of x, so x = 4 - y/2 + z/2.
  equate({{x, 2 * unity}, {y, unity}, {z, -unity}}, 0, {}, 8 * unity);
  // With x replaced this leaves y/2 + z/2 = 1. The coefficients are equal, so the newer z is
  // solved: z = 2 - y.
  equate({{x, -3 * unity}, {y, -unity}, {z, 2 * unity}}, 0, {}, -11 * unity);
  // Now x = 5 - y and z = 2 - y, so the left side is y - 6. Setting it to -3 gives y = 3, and from
  // that x = 2 and z = -1.
  equate({{x, -2 * unity}, {y, unity}, {z, 2 * unity}}, 0, {}, -3 * unity);
  expect_known(x, 2 * unity, "x");
  expect_known(y, 3 * unity, "y");
  expect_known(z, -unity, "z");
}

// Random well-conditioned systems (diagonally dominant, with coefficients
// small enough for Fraction lists) whose exact solutions are integers: every unknown comes out
// within the rounding that the fixed-point elimination allows.
TEST_F(EquationsTest, RandomSystemsComeOutAtTheirExactSolutions) {
  // A fixed seed gives the same generator output on each run, so a failing round can be repeated.
  std::mt19937 gen(20261220);
  std::uniform_int_distribution<int> small(-1, 1), solution(-20, 20);
  for (int round = 0; round < 20; ++round) {
    // The number of unknowns runs through 2 to 6.
    const int n = 2 + round % 5;
    std::vector<WordPtr> xs;
    std::vector<int> truth;
    for (int i = 0; i < n; ++i) {
      xs.push_back(var("v" + std::to_string(i)));
      truth.push_back(solution(gen));
    }
    for (int row = 0; row < n; ++row) {
      std::vector<int> coef(n);
      int rhs = 0, off_diagonal = 0;
      for (int j = 0; j < n; ++j) {
        coef[j] = j == row ? 0 : small(gen);
        off_diagonal += std::abs(coef[j]);
      }
      // One more than the sum of the other sizes makes the row strictly diagonally dominant, so
      // the system has exactly one solution. With six unknowns the coefficient is at most 5 + 1 =
      // 6, which still fits a Fraction.
      coef[row] = off_diagonal + 1;
      // The right side is computed in integers from the chosen solution, so it is exact; its size
      // is at most 6 * 20 + 5 * 20 = 220.
      for (int j = 0; j < n; ++j) rhs += coef[j] * truth[j];
      WordPtr lhs_list = in.equations.constant_term(0);
      for (int j = 0; j < n; ++j) {
        // A zero coefficient gets no term. The diagonal one is at least 1, so the list always has
        // a variable.
        if (coef[j] == 0) continue;
        WordPtr part = form_list({{xs[j], coef[j] * unity}}, 0);
        // dep_add uses up its first list and returns the merged one, but leaves the second to the
        // caller, which therefore frees part.
        lhs_list = in.equations.dep_add(lhs_list, part, NumericDependent);
        in.equations.free_dep_list(part);
      }
      put_in_register(lhs_list);
      WordPtr lhs = in.values.stash_current();
      set_current({}, rhs * unity);
      in.equations.equate_values(lhs);
      clear_current();
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(type(xs[i]), NumericKnown) << "round " << round << " v" << i;
      // Eight units of 2^-16 are about 0.00012, the room left for rounding in the elimination.
      EXPECT_NEAR(value(xs[i]), truth[i] * unity, 8) << "round " << round << " v" << i;
    }
    EXPECT_TRUE(dependents().empty());
    // No equation may have been taken for redundant or inconsistent because of rounding: either
    // would have been reported and spoilt the history.
    EXPECT_EQ(in.errors.run_history, history_clean) << "round " << round;
    release_everything();
  }
}

TEST_F(EquationsTest, ALongChainIsSolvedFromItsEnd) {
  constexpr int n = 120;
  std::vector<WordPtr> xs;
  for (int i = 0; i < n; ++i) xs.push_back(var("x", {test::sub(i * unity)}));
  // x0 - x1 = 1, x1 - x2 = 1 and so on: 119 equations for 120 unknowns, which leaves one variable
  // free.
  for (int i = 0; i + 1 < n; ++i) equate({{xs[i], unity}, {xs[i + 1], -unity}}, 0, {}, unity);
  EXPECT_EQ(dependents().size(), size_t(n - 1));
  // Fixing the last variable must settle the other 119 in one go. Each is one more than its
  // successor, so x0 comes out as 119.
  equate({{xs[n - 1], unity}}, 0, {}, 0);
  // The coefficients are 1 and -1, so nothing is rounded and the values must match exactly.
  for (int i = 0; i < n; ++i) expect_known(xs[i], (n - 1 - i) * unity, "x" + std::to_string(i));
}

TEST_F(EquationsTest, CoefficientsThatGrowPastTheBoundRescaleTheirVariable) {
  WordPtr a = var("a"), b = var("b"), c = var("c"), r = var("r");
  trace_equations();
  size_t before = log.text().size();
  // The four coefficients have equal size, so the newest variable r is solved: r = c + b + a.
  equate({{a, unity}, {b, unity}, {c, unity}}, 0, {{r, unity}}, 0);
  equate({{b, unity}}, 0, {{a, unity}}, 0);
  // r = 2a + c: still below the bound.
  EXPECT_EQ(value(a), 64);
  equate({{c, unity}}, 0, {{a, unity}}, 0);
  // r = 3a is r = 0.75a' with a' = 4a.
  EXPECT_EQ(value(a), 64 + 2);
  // Rescaling marks a variable by changing its type, so afterwards a must be an ordinary
  // independent again.
  EXPECT_EQ(type(a), NumericIndependent);
  EXPECT_FALSE(in.equations.rescale_pending);
  EXPECT_EQ(terms_of(dep_list_of(r)), (Terms{{a, 3 * fraction_one / 4}, {0, 0}}));
  // b = a has to be rewritten along with r, because a now stands for four times its old value: b =
  // 0.25a'.
  EXPECT_EQ(terms_of(dep_list_of(b)), (Terms{{a, fraction_one / 4}, {0, 0}}));
  // The scale must be taken out again when a becomes known: a' is 4, yet a is 1 and r is 0.75 * 4
  // = 3.
  equate({{a, unity}}, 0, {}, unity);
  expect_known(a, unity, "a");
  expect_known(b, unity, "b");
  expect_known(c, unity, "c");
  expect_known(r, 3 * unity, "r");
  // The added newline lets the first logged line be matched from its start too. Whole lines are
  // compared, so "# c=a" cannot be found inside a longer line.
  std::string trace = "\n" + log_since(before);
  for (const char* line : {"# r=c+b+a", "# b=a", "# c=a", "# a*=4", "## c=1", "## b=1", "## r=3"})
    EXPECT_NE(trace.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n"
                                                                              << trace;
}

TEST_F(EquationsTest, AnIndependentGoingOutOfUseIsReplacedByADependent) {
  WordPtr a = var("a"), b = var("b"), d = var("d"), e = var("e");
  // Solved for the newest variable: d = b + a.
  equate({{a, unity}, {b, unity}}, 0, {{d, unity}}, 0);
  // This gives e = b - a. A new dependent goes to the front of the chain, so e stands before d.
  equate({{b, unity}, {a, -unity}}, 0, {{e, unity}}, 0);
  EXPECT_EQ(dependents(), (std::vector<WordPtr>{e, d}));
  trace_equations();
  size_t before = log.text().size();
  // Both d and e still refer to b, so its node cannot simply be released: another variable has to
  // take over its role first.
  in.values.free_variable(b);
  // The node of b has been freed, so the symbol must no longer lead to it.
  in.symbols.set_equivalent(symbol("b"), TagSymbol, no_word);
  // e (first in the chain, with the largest coefficient of b) takes b's
  // place: b = e + a, so d = a + b = 2a + e.
  EXPECT_EQ(type(e), NumericIndependent);
  EXPECT_EQ(terms_of(dep_list_of(d)), (Terms{{e, fraction_one}, {a, 2 * fraction_one}, {0, 0}}));
  EXPECT_NE(("\n" + log_since(before)).find("\n### -b=-e-a\n"), std::string::npos)
      << log_since(before);
  // The rewritten list has to keep the old relations: with a = 1 and e = 2, d = e + 2a = 4.
  equate({{a, unity}}, 0, {}, unity);
  equate({{e, unity}}, 0, {}, 2 * unity);
  expect_known(d, 4 * unity, "d");
}

TEST_F(EquationsTest, TheRemovedIndependentsListTypeFollowsTheLargerCoefficient) {
  // p with coefficient 1.0 in a Fraction list d1 and 3.0 or 1.0 in a Scaled
  // list d2: the larger takes p's place; of equal ones the Fraction list.
  struct Case {
    bool divide_back;
    bool fraction_wins;
    std::string trace;
  } cases[] = {{false, false, "### -3p" + text(PoolString::ScaledDependentEquals) + "-"},
               {true, true, "### -p=-"}};
  for (const Case& c : cases) {
    WordPtr p = var("p");
    set_current({{p, unity}});
    WordPtr d1 = in.values.stash_current();
    // A second capsule with its own list for the same variable, so that freeing p has two
    // dependents to choose between.
    set_current({{p, unity}});
    // A coefficient of 3 is past the 7/3 bound for Fraction lists, so the list changes to Scaled
    // coefficients.
    in.equations.scale_current(no_word, 3 * unity, true);
    // Dividing back brings the coefficient to 1.0 but keeps the Scaled form, which gives a tie
    // between lists of different types.
    if (c.divide_back) in.equations.divide_current(no_word, 3 * unity);
    ASSERT_EQ(in.values.current_type, NumericScaledDependent);
    WordPtr d2 = in.values.stash_current();
    trace_equations();
    size_t before = log.text().size();
    // If d2 = 3p wins, p = d2/3 and d1 gets the coefficient 65536/3, about 21845. In the tie d1
    // wins, and d2 = d1 with coefficient 1.0.
    in.values.free_variable(p);
    in.symbols.set_equivalent(symbol("p"), TagSymbol, no_word);
    WordPtr winner = c.fraction_wins ? d1 : d2, loser = c.fraction_wins ? d2 : d1;
    EXPECT_EQ(type(winner), NumericIndependent);
    // The other list, with Scaled coefficients in either case, depends on it.
    EXPECT_EQ(type(loser), NumericScaledDependent);
    EXPECT_EQ(terms_of(dep_list_of(loser)),
              (Terms{{winner, c.fraction_wins ? unity : 21845}, {0, 0}}));
    std::string expected =
        "\n" + c.trace + text(PoolString::CapsulePrefix) + std::to_string(winner) + "\n";
    EXPECT_NE(("\n" + log_since(before)).find(expected), std::string::npos) << log_since(before);
    // No variable owns these capsules, so the test frees them itself: first what the value holds,
    // then the node.
    for (WordPtr d : {d1, d2}) {
      in.values.release_value(d);
      in.memory.give_block(d, value_node_size);
    }
  }
}

// Each division by four adds 2 to the low bits of the serial number. At 62 there is no room left,
// since another 2 would carry into the serial number proper, so the coefficients stay as they are.
TEST_F(EquationsTest, RescalingDividesTheMarkedVariablesCoefficientsByFour) {
  Equations& eq = in.equations;
  struct Case {
    int32_t marks;  // rescaling bits of the marked variable's serial number
    int32_t coefficient, divided;
    int32_t marks_after;
  } cases[] = {{0, coefficient_bound + 2, (coefficient_bound + 2) / 4, 2},
               {4, -coefficient_bound - 2, -(coefficient_bound + 2) / 4, 6},
               {62, coefficient_bound, coefficient_bound, 62}};
  for (const Case& c : cases) {
    WordPtr a = independent("a");
    in.memory.set_whole(WordPtr(a + 1), value(a) + c.marks);
    // The serial number without its marks, to show that only the low bits change.
    int32_t serial = value(a) - c.marks;
    // d1 holds the large coefficient; d2 a small one that divides to 0.
    WordPtr d1 = in.values.new_capsule(NumericDependent);
    eq.attach_dependency(d1, raw_list({{a, c.coefficient}}, 0));
    WordPtr d2 = in.values.new_capsule(NumericDependent);
    eq.attach_dependency(d2, raw_list({{a, 3}}, 7 * unity));
    // An unset type is the mark that list arithmetic puts on a variable whose coefficient reached
    // the bound. Setting it and the flag by hand runs the rescaling alone.
    in.values.nodes.set_type(a, TypeUnset);
    eq.rescale_pending = true;
    eq.rescale_independents();
    EXPECT_FALSE(eq.rescale_pending);
    // The mark is removed even where nothing could be divided.
    EXPECT_EQ(type(a), NumericIndependent);
    EXPECT_EQ(value(a), serial + c.marks_after);
    EXPECT_EQ(terms_of(dep_list_of(d1)), (Terms{{a, c.divided}, {0, 0}})) << c.marks;
    if (c.marks_after != c.marks) {
      // The coefficient 3 divided by four falls to 0, so the term goes, d2 is just its constant 7
      // and it leaves the chain of dependents.
      expect_known(d2, 7 * unity, "d2");
      EXPECT_EQ(dependents(), std::vector<WordPtr>{d1});
    } else {
      EXPECT_EQ(terms_of(dep_list_of(d2)), (Terms{{a, 3}, {0, 7 * unity}}));
    }
    for (WordPtr d : {d1, d2}) {
      in.values.release_value(d);
      in.memory.give_block(d, value_node_size);
    }
    release_everything();
  }
}

// Solving b + c*a = 0 gives b the coefficient -c for a. Sizes up to 1342, about 0.000005 as a
// Fraction, count as zero, so b is then known; 1343 is the first that stays.
TEST_F(EquationsTest, SolvingDropsTermsThatBecomeTiny) {
  for (int32_t c : {1342, 1343}) {
    WordPtr a = independent("a"), b = independent("b");
    in.equations.solve_linear(raw_list({{b, fraction_one}, {a, c}}, 0), NumericDependent);
    if (c == 1342) {
      expect_known(b, 0, "b");
    } else {
      EXPECT_EQ(terms_of(dep_list_of(b)), (Terms{{a, -1343}, {0, 0}}));
    }
    release_everything();
  }
}

TEST_F(EquationsTest, EliminationCanLeaveADependentKnown) {
  // p is 2 * pp's own share in pp and a tiny share in r: replacing p by pp
  // drops r's term altogether, and r is known.
  Equations& eq = in.equations;
  WordPtr p = independent("p");
  WordPtr r = in.values.new_capsule(NumericDependent);
  eq.attach_dependency(r, raw_list({{p, 1343}}, 5 * unity));
  WordPtr pp = in.values.new_capsule(NumericDependent);
  // A coefficient of 2 is far larger than the one in r, so pp is the one that replaces p.
  eq.attach_dependency(pp, raw_list({{p, 2 * fraction_one}}, 0));
  // With p = pp/2 the term in r would be 1343/2, about 672, which is below the threshold; only the
  // constant 5 is left of r.
  in.values.free_variable(p);
  in.symbols.set_equivalent(symbol("p"), TagSymbol, no_word);
  EXPECT_EQ(type(pp), NumericIndependent);
  expect_known(r, 5 * unity, "r");
  EXPECT_TRUE(dependents().empty());
  for (WordPtr d : {r, pp}) {
    in.values.release_value(d);
    in.memory.give_block(d, value_node_size);
  }
}

// The coefficient of a starts at 1.0. A result of 2 stays a Fraction list, while 3 and 4 pass the
// 7/3 bound and need Scaled coefficients; the constant is Scaled in both forms.
TEST_F(EquationsTest, MultiplyingAndDividingADependentValue) {
  Equations& eq = in.equations;
  WordPtr a = var("a");
  struct Case {
    bool divide;
    int32_t v;
    // Tells whether the factor is a Scaled or a Fraction: 2^27 stands for one half in the third
    // row. Divisors are Scaled.
    bool v_is_scaled;
    ValueType type;
    int32_t coefficient;  // of a; the constant starts at 1.0
    Scaled constant;
  } cases[] = {
      {false, 2 * unity, true, NumericDependent, 2 * fraction_one, 2 * unity},
      {false, 3 * unity, true, NumericScaledDependent, 3 * unity, 3 * unity},
      {false, fraction_one / 2, false, NumericDependent, fraction_one / 2, half},
      {true, 4 * unity, true, NumericDependent, fraction_one / 4, unity / 4},
      {true, unity / 4, true, NumericScaledDependent, 4 * unity, 4 * unity},
      {true, -unity / 2, true, NumericDependent, -2 * fraction_one, -2 * unity},
  };
  for (const Case& c : cases) {
    set_current({{a, unity}}, unity);
    if (c.divide)
      eq.divide_current(no_word, c.v);
    else
      eq.scale_current(no_word, c.v, c.v_is_scaled);
    EXPECT_EQ(in.values.current_type, c.type) << c.v;
    // The register and the node it holds each carry a type, and the two must change together.
    EXPECT_EQ(type(in.values.current_node()), c.type) << c.v;
    EXPECT_EQ(terms_of(dep_list_of(in.values.current_node())),
              (Terms{{a, c.coefficient}, {0, c.constant}}))
        << c.v;
    clear_current();
  }
  // A product that loses every variable term is a known number.
  set_current({{a, unity}}, unity);
  eq.scale_current(no_word, 0, true);
  EXPECT_EQ(in.values.current_type, NumericKnown);
  EXPECT_EQ(in.values.current_value, 0);
  // A dependent node, and a known one.
  set_current({{a, unity}}, 0);
  WordPtr d = in.values.stash_current();
  // Given a node instead of no_word, the routine changes that node in place and not the register.
  eq.scale_current(d, unity / 2, true);
  EXPECT_EQ(terms_of(dep_list_of(d)), (Terms{{a, fraction_one / 2}, {0, 0}}));
  // The last variable term goes, so d must turn into a known number and leave the chain.
  eq.scale_current(d, 0, true);
  expect_known(d, 0, "d");
  // d is known by now, so this word holds its plain value; dividing 5 by 2 gives 2.5 without any
  // list.
  in.memory.set_whole(WordPtr(d + 1), 5 * unity);
  eq.divide_current(d, 2 * unity);
  expect_known(d, 5 * unity / 2, "d");
  // A known number owns no list, so giving back the node is enough.
  in.memory.give_block(d, value_node_size);
  EXPECT_TRUE(dependents().empty());
}

// 3a = b + 3 with b = 3 gives a = 2. Running it both ways round checks that equate_values brings
// the two coefficient forms together whichever side is Scaled.
TEST_F(EquationsTest, ScaledAndFractionListsMeetInOneEquation) {
  for (bool scaled_left : {true, false}) {
    WordPtr a = var("a"), b = var("b");
    // 3a = b + 3, with 3a held with Scaled coefficients, on either side.
    set_current({{a, unity}});
    in.equations.scale_current(no_word, 3 * unity, true);
    ASSERT_EQ(in.values.current_type, NumericScaledDependent);
    if (scaled_left) {
      WordPtr lhs = in.values.stash_current();
      set_current({{b, unity}}, 3 * unity);
      in.equations.equate_values(lhs);
    } else {
      // The Scaled list is built first but belongs on the right, so it waits in a capsule while
      // the left side is made and is then put back in the register.
      WordPtr rhs = in.values.stash_current();
      set_current({{b, unity}}, 3 * unity);
      WordPtr lhs = in.values.stash_current();
      in.values.unstash_current(rhs);
      in.equations.equate_values(lhs);
    }
    clear_current();
    // The coefficient 3 of a outweighs the 1 of b, so a is solved although b is newer.
    EXPECT_EQ(type(a), NumericDependent);
    equate({{b, unity}}, 0, {}, 3 * unity);
    expect_known(a, 2 * unity, scaled_left ? "scaled left" : "scaled right");
    release_everything();
  }
}

TEST_F(EquationsTest, PairsAndTransformsAreEquatedComponentByComponent) {
  Values& v = in.values;
  WordPtr z = var("z"), w = var("w");
  // Setting the type declares the variables as pairs; their parts are made when first used.
  for (WordPtr p : {z, w}) in.values.nodes.set_type(p, PairTuple);
  v.copy_into_current(z);
  WordPtr lhs = v.stash_current();
  v.copy_into_current(w);
  in.equations.equate_values(lhs);
  clear_current();
  // Each component equation solves for the newer variable: w's parts.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(type(component(w, k)), NumericDependent);
    EXPECT_EQ(terms_of(dep_list_of(component(w, k))),
              (Terms{{component(z, k), fraction_one}, {0, 0}}));
  }
  // Said again: both components are redundant, and nothing is reported.
  size_t before = terminal.text().size();
  // The second statement finds each component equation already satisfied. Unlike a plain numeric
  // equation, a tuple gives no message for this.
  v.copy_into_current(z);
  lhs = v.stash_current();
  v.copy_into_current(w);
  in.equations.equate_values(lhs);
  clear_current();
  EXPECT_EQ(terminal.text().size(), before) << terminal.text().substr(before);
  // z = (3, 4) settles both pairs.
  v.copy_into_current(z);
  lhs = v.stash_current();
  WordPtr known = v.new_capsule(PairTuple);
  // Makes the component nodes, which have to exist before they can be given types and values
  // below.
  v.init_tuple(known);
  for (int k = 0; k < 2; ++k) {
    in.values.nodes.set_type(component(known, k), NumericKnown);
    in.values.nodes.set_value(component(known, k), (3 + k) * unity);
  }
  // The register is filled by hand and now owns the capsule; clear_current disposes of it, so the
  // test does not.
  v.current_type = PairTuple;
  v.current_value = known;
  in.equations.equate_values(lhs);
  clear_current();
  // w was never named in this equation: its parts follow because they depend on those of z.
  for (WordPtr p : {z, w}) {
    expect_known(component(p, 0), 3 * unity, "x part");
    expect_known(component(p, 1), 4 * unity, "y part");
  }
  // A transform equated to the identity.
  WordPtr t = var("t");
  in.values.nodes.set_type(t, TransformTuple);
  v.copy_into_current(t);
  lhs = v.stash_current();
  v.current_type = TransformTuple;
  v.current_value = v.make_identity();
  in.equations.equate_values(lhs);
  clear_current();
  // Parts 2 and 5 are 1 and the other four 0.
  const Scaled identity[6] = {0, 0, unity, 0, 0, unity};
  for (int k = 0; k < 6; ++k)
    expect_known(component(t, k), identity[k], "part " + std::to_string(k));
}

TEST_F(EquationsTest, EqualUnknownsOfOtherTypesShareARingUntilOneIsKnown) {
  Values& v = in.values;
  StrNumber abc = make_string("abc"), abd = make_string("abd");
  // One reference belongs to the test itself, so the strings survive it and a count back at 1 at
  // the end shows that no reference was lost or left over.
  in.pool.string_refs[abc] = 1;
  in.pool.string_refs[abd] = 1;
  WordPtr s1 = var("s1"), s2 = var("s2"), s3 = var("s3");
  for (WordPtr p : {s1, s2, s3}) in.values.nodes.set_type(p, StringUnknown);
  auto equate_vars = [&](WordPtr l, WordPtr r) {
    v.copy_into_current(l);
    WordPtr lhs = v.stash_current();
    v.copy_into_current(r);
    in.equations.equate_values(lhs);
    clear_current();
  };
  auto equate_strings = [&](WordPtr l, StrNumber s, bool string_left) {
    // The register takes a reference of its own, which is given up once the equation is done;
    // without adding it here the count would fall too low.
    in.pool.add_string_ref(s);
    if (string_left) {
      v.current_type = StringKnown;
      v.current_value = s;
      WordPtr lhs = v.stash_current();
      v.copy_into_current(l);
      in.equations.equate_values(lhs);
    } else {
      v.copy_into_current(l);
      WordPtr lhs = v.stash_current();
      v.current_type = StringKnown;
      v.current_value = s;
      in.equations.equate_values(lhs);
    }
    clear_current();
  };
  equate_vars(s1, s2);
  // s1 -> s2 -> s1: the capsules have left.
  EXPECT_EQ(value(s1), s2);
  EXPECT_EQ(value(s2), s1);
  size_t before = terminal.text().size();
  // The two are already in one ring, so equating them again says nothing new.
  equate_vars(s2, s1);
  EXPECT_EQ(errors_in(terminal.text().substr(before), PoolString::RedundantEquation), 1u);
  // Only s2 is named, but the value must reach each variable in its ring.
  equate_strings(s2, abc, false);
  for (WordPtr p : {s1, s2}) {
    EXPECT_EQ(type(p), StringKnown);
    EXPECT_EQ(value(p), abc);
  }
  // One reference of the test and one each for s1 and s2; those of the register have been given
  // back.
  EXPECT_EQ(in.pool.string_refs[abc], 3);
  // A known string on the left, an unknown alone on the right.
  equate_strings(s3, abd, true);
  EXPECT_EQ(type(s3), StringKnown);
  EXPECT_EQ(value(s3), abd);
  EXPECT_EQ(in.pool.string_refs[abd], 2);
  // Two known strings: the same text is redundant, another is inconsistent.
  before = terminal.text().size();
  equate_vars(s1, s2);
  std::string out = terminal.text().substr(before);
  EXPECT_EQ(errors_in(out, PoolString::RedundantEquation), 1u) << out;
  before = terminal.text().size();
  equate_vars(s1, s3);
  out = terminal.text().substr(before);
  EXPECT_NE(out.find("! " + text(PoolString::InconsistentEquation) + "."), std::string::npos)
      << out;
  // Neither the redundant nor the inconsistent equation may change who holds the string.
  EXPECT_EQ(in.pool.string_refs[abc], 3);
  // Two capsules alone in their rings are linked into one.
  WordPtr c1 = v.new_capsule(BooleanUnknown), c2 = v.new_capsule(BooleanUnknown);
  in.equations.unite_rings(c1, c2);
  EXPECT_EQ(value(c1), c2);
  EXPECT_EQ(value(c2), c1);
  // Releasing takes a capsule out of its ring, which must happen before its node is given back.
  for (WordPtr c : {c1, c2}) {
    v.release_value(c);
    in.memory.give_block(c, value_node_size);
  }
  release_everything();
  EXPECT_EQ(in.pool.string_refs[abc], 1);
  EXPECT_EQ(in.pool.string_refs[abd], 1);
}

TEST_F(EquationsTest, AKnownPairEquatedToUnknownPathsMakesEachAOnePointPath) {
  Values& v = in.values;
  WordPtr p = var("p"), q = var("q");
  // Equating two unknown paths links them in a ring, so the pair given to p below has to reach q
  // as well.
  for (WordPtr r : {p, q}) v.nodes.set_type(r, PathUnknown);
  v.copy_into_current(p);
  WordPtr lhs = v.stash_current();
  v.copy_into_current(q);
  in.equations.equate_values(lhs);
  clear_current();
  v.copy_into_current(p);
  lhs = v.stash_current();
  WordPtr pair = v.new_capsule(PairTuple);
  v.init_tuple(pair);
  for (int k = 0; k < 2; ++k) {
    v.nodes.set_type(component(pair, k), NumericKnown);
    v.nodes.set_value(component(pair, k), (1 + k) * unity);
  }
  v.current_type = PairTuple;
  v.current_value = pair;
  size_t before = terminal.text().size();
  in.equations.equate_values(lhs);
  // A pair equated to an unknown path is accepted as it is, with no type error.
  EXPECT_EQ(terminal.text().substr(before), "");
  clear_current();
  KnotNodes knots{in.memory};
  for (WordPtr r : {p, q}) {
    ASSERT_EQ(type(r), PathKnown);
    WordPtr k = WordPtr(value(r));
    // A path of one point is a single knot linked to itself.
    EXPECT_EQ(knots.next(k), k);
    EXPECT_EQ(knots.x(k), unity);
    EXPECT_EQ(knots.y(k), 2 * unity);
  }
  EXPECT_NE(value(p), value(q));  // each owns its path
}

TEST_F(EquationsTest, KnownTruthsAndPensAndMismatchedTypes) {
  Values& v = in.values;
  // Equates two values given as bare type and code. The caller must supply any reference that the
  // values own, as this adds none.
  auto equate_plain = [&](ValueType lt, int32_t lv, ValueType rt, int32_t rv) {
    v.current_type = lt;
    v.current_value = lv;
    WordPtr lhs = v.stash_current();
    v.current_type = rt;
    v.current_value = rv;
    size_t before = terminal.text().size();
    in.equations.equate_values(lhs);
    clear_current();
    in.errors.statement_error_tally = 0;
    return terminal.text().substr(before);
  };
  EXPECT_NE(equate_plain(BooleanKnown, true_code, BooleanKnown, false_code)
                .find("! " + text(PoolString::InconsistentEquation) + "."),
            std::string::npos);
  EXPECT_EQ(errors_in(equate_plain(BooleanKnown, true_code, BooleanKnown, true_code),
                      PoolString::RedundantEquation),
            1u);
  // One reference for each side of the equation; both are used up, so the count must be back at 0
  // afterwards.
  in.memory.inc_payload(empty_pen);
  in.memory.inc_payload(empty_pen);
  EXPECT_EQ(errors_in(equate_plain(PenKnown, empty_pen, PenKnown, empty_pen),
                      PoolString::RedundantOrInconsistent),
            1u);
  EXPECT_EQ(in.memory.payload(empty_pen), 0);
  // The types cannot be equated, so the message names both, left side first.
  std::string out = equate_plain(NumericKnown, unity, BooleanKnown, true_code);
  std::string message = text(PoolString::EquationImpossible) + text(PoolString::TypeNumber) + "=" +
                        text(PoolString::TypeTruth) + ").";
  EXPECT_NE(out.find(message), std::string::npos) << out;
  out = equate_plain(BooleanKnown, false_code, VoidResult, 0);
  message = text(PoolString::EquationImpossible) + text(PoolString::TypeTruth) + "=" +
            text(PoolString::TypeVoid) + ").";
  EXPECT_NE(out.find(message), std::string::npos) << out;
}

// Sums below 2685 in Fraction lists or below 8 in Scaled ones are dropped: 1000 + 1000 goes, 1342
// + 1343 stays. Products count as zero up to 1342. A term found only in the second list of a plain
// sum is copied unchecked, even with coefficient 1.
TEST_F(EquationsTest, ListArithmeticDropsTinyCoefficientsAndMarksLargeOnes) {
  Equations& eq = in.equations;
  WordPtr a = independent("a"), b = independent("b");
  constexpr ValueType F = NumericDependent, S = NumericScaledDependent;
  struct Case {
    const char* what;
    Terms p;
    int32_t f;  // 0: plain sum
    Terms q;
    // t is the type of p and of the result, tt that of q.
    ValueType t, tt;
    Terms expected;
  } cases[] = {
      {"sum below the threshold", {{a, 1000}}, 0, {{a, 1000}}, F, F, {{0, 0}}},
      {"sum at the threshold", {{a, 1342}}, 0, {{a, 1343}}, F, F, {{a, 2685}, {0, 0}}},
      {"a term of q alone is copied", {}, 0, {{b, 1}}, F, F, {{b, 1}, {0, 0}}},
      {"Scaled sum below 8", {{a, 4}}, 0, {{a, 3}}, S, S, {{0, 0}}},
      {"Scaled sum of 8", {{a, 4}}, 0, {{a, 4}}, S, S, {{a, 8}, {0, 0}}},
      {"multiple at half the threshold", {}, 1342, {{b, fraction_one}}, F, F, {{0, 0}}},
      {"multiple above it", {}, 1343, {{b, fraction_one}}, F, F, {{b, 1343}, {0, 0}}},
      {"Fraction list into a Scaled one",
       {{b, 100}},
       unity,
       {{b, fraction_one}, {a, 3 * fraction_one}},
       S,
       F,
       {{b, unity + 100}, {a, 3 * unity}, {0, 0}}},
  };
  for (const Case& c : cases) {
    WordPtr p = raw_list(c.p, unity), q = raw_list(c.q, unity);
    WordPtr r = c.f == 0 ? eq.dep_add(p, q, c.t) : eq.dep_add_scaled_multiple(p, c.f, q, c.t, c.tt);
    // The table leaves the constant at 0; it is worked out here and put in the last term. Each
    // list starts with the constant 1.0, so a plain sum has 2.0, and a multiple adds f, read as a
    // Fraction or a Scaled according to t.
    Terms expected = c.expected;
    Scaled constant = c.f == 0 ? 2 * unity
                               : unity + (c.t == NumericDependent
                                              ? fraction_product(unity, c.f, in.arith.overflow_flag)
                                              : scaled_product(unity, c.f, in.arith.overflow_flag));
    expected.back().second = constant;
    EXPECT_EQ(terms_of(r), expected) << c.what;
    // The routines leave last_term at the constant term, the end of the list they return.
    EXPECT_EQ(eq.last_term, eq.constant_of(r)) << c.what;
    EXPECT_FALSE(eq.rescale_pending) << c.what;
    // The first list was merged into the result, so only the result and q remain to be freed.
    eq.free_dep_list(r);
    eq.free_dep_list(q);
  }
  // Products and quotients of half the threshold or less are dropped too.
  struct Scaling {
    bool divide;
    int32_t coefficient;
    Terms expected;
  } scalings[] = {{false, 2684, {{0, half}}},
                  {false, 2686, {{a, 1343}, {0, half}}},
                  {true, 2684, {{0, half}}},
                  {true, 2686, {{a, 1343}, {0, half}}}};
  // Halving 2684 gives 1342, which is dropped, and 2686 gives 1343, which stays. The constant 1.0
  // becomes 0.5 in each row.
  for (const Scaling& c : scalings) {
    WordPtr p = raw_list({{a, c.coefficient}}, unity);
    WordPtr r = c.divide ? eq.dep_divide(p, 2 * unity, NumericDependent, NumericDependent)
                         : eq.dep_multiply(p, half, NumericDependent, NumericDependent, true);
    EXPECT_EQ(terms_of(r), c.expected) << c.coefficient;
    eq.free_dep_list(r);
  }
  // A coefficient reaching 7/3 marks its variable, unless the guard is off.
  for (bool guard : {true, false}) {
    eq.guard_coefficients = guard;
    WordPtr q = raw_list({{a, 1}}, 0);
    // The sum is exactly the bound, which already counts as reaching it.
    WordPtr r = eq.dep_add(raw_list({{a, coefficient_bound - 1}}, 0), q, NumericDependent);
    EXPECT_EQ(type(a), guard ? TypeUnset : NumericIndependent);
    EXPECT_EQ(eq.rescale_pending, guard);
    // No rescaling is run here, so the mark and the flag are cleared by hand before the next round
    // uses a again.
    in.values.nodes.set_type(a, NumericIndependent);
    eq.rescale_pending = false;
    eq.free_dep_list(r);
    eq.free_dep_list(q);
  }
  // The guard belongs to the solver and not to this loop, so it is switched back on.
  eq.guard_coefficients = true;
}

TEST_F(EquationsTest, OverflowInAnEquationIsReportedAfterIt) {
  WordPtr a = var("a"), b = var("b");
  size_t before = terminal.text().size();
  // Bringing both constants to one side needs 60000, while a Scaled stays below 32768. The
  // overflow is reported once for the whole equation and its flag is cleared.
  equate({{a, unity}}, -30000 * unity, {{b, unity}}, 30000 * unity);
  EXPECT_EQ(errors_in(terminal.text().substr(before), PoolString::ArithmeticOverflow), 1u);
  EXPECT_FALSE(in.arith.overflow_flag);
}

TEST_F(EquationsTest, ValuesOf4096OrMoreAreWarnedAboutOnlyWhenAsked) {
  for (Scaled asked : {0, unity}) {
    in.symbols.internal[int_warn_large] = asked;
    WordPtr a = var("a"), b = var("b");
    size_t before = terminal.text().size();
    // Gives b = -a, so the next equation makes two large values, 5000 and -5000, and each is
    // warned about separately.
    equate({{a, unity}, {b, unity}}, 0, {}, 0);
    equate({{a, unity}}, 0, {}, 5000 * unity);
    // The warning does not alter the value: the result is the same whether it was asked for or
    // not.
    expect_known(b, -5000 * unity, "b");
    std::string out = terminal.text().substr(before);
    EXPECT_EQ(errors_in(out, PoolString::ValueTooLarge), asked > 0 ? 2u : 0u) << out;
    if (asked > 0) {
      EXPECT_NE(out.find(text(PoolString::ValueTooLarge) + "5000)."), std::string::npos) << out;
      EXPECT_NE(out.find(text(PoolString::ValueTooLarge) + "-5000)."), std::string::npos) << out;
    }
    release_everything();
  }
}

}  // namespace
}  // namespace sv

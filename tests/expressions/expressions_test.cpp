// Expressions scanned from text: the four levels and their operators, the
// operations on each type, linear arithmetic on unknowns, transforms, paths
// built from joins, and the errors with their repaired values.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "interp/geometry/pens.h"
#include "tests/expressions/expression_fixture.h"

namespace sv::test {
namespace {

// Evaluates short texts with the interpreter and checks what is left in the register: its type,
// its value or node, and the log and error history. Tables of texts cover known numbers, truths,
// strings and repaired errors, while the tests after them walk dependency lists and knots. Google
// Test builds a new fixture for each test, but the evals inside one test share variables, log and
// history, so their order matters. Nodes taken from the register are read before the next eval
// puts another result there. The fixture checks for leaks, so a test that takes over nodes or
// defines a macro has to release them.
struct NumberCase {
  const char* text;
  // A fixed-point number in which unity, 65536, stands for 1; one half is therefore 32768.
  Scaled expected;
};

// Each row of the table becomes a test of its own with a fresh interpreter, so no row can see the
// variables or errors of another.
class NumberTest : public ExpressionTest, public ::testing::WithParamInterface<NumberCase> {};

// The type is checked as well as the value because the value word means different things for
// different types. The clean history tells a computed result from a repaired one: a 0 put in after
// an error would otherwise pass for a correct 0.
TEST_P(NumberTest, KnownResult) {
  eval(GetParam().text);
  EXPECT_EQ(type(), NumericKnown) << log_text();
  EXPECT_EQ(value(), GetParam().expected) << GetParam().text;
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

// Results are exact to the last unit, so rounding shows. 1/3 is 65536/3 cut to 21845, and three
// times that is 65535, one unit short of unity. "3/2 sqroot 4" is 3 because the fraction is a
// factor of the root: 3/2 * 2. Rounding down goes toward minus infinity, so -1.5 gives -2, and 390
// degrees has the sine of 30. For complexmul, (2+3i)*i = -3+2i, hence the x part -3; sheared 2
// adds twice y to x, 2 + 2*3 = 8, and leaves y alone.
INSTANTIATE_TEST_SUITE_P(
    Levels, NumberTest,
    ::testing::Values(
        // Precedence: primaries bind juxtaposition, secondaries * and /,
        // tertiaries + and -; left to right within a level.
        NumberCase{"1+2*3", 7 * unity}, NumberCase{"(1+2)*3", 9 * unity}, NumberCase{"3-2-1", 0},
        NumberCase{"2*3/4", 3 * unity / 2}, NumberCase{"-2*3", -6 * unity},
        NumberCase{"- -2", 2 * unity}, NumberCase{"1/3", 21845}, NumberCase{"1/3*3", 65535},
        NumberCase{"2(3+1)", 8 * unity}, NumberCase{"2 sqroot 16", 8 * unity},
        NumberCase{"3/2 sqroot 4", 3 * unity},
        // Mediation t[a,b] = a + t(b - a).
        NumberCase{"2[1,5]", 9 * unity}, NumberCase{"1/2[4,8]", 6 * unity},
        NumberCase{"xcomp (2[(1,1),(3,5)])", 5 * unity},
        // Unary operations on numbers.
        NumberCase{"sqroot 16", 4 * unity}, NumberCase{"rounddown -1.5", -2 * unity},
        NumberCase{"rounddown 2.5", 2 * unity}, NumberCase{"sizeof -3", 3 * unity},
        NumberCase{"sine 30", 32768}, NumberCase{"cosine 0", unity}, NumberCase{"sine 390", 32768},
        NumberCase{"logn 1", 0}, NumberCase{"expn 0", unity}, NumberCase{"3 +++ 4", 5 * unity},
        NumberCase{"5 +-- 3", 4 * unity},
        // Strings to numbers.
        NumberCase{"sizeof \"abc\"", 3 * unity}, NumberCase{"ordinal \"A\"", 65 * unity},
        NumberCase{"ordinal \"\"", -unity}, NumberCase{"fromoctal \"17\"", 15 * unity},
        NumberCase{"fromhex \"fF\"", 255 * unity},
        // Pairs to numbers.
        NumberCase{"xcomp (3,4)", 3 * unity}, NumberCase{"ycomp (3,4)", 4 * unity},
        NumberCase{"sizeof (3,4)", 5 * unity}, NumberCase{"angleof (1,1)", 45 * unity},
        NumberCase{"angleof (-1,0)", 180 * unity}, NumberCase{"turns (1,2)", 0},
        NumberCase{"xcomp ((1,2) moved (3,4))", 4 * unity},
        NumberCase{"ycomp ((1,0) turned 90)", unity},
        NumberCase{"xcomp ((2,3) complexmul (0,1))", -3 * unity},
        NumberCase{"ycomp ((2,3) sheared 2)", 3 * unity},
        NumberCase{"xcomp ((2,3) sheared 2)", 8 * unity},
        NumberCase{"ycomp ((2,3) yresized -1)", -3 * unity},
        NumberCase{"xcomp ((2,3) xresized 2 resized 1/2)", 2 * unity}));

struct TruthCase {
  const char* text;
  bool expected;
};

// Separate from the number table because a truth is stored as true_code or false_code, not as a
// scaled number.
class TruthTest : public ExpressionTest, public ::testing::WithParamInterface<TruthCase> {};

TEST_P(TruthTest, KnownResult) {
  eval(GetParam().text);
  EXPECT_EQ(type(), BooleanKnown) << log_text();
  EXPECT_EQ(value(), GetParam().expected ? true_code : false_code) << GetParam().text;
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

INSTANTIATE_TEST_SUITE_P(
    Relations, TruthTest,
    ::testing::Values(TruthCase{"1 < 2", true}, TruthCase{"2 <= 2", true},
                      TruthCase{"2 > 3", false}, TruthCase{"1+1 = 2", true},
                      TruthCase{"1 <> 1", false},
                      // Truths compare as the register minus the left side.
                      TruthCase{"no < yes", true}, TruthCase{"yes < no", false},
                      TruthCase{"yes = yes", true}, TruthCase{"\"abc\" < \"abd\"", true},
                      TruthCase{"\"ab\" < \"abc\"", true}, TruthCase{"\"b\" >= \"abc\"", true},
                      TruthCase{"(1,2) = (1,2)", true}, TruthCase{"(1,2) < (1,3)", true},
                      TruthCase{"(2,0) < (1,3)", false}, TruthCase{"yes andalso no", false},
                      TruthCase{"no orelse yes", true}, TruthCase{"non yes", false},
                      TruthCase{"isodd 3", true}, TruthCase{"isodd 2.4", false},
                      // Type tests and knownness.
                      TruthCase{"truth yes", true}, TruthCase{"number \"a\"", false},
                      TruthCase{"coord (1,2)", true}, TruthCase{"chars \"a\"", true},
                      TruthCase{"isknown 3", true}, TruthCase{"isunknown 3", false},
                      TruthCase{"isknown (1,2)", true}, TruthCase{"closed (1,2)", false},
                      TruthCase{"nib dotnib", true}));

struct StringCase {
  const char* text;
  const char* expected;
};

class StringTest : public ExpressionTest, public ::testing::WithParamInterface<StringCase> {};

// The type check has to stop the test when it fails, since str() takes the register's value as a
// string number, which would be meaningless for a result of another type.
TEST_P(StringTest, KnownResult) {
  eval(GetParam().text);
  ASSERT_EQ(type(), StringKnown) << log_text();
  EXPECT_EQ(str(), GetParam().expected) << GetParam().text;
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

// Slice bounds lie between characters and are rounded and clamped: (-1,1.6) on "abc" becomes
// (0,2), giving "ab", and (5,2) becomes (3,2), the one character "c". With (4,0) the whole string
// comes out backwards. Character codes are reduced modulo 256, so 321 - 256 and -191 + 256 are
// both 65, the code of "A".
INSTANTIATE_TEST_SUITE_P(
    Strings, StringTest,
    ::testing::Values(StringCase{"\"ab\" & \"cd\"", "abcd"}, StringCase{"\"\" & \"cd\"", "cd"},
                      StringCase{"slice (1,3) on \"abcd\"", "bc"},
                      // Bounds in the wrong order reverse, andalso are clamped.
                      StringCase{"slice (5,2) on \"abc\"", "c"},
                      StringCase{"slice (4,0) on \"abc\"", "cba"},
                      StringCase{"slice (-1,1.6) on \"abc\"", "ab"},
                      StringCase{"asdecimal 1.5", "1.5"}, StringCase{"asdecimal -0.25", "-0.25"},
                      StringCase{"fromcode 65", "A"}, StringCase{"fromcode 321", "A"},
                      StringCase{"fromcode -191", "A"}, StringCase{"runname", "job"},
                      StringCase{"nameof x.y1", "x.y1"}, StringCase{"nameof x[2.5]", "x2.5"}));

// --- Errors and their repairs -------------------------------------------------------

struct ErrorCase {
  const char* text;
  // Looked for as a substring of the log, so it need not hold the whole message.
  const char* message;
  // The type left in the register after the repair, which is what the rest of the expression would
  // go on with.
  ValueType type;
  Scaled value;  // for numbers and truths
};

class ErrorTest : public ExpressionTest, public ::testing::WithParamInterface<ErrorCase> {};

// The value is compared only for numbers and truths. For strings, pairs and dependent numbers the
// value word refers to something stored elsewhere, so the 0 given in those rows is a filler that
// is never looked at.
TEST_P(ErrorTest, ReportsAndRepairs) {
  eval(GetParam().text);
  EXPECT_NE(log_text().find(GetParam().message), std::string::npos) << GetParam().text << ":\n"
                                                                    << log_text();
  EXPECT_EQ(type(), GetParam().type);
  if (type() == NumericKnown || type() == BooleanKnown) {
    EXPECT_EQ(value(), GetParam().value);
  }
}

// After a binary operator is refused, the right operand stays in the register: "a" + 1 leaves 1,
// and 1 andalso yes leaves yes. A refused unary operator leaves its operand. An illegal digit
// counts as 0, so octal "18" is 1*8 + 0 = 8, while hex "1000" is reported as too large but still
// keeps its value of 4096. In "1 + " the inserted zero is the second operand, which gives 1 + 0 =
// 1.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorTest,
    ::testing::Values(
        // An operator not defined for the types it got: the operand's type,
        // or both with the operator.
        ErrorCase{"sqroot \"a\"", "Not defined for these types: sqroot(chars)", StringKnown, 0},
        ErrorCase{"\"a\" + 1", "Not defined for these types: (chars)+(known number)",
                  NumericKnown, unity},
        ErrorCase{"slice 1 on \"a\"", "Not defined for these types: slice(known number)on(chars)",
                  StringKnown, 0},
        ErrorCase{"non 1", "Not defined for these types: non(known number)", NumericKnown, unity},
        ErrorCase{"+yes", "Not defined for these types: +(truth)", BooleanKnown, true_code},
        ErrorCase{"1 andalso yes", "Not defined for these types: (known number)andalso(truth)",
                  BooleanKnown, true_code},
        // Geometric operations given operands of other types.
        ErrorCase{"spot 1 on (1,2)", "Not defined for these types: spot(known number)on(coord)",
                  PairTuple, 0},
        ErrorCase{"hasglyph \"A\"", "Not defined for these types: hasglyph(chars)",
                  StringKnown, 0},
        // Division by zero keeps the dividend.
        ErrorCase{"1/0", "Division by zero", NumericKnown, unity},
        ErrorCase{"(6)/0", "Division by zero", NumericKnown, 6 * unity},
        ErrorCase{"(1,2)/(1-1)", "Division by zero", PairTuple, 0},
        // Strings of digits.
        ErrorCase{"fromoctal \"18\"", "String contains illegal digits", NumericKnown, 8 * unity},
        ErrorCase{"fromhex \"1000\"", "Number too large (4096)", NumericKnown, 4096 * unity},
        // Something that cannot begin an expression: a zero is put first.
        ErrorCase{"", "An expression cannot begin with ';'", NumericKnown, 0},
        ErrorCase{"1 + ", "A secondary cannot begin with ';'", NumericKnown, unity},
        // A pair needs numbers.
        ErrorCase{"(1, \"a\")", "Nonnumeric y part of a coord has been replaced by 0", PairTuple,
                  0},
        ErrorCase{"x[\"a\"]", "Improper subscript has been replaced by zero", NumericDependent, 0},
        ErrorCase{"slice (1,2) \"abc\"", "Missing 'on' has been inserted", StringKnown, 0},
        ErrorCase{"\"a\" turned 1", "Not defined for these types: (chars)turned(known number)",
                  NumericKnown, unity},
        ErrorCase{"(1,2) turned \"a\"", "Improper argument of a mapping", PairTuple, 0}));

// Nothing is known about a - b, so the comparison has no answer; it still has to leave a truth, so
// that whatever asked for a condition can go on.
TEST_F(ExpressionTest, UnknownRelationIsFalse) {
  eval("a < b");
  EXPECT_NE(log_text().find("Unknown relation will be taken as 'no'"), std::string::npos);
  EXPECT_EQ(type(), BooleanKnown);
  EXPECT_EQ(value(), false_code);
}

// The two signs are checked through new_log(), which returns only the text added since its last
// call, so the message for "-" cannot satisfy the search for "+".
TEST_F(ExpressionTest, MinusAndPlusOfATransformAreErrors) {
  declare("T", TransformTuple);
  eval("-T");
  EXPECT_NE(new_log().find("Not defined for these types: -(affine)"), std::string::npos);
  EXPECT_EQ(type(), TransformTuple);
  eval("+T");
  EXPECT_NE(new_log().find("Not defined for these types: +(affine)"), std::string::npos);
}

// The tally grows by one for each error, not for each statement. Both operands are strings that
// sqroot refuses and leaves in place, so the addition then gets two strings and fails as well: 1 +
// 1 + 1 = 3.
TEST_F(ExpressionTest, ErrorsKeepTheStatementsCount) {
  eval("sqroot \"a\" + sqroot \"b\"");
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_EQ(in.errors.statement_error_tally, 3);  // two operands, then the sum
}

// --- Linear arithmetic on unknowns ----------------------------------------------------

TEST_F(ExpressionTest, SumOfUnknownsIsAList) {
  eval("a + 2b - 1");
  // Coefficients that would reach 7/3 together make the sum a list with
  // scaled coefficients.
  ASSERT_EQ(type(), NumericScaledDependent);
  WordPtr a = var("a");
  WordPtr b = var("b");
  EXPECT_EQ(type(a), NumericIndependent);
  auto t = terms();
  // Newest variable first: b was made independent after a.
  ASSERT_EQ(t.size(), 3u);
  // In a scaled list a coefficient of 1 is unity; in an ordinary dependent list it is
  // fraction_one. The type has to be known before coefficients can be read.
  EXPECT_EQ(t[0], std::make_pair(b, 2 * unity));
  EXPECT_EQ(t[1], std::make_pair(a, unity));
  // The constant term closes the list and is marked by no_word in place of a variable. It is a
  // scaled number in both kinds of list.
  EXPECT_EQ(t[2], std::make_pair(WordPtr(no_word), -unity));
}

// When 2a - a - a has cancelled, only the constant remains and the result turns into a known
// number. The second eval shows that a itself is still unknown and usable: its list is 1 * a with
// the constant -3, and the 0 in the expected list is no_word.
TEST_F(ExpressionTest, CancellingTermsLeaveAKnownNumber) {
  eval("2a - a - a + 3");
  EXPECT_EQ(type(), NumericKnown);
  EXPECT_EQ(value(), 3 * unity);
  eval("a - 3");
  WordPtr a = var("a");
  EXPECT_EQ(terms(),
            (std::vector<std::pair<WordPtr, int32_t>>{{a, fraction_one}, {0, -3 * unity}}));
}

TEST_F(ExpressionTest, FractionTimesAnUnknownIsExact) {
  eval("1/3a");
  ASSERT_EQ(type(), NumericDependent);
  // The fraction is applied to the coefficient directly: 268435456/3 = 89478485. Had 1/3 first
  // been rounded to the scaled number 21845, the coefficient would be 21845 * 4096 = 89477120,
  // which is 1365 units too small.
  EXPECT_EQ(terms()[0].second, 89478485);  // fraction_quotient(1, 3)
  eval("1/3 a");
  EXPECT_EQ(terms()[0].second, 89478485);
  // With a numerator at least the denominator, ordinary multiplication.
  eval("3/2a");
  EXPECT_EQ(terms()[0].second, 3 * fraction_one / 2);
}

// A dependency list can hold only a sum of variables with known factors, so a*b has no
// representation. The register is left with an unknown number.
TEST_F(ExpressionTest, ProductOfUnknownsIsNotDefined) {
  eval("a*b");
  EXPECT_NE(log_text().find("Not defined for these types: (unknown number)*(unknown number)"),
            std::string::npos);
  EXPECT_EQ(type(), NumericDependent);
}

TEST_F(ExpressionTest, KnownPairTimesUnknown) {
  eval("(1,2)*a");
  ASSERT_EQ(type(), PairTuple);
  WordPtr a = var("a");
  // The number is multiplied into each part, so the two parts get separate lists that refer to the
  // same variable a. The factor 2 is still below 7/3 and stays a fraction.
  EXPECT_EQ(terms(part(0))[0], std::make_pair(a, fraction_one));
  EXPECT_EQ(terms(part(1))[0], std::make_pair(a, 2 * fraction_one));
  eval("a*(0,3)");
  // A factor of 0 removes the only variable term, so this part becomes the known number 0, not a
  // list with a zero coefficient.
  EXPECT_EQ(type(part(0)), NumericKnown);
  EXPECT_EQ(value(part(0)), 0);
  EXPECT_EQ(terms(part(1))[0], std::make_pair(a, 3 * unity));  // scaled from 7/3 on
  EXPECT_EQ(type(part(1)), NumericScaledDependent);
  // An unknown pair times an unknown number is not linear.
  eval("(a,1)*b");
  EXPECT_NE(log_text().find("Not defined for these types: (unknown coord)*(unknown number)"),
            std::string::npos);
}

TEST_F(ExpressionTest, MediationOfUnknowns) {
  // With t = 1/4, a + t(b - a) is 3/4 a + 1/4 b. The constant term is in the list even though it
  // is 0.
  eval("1/4[a,b]");
  ASSERT_EQ(type(), NumericDependent);
  WordPtr a = var("a");
  WordPtr b = var("b");
  EXPECT_EQ(terms(), (std::vector<std::pair<WordPtr, int32_t>>{
                         {b, fraction_one / 4}, {a, 3 * fraction_one / 4}, {0, 0}}));
  // A subscript, not a mediation; then a mediation after backing up.
  declare("v", NumericFresh);
  // One value in the brackets makes a subscript, so this is the variable v[3], still unknown. With
  // the comma in a[3,4] the same opening means 3 + a(4 - 3) = a + 3.
  eval("v[3]");
  EXPECT_EQ(type(), NumericDependent);
  eval("a[3,4]");
  EXPECT_EQ(terms(), (std::vector<std::pair<WordPtr, int32_t>>{{a, fraction_one}, {0, 3 * unity}}));
}

// Other variables may depend on an independent variable, so an operator must build a new list and
// not alter the operand. Here a stays independent after being negated and after being doubled in
// both parts of a pair.
TEST_F(ExpressionTest, IndependentOperandsAreNeverChanged) {
  eval("-a");
  WordPtr a = var("a");
  EXPECT_EQ(type(a), NumericIndependent);
  EXPECT_EQ(terms()[0], std::make_pair(a, -fraction_one));
  eval("(a,a)*2");
  EXPECT_EQ(type(a), NumericIndependent);
  EXPECT_EQ(terms(part(1))[0], std::make_pair(a, 2 * fraction_one));
}

// Works on the interpreter's parts directly, to set up a register that holds an independent
// capsule with another variable depending on it. Recycling the capsule hands its role to another
// node, so the list of w has to be rewritten for the new variable, with the sign turned.
TEST_F(ExpressionTest, MinusOfAnIndependentCapsuleNegatesBeforeRecyclingIt) {
  // A capsule that has become independent (the value of a group whose local
  // variable went out of use), with w = c + 5 depending on it.
  Values& v = in.values;
  WordPtr c = v.new_capsule(NumericIndependent);
  v.make_independent(c);
  WordPtr w = var("w");
  WordPtr list = in.equations.dep_of_independent(c);
  // last_term has to be used straight after dep_of_independent(), which leaves it at the constant
  // term of the new list. Setting that constant to 5 turns the list for c into c + 5.
  in.memory.set_whole(WordPtr(in.equations.last_term + 1), 5 * unity);
  in.memory.set_kind(w, NumericDependent);
  in.equations.attach_dependency(w, list);
  v.current_type = NumericIndependent;
  v.current_value = c;
  in.operators.apply_unary(OpMinus);
  // The result r is -c, so w = -r + 5.
  ASSERT_EQ(type(), NumericIndependent);
  // The node in the register is now the variable that w depends on: if c was 2, then w = 7 and r =
  // -2, and -r + 5 gives 7 again.
  EXPECT_EQ(terms(w), (std::vector<std::pair<WordPtr, int32_t>>{{v.current_node(), -fraction_one},
                                                                {0, 5 * unity}}));
}

// In the first comparison a - a is known to be 0, so the y parts decide: 1 differs from 2 and the
// answer is no, with nothing unknown involved. In the second, a - b is unknown and comes first, so
// the equal y parts cannot settle it.
TEST_F(ExpressionTest, EqualPairsCompareByTheFirstDifferentPart) {
  eval("(a,1) = (a,2)");
  EXPECT_EQ(type(), BooleanKnown);
  EXPECT_EQ(value(), false_code);
  eval("(a,1) = (b,1)");
  EXPECT_EQ(type(), BooleanKnown);
  EXPECT_NE(log_text().find("Unknown relation"), std::string::npos);
}

// --- Transforms -------------------------------------------------------------------

TEST_F(ExpressionTest, UnknownPairUnderAKnownTransform) {
  eval("(a,b) turned 90 moved (1,0)");
  ASSERT_EQ(type(), PairTuple);
  WordPtr a = var("a");
  WordPtr b = var("b");
  // (a, b) turned 90 is (-b, a).
  EXPECT_EQ(terms(part(0)), (std::vector<std::pair<WordPtr, int32_t>>{{b, -unity}, {0, unity}}));
  EXPECT_EQ(terms(part(1)), (std::vector<std::pair<WordPtr, int32_t>>{{a, unity}, {0, 0}}));
  EXPECT_EQ(type(part(0)), NumericScaledDependent);
}

// The register holds (s, 2s), which is linear because the pair is known. Solving s = 3 afterwards
// must reach every list that mentions s, including those inside a pair that is only stashed away.
TEST_F(ExpressionTest, KnownPairUnderAnUnknownTransformBecomesKnownThroughEquations) {
  eval("(1,2) resized s");
  ASSERT_EQ(type(), PairTuple);
  WordPtr s = var("s");
  EXPECT_EQ(type(part(0)), NumericScaledDependent);
  EXPECT_EQ(terms(part(1)), (std::vector<std::pair<WordPtr, int32_t>>{{s, 2 * unity}, {0, 0}}));
  // s = 3: the register's components become known.
  WordPtr pair = in.values.stash_current();
  in.values.current_type = NumericKnown;
  in.values.current_value = 3 * unity;
  WordPtr lhs = in.values.stash_current();
  in.values.copy_into_current(s);
  in.equations.equate_values(lhs);
  // The register is emptied of what the equation left before the pair comes back into it. With s =
  // 3 the pair (s, 2s) must now read (3, 6).
  in.values.replace_current(0);
  in.values.unstash_current(pair);
  EXPECT_EQ(type(part(0)), NumericKnown);
  EXPECT_EQ(value(part(0)), 3 * unity);
  EXPECT_EQ(value(part(1)), 6 * unity);
}

TEST_F(ExpressionTest, TransformOfATransformAppliesAfterIt) {
  declare("T", TransformTuple);
  eval("(1,0) mapped (T moved (2,3))");
  ASSERT_EQ(type(), PairTuple);
  // x = T_x + T_xx + 2, y = T_y + T_yx + 3.
  auto x = terms(part(0));
  // Three terms are T_x, T_xx and the constant. T_xy is multiplied by the y part of (1,0), which
  // is 0, and so drops out.
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x.back().second, 2 * unity);
  EXPECT_EQ(terms(part(1)).back().second, 3 * unity);
  // Not all known: paths cannot take it, and stay as they are.
  eval("((0,0)~~handles (1,1) andalso (2,2)~~(3,3)) mapped T");
  EXPECT_NE(log_text().find("Mapping components are not all known"), std::string::npos);
  ASSERT_EQ(type(), PathKnown);
  EXPECT_EQ(in.operators.knots.x(in.operators.knots.next(in.values.current_node())), 3 * unity);
}

// Turning and then moving takes (x, y) to (1 - y, 2 + x). The knots (0,0) and (3,0) go to (1,2)
// and (1,5), the control points (1,1) and (2,1) to (0,3) and (0,4).
TEST_F(ExpressionTest, PathsMoveWithTheirControlPoints) {
  KnotNodes& kn = in.operators.knots;
  eval("((0,0)~~handles (1,1) andalso (2,1)~~(3,0)) turned 90 moved (1,2)");
  ASSERT_EQ(type(), PathKnown) << log_text();
  WordPtr p = in.values.current_node();
  WordPtr q = kn.next(p);
  // (x, y) turned 90 is (-y, x).
  EXPECT_EQ(std::make_pair(kn.x(p), kn.y(p)), std::make_pair(unity, 2 * unity));
  EXPECT_EQ(std::make_pair(kn.out_x(p), kn.out_y(p)), std::make_pair(0, 3 * unity));
  EXPECT_EQ(std::make_pair(kn.in_x(q), kn.in_y(q)), std::make_pair(0, 4 * unity));
  EXPECT_EQ(std::make_pair(kn.x(q), kn.y(q)), std::make_pair(unity, 5 * unity));
  // The sides that end the path keep their words.
  EXPECT_EQ(std::make_pair(kn.in_x(p), kn.in_y(p)), std::make_pair(0, 0));
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
  // A cycle has no side that ends it: both control points move.
  eval("((0,0)~~handles (1,1) andalso (2,1)~~closed) xresized 2");
  ASSERT_EQ(type(), PathKnown) << log_text();
  p = in.values.current_node();
  EXPECT_EQ(std::make_pair(kn.out_x(p), kn.out_y(p)), std::make_pair(2 * unity, unity));
  EXPECT_EQ(std::make_pair(kn.in_x(p), kn.in_y(p)), std::make_pair(4 * unity, unity));
}

// The x part would need the product a*s, which is not linear. After the error the pair comes
// through unchanged, so y is still 1.
TEST_F(ExpressionTest, UnknownPairUnderUnknownTransformIsAnError) {
  eval("(a,1) resized s");
  EXPECT_NE(log_text().find("Mapping components are not all known"), std::string::npos);
  ASSERT_EQ(type(), PairTuple);  // the identity was used
  EXPECT_EQ(value(part(1)), unity);
}

// --- Paths ---------------------------------------------------------------------------

TEST_F(ExpressionTest, ExplicitControlsMakeAPath) {
  eval("(0,0)~~handles (1,1) andalso (2,1)~~(3,0)");
  ASSERT_EQ(type(), PathKnown) << log_text();
  KnotNodes& kn = in.operators.knots;
  WordPtr p = in.values.current_node();
  WordPtr q = kn.next(p);
  // The knots form a ring even when the path is open. Only the end_of_path marks on the outer
  // sides show where it stops, so a loop over the knots must look at them or at the starting node.
  EXPECT_EQ(kn.next(q), p);
  EXPECT_EQ(kn.in_kind(p), end_of_path);
  EXPECT_EQ(kn.out_kind(p), fixed_controls);
  EXPECT_EQ(kn.out_x(p), unity);
  EXPECT_EQ(kn.in_kind(q), fixed_controls);
  EXPECT_EQ(kn.in_x(q), 2 * unity);
  EXPECT_EQ(kn.in_y(q), unity);
  EXPECT_EQ(kn.out_kind(q), end_of_path);
  EXPECT_EQ(kn.x(q), 3 * unity);
  eval("sizeof ((0,0)~~handles (1,1) andalso (2,1)~~(3,0))");
  // The size of a path is its number of segments, not of knots: two knots, one segment.
  EXPECT_EQ(value(), unity);
}

TEST_F(ExpressionTest, CycleWithControls) {
  eval("(0,0)~~handles (1,1) andalso (2,1)~~(3,0)~~handles (2,-1) andalso (1,-1)~~closed");
  ASSERT_EQ(type(), PathKnown) << log_text();
  WordPtr p = in.values.current_node();
  KnotNodes& kn = in.operators.knots;
  // closed adds no knot: the last join leads back to the first knot, whose incoming side receives
  // the last handle, (1,-1).
  EXPECT_EQ(kn.next(kn.next(p)), p);
  EXPECT_EQ(kn.in_kind(p), fixed_controls);
  EXPECT_EQ(kn.in_x(p), unity);
  EXPECT_EQ(kn.in_y(p), -unity);
  eval("closed ((0,0)~~handles (1,1) andalso (2,1)~~closed)");
  EXPECT_EQ(value(), true_code);
  eval("sizeof ((0,0)~~handles (1,1) andalso (2,1)~~closed)");
  // A single knot joined to itself is still one segment, just as the open path with two knots is.
  EXPECT_EQ(value(), unity);
}

// Going the other way, each knot's outgoing control point becomes its incoming one, so reversing
// the links alone would give a different curve. The old last knot (3,0) comes first and now leaves
// toward (2,1), while (0,0) is entered from (1,1).
TEST_F(ExpressionTest, ReversedPathsRunTheOtherWayWithTheirSidesExchanged) {
  KnotNodes& kn = in.operators.knots;
  // An open path begins at its old last knot.
  eval("backwards ((0,0)~~handles (1,1) andalso (2,1)~~(3,0))");
  ASSERT_EQ(type(), PathKnown) << log_text();
  WordPtr p = in.values.current_node();
  WordPtr q = kn.next(p);
  EXPECT_EQ(kn.next(q), p);
  EXPECT_EQ(kn.x(p), 3 * unity);
  EXPECT_EQ(kn.in_kind(p), end_of_path);
  EXPECT_EQ(kn.out_kind(p), fixed_controls);
  EXPECT_EQ(std::make_pair(kn.out_x(p), kn.out_y(p)), std::make_pair(2 * unity, unity));
  EXPECT_EQ(kn.x(q), 0);
  EXPECT_EQ(kn.in_kind(q), fixed_controls);
  EXPECT_EQ(std::make_pair(kn.in_x(q), kn.in_y(q)), std::make_pair(unity, unity));
  EXPECT_EQ(kn.out_kind(q), end_of_path);
  // A cycle of one knot keeps its knot, with its two control points
  // exchanged.
  eval("backwards ((0,0)~~handles (1,1) andalso (2,1)~~closed)");
  ASSERT_EQ(type(), PathKnown) << log_text();
  p = in.values.current_node();
  EXPECT_EQ(kn.next(p), p);
  EXPECT_EQ(std::make_pair(kn.out_x(p), kn.out_y(p)), std::make_pair(2 * unity, unity));
  EXPECT_EQ(std::make_pair(kn.in_x(p), kn.in_y(p)), std::make_pair(unity, unity));
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

TEST_F(ExpressionTest, ConcatenationJoinsTouchingPaths) {
  eval("((0,0)~~handles (1,1) andalso (2,1)~~(3,0)) & ((3,0)~~handles (4,0) andalso (5,0)~~(6,0))");
  ASSERT_EQ(type(), PathKnown) << log_text();
  eval(
      "sizeof (((0,0)~~handles (1,1) andalso (2,1)~~(3,0)) & "
      "((3,0)~~handles (4,0) andalso (5,0)~~(6,0)))");
  // Each path has one segment and the & adds none of its own, since the two ends meet at (3,0): 1
  // + 1 = 2.
  EXPECT_EQ(value(), 2 * unity);
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

// Every message is looked for with new_log(), so each check sees only what its own eval wrote.
// Each fault is repaired and scanning continues, which is why a path still results at the end.
TEST_F(ExpressionTest, PathErrors) {
  // Points that differ: the ampersand becomes a plain join, whose control
  // points are chosen.
  eval("(0,0) & (1,0)");
  // Kept in a variable because new_log() hands out a piece of the log only once, and the text is
  // needed for both the search and the failure message.
  std::string first = new_log();
  EXPECT_NE(first.find("Curves don't touch"), std::string::npos) << first;
  EXPECT_EQ(type(), PathKnown);
  eval("(0,0)~~taut 0.5~~(1,1)");
  EXPECT_NE(new_log().find("Improper taut value has been replaced by 1"), std::string::npos);
  eval("(0,0){bend -1}~~(1,1)");
  EXPECT_NE(new_log().find("Improper bend has been replaced by 1"), std::string::npos);
  eval("(0,0)~~handles (1,1) andalso (2,1) (3,0)");
  EXPECT_NE(new_log().find("Missing '~~' has been inserted"), std::string::npos);
  eval("(0,0)~~handles a andalso (2,1)~~(3,0)");
  EXPECT_NE(new_log().find("Not a coord; (0,0) has been used"), std::string::npos);
  EXPECT_EQ(type(), PathKnown);
}

// roundnib yields a pen whose extent is half of unity, 32768. The second part gives curvenib an
// open path, which cannot bound a nib, so the dot nib takes its place.
TEST_F(ExpressionTest, CirclePenBecomesARoundNib) {
  eval("roundnib");
  EXPECT_EQ(type(), PenKnown);
  ASSERT_NE(value(), empty_pen);
  // Diameter 1: the vertices lie half a pixel from the centre.
  EXPECT_EQ(PenNodes{in.memory}.extent(WordPtr(value())), unity / 2);
  eval("curvenib ((0,0)~~handles (1,1) andalso (2,1)~~(3,0))");
  EXPECT_NE(log_text().find("Not a closed curve; a dot nib has been used"), std::string::npos);
}

// --- Targets, internals, suffixes -------------------------------------------------------

TEST_F(ExpressionTest, TargetsOfAssignmentsAreTokenLists) {
  // With AssignSign as the target, a primary followed by := is kept as its tokens and not
  // evaluated, since an assignment needs the variable and not its value. The sign itself remains
  // the current token.
  eval("x.y1 :=", AssignSign);
  ASSERT_EQ(type(), TokenListValue);
  EXPECT_EQ(in.input.tok_cmd, AssignSign);
  WordPtr t = in.values.current_node();
  EXPECT_EQ(in.memory.payload(t), symbol("x"));
  eval("logcommands :=", AssignSign);
  ASSERT_EQ(type(), TokenListValue);
  // An internal quantity has no variable node, so its target is a single token whose payload is
  // the base plus the quantity's index.
  EXPECT_EQ(in.memory.payload(in.values.current_node()), internal_symbol_base + int_trace_commands);
  // Only the outermost primary is a target: inside, the value.
  in.symbols.internal[int_trace_commands] = 5 * unity;
  // The parentheses make logcommands an inner primary, so its value 5 is taken. Because a target
  // was asked for, the = ends the expression; as a relation it would have left a truth in the
  // register.
  eval("(logcommands) = 5", AssignSign);
  EXPECT_EQ(type(), NumericKnown);
  EXPECT_EQ(value(), 5 * unity);
  EXPECT_EQ(in.input.tok_cmd, EqualsSign);
  in.symbols.internal[int_trace_commands] = 0;
}

// set_line() only supplies the text, and read_condition() does the scanning itself. A number is
// not accepted in place of a truth: 3 is reported and replaced by no, so the caller always has a
// truth to test.
TEST_F(ExpressionTest, ReadConditionInsistsOnATruth) {
  set_line("1 < 2;");
  in.expressions.read_condition();
  EXPECT_EQ(value(), true_code);
  set_line("3;");
  in.expressions.read_condition();
  EXPECT_EQ(type(), BooleanKnown);
  EXPECT_EQ(value(), false_code);
  EXPECT_NE(log_text().find("Undefined condition will be taken as 'no'"), std::string::npos);
}

// The value of a block is that of its last statement: x is 1, so x + 4 = 5, and doubled it is 10.
// A semicolon before endblock makes the last statement empty, and the block then has no value.
TEST_F(ExpressionTest, GroupsRunStatementsAndKeepTheLastValue) {
  eval("block x := 1; x + 4 endblock * 2");
  EXPECT_EQ(type(), NumericKnown);
  EXPECT_EQ(value(), 10 * unity);
  eval("block x := 3; endblock");
  EXPECT_EQ(type(), VoidResult);
}

TEST_F(ExpressionTest, OperatorMacrosGetBothOperands) {
  // "op" takes primaries and binds like "*": (1 op 2) * 3, where
  // 1 op (2 * 3) would be 16. The definition is a statement of the block.
  eval("block primaryop a op b = (10a + b) endmacro; 1 op 2 * 3 endblock");
  // 1 op 2 is 10*1 + 2 = 12, and 12 * 3 = 36.
  EXPECT_EQ(type(), NumericKnown);
  EXPECT_EQ(value(), 36 * unity);
  // The definition outlives the block, so its tokens would count as a leak. It is released while
  // the symbol still refers to it, and the symbol is then made an ordinary tag, so that it no
  // longer points to freed memory.
  in.expander.release_macro(in.symbols.sym_meaning(symbol("op")));
  in.symbols.set_equivalent(symbol("op"), TagSymbol, 0);
}

// Neither an open path nor a single pair goes around anything, so both give 0 as a regular result;
// the clean history shows that neither was treated as an error.
TEST_F(ExpressionTest, APathThatIsNoCycleTurnsNoTimes) {
  eval("turns ((0,0)~~handles (1,1) andalso (2,1)~~(3,0))");
  EXPECT_EQ(type(), NumericKnown) << log_text();
  EXPECT_EQ(value(), 0);
  eval("turns (1,2)");
  EXPECT_EQ(type(), NumericKnown);
  EXPECT_EQ(value(), 0);
  EXPECT_EQ(in.errors.run_history, history_clean) << log_text();
}

TEST_F(ExpressionTest, PathOfHandsOverTheKnotsOfAPathExpression) {
  KnotNodes kn{in.memory};
  // path_of() passes the ownership of the knots to the caller and leaves the register void, so a
  // later change of the register cannot free them.
  const WordPtr p = path_of("(0,0)~~handles (1,1) andalso (2,1)~~(3,0)");
  ASSERT_NE(p, no_word) << log_text();
  EXPECT_EQ(type(), VoidResult);
  EXPECT_EQ(kn.in_kind(p), end_of_path);
  EXPECT_EQ(kn.x(kn.next(p)), 3 * unity);
  EXPECT_EQ(kn.next(kn.next(p)), p);
  // The test owns the knots now; without this call the leak check at the end would find them still
  // allocated.
  kn.free_knot_list(p);
}

}  // namespace
}  // namespace sv::test

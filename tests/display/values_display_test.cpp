// The printed forms of values: every type at each verbosity, dependency
// lists with their coefficients, tuples with known and unknown parts, rings
// of unknowns, and the register printed in place.
#include <gtest/gtest.h>

#include <string>

#include "tests/display/display_fixture.h"

namespace sv::test {
namespace {

class ValuesDisplayTest : public DisplayTest {
 protected:
  // A capsule of type t with value v (a plain value, not a node).
  WordPtr capsule(ValueType t, int32_t v) {
    WordPtr p = in.values.new_capsule(t);
    in.memory.set_whole(WordPtr(p + 1), v);
    return p;
  }
};

TEST_F(ValuesDisplayTest, PlainValuesPrintTheirValueOrTheirType) {
  StrNumber s = make_string(std::string("a\x01\"b"));
  struct Case {
    ValueType type;
    int32_t value;
    const char* expected;
  } cases[] = {
      {VoidResult, 0, "void"},
      {BooleanKnown, true_code, "yes"},
      {BooleanKnown, false_code, "no"},
      {NumericKnown, -3 * unity / 2, "-1.5"},
      {NumericKnown, 1, "0.00002"},
      {StringKnown, s, "\"a^^A\"b\""},  // characters in their printable form
      {BooleanUnknown, 0, "unknown truth"},
      {StringUnknown, 0, "unknown chars"},
      {NumericFresh, 0, "number"},
      {PairTuple, 0, "coord"},  // a pair whose tuple is not made yet
      {TransformTuple, 0, "affine"},
  };
  for (const Case& c : cases) {
    WordPtr p = capsule(c.type, c.value);
    for (int verbosity : {0, 1, 2})
      EXPECT_EQ(value_text(p, verbosity), c.expected) << int(c.type) << " at " << verbosity;
    in.memory.give_block(p, value_node_size);
  }
}

TEST_F(ValuesDisplayTest, DrawnValuesBelowFullVerbosityPrintTheirType) {
  // Below full verbosity nothing of the value is read, so no real path or
  // picture is needed.
  for (auto [t, name] : {std::pair{PathKnown, "curve"},
                         {PenFromPath, "pending nib"},
                         {PenKnown, "nib"},
                         {PictureKnown, "image"}}) {
    WordPtr p = capsule(t, 0);
    EXPECT_EQ(value_text(p, 0), name);
    EXPECT_EQ(value_text(p, 1), name);
    in.memory.give_block(p, value_node_size);
  }
}

TEST_F(ValuesDisplayTest, DependencyListsShowSignsMagnitudesNamesAndConstant) {
  WordPtr a = independent("a");
  WordPtr b = independent("b");
  WordPtr c = independent("c", 2);  // rescaled twice
  const int32_t one = 1 << 28;      // a Fraction of 1.0
  struct Case {
    std::vector<std::pair<WordPtr, int32_t>> terms;
    Scaled constant;
    ValueType type;
    const char* expected;
  } cases[] = {
      // Exactly one and minus one print without a number.
      {{{b, one}, {a, -one}}, 0, NumericDependent, "b-a"},
      {{{a, -one}}, 0, NumericDependent, "-a"},
      // A zero constant is left out, any other one printed with its sign.
      {{{a, one / 2}}, 3 * unity, NumericDependent, "0.5a+3"},
      {{{a, one / 2}}, -unity / 4, NumericDependent, "0.5a-0.25"},
      // Fractions are rounded to the Scaled shown: 1/3 and 2/3, and the
      // smallest that still shows a digit.
      {{{b, one / 3}, {a, -2 * (one / 3)}}, 0, NumericDependent, "0.33333b-0.66667a"},
      {{{a, 2048}}, 0, NumericDependent, "0.00002a"},
      {{{a, 2047}}, 0, NumericDependent, "0a"},
      // Scaled coefficients are shown as they are.
      {{{b, 3 * unity}, {a, -unity}}, unity, NumericScaledDependent, "3b-a+1"},
      // Every rescaling of a variable is marked after its name.
      {{{c, 5 * one / 4}, {a, one}}, 0, NumericDependent, "1.25c**+a"},
  };
  for (const Case& k : cases) {
    WordPtr list = exact_list(k.terms, k.constant);
    WordPtr p = dependent_capsule(k.type, list);
    EXPECT_EQ(value_text(p, 1), k.expected);
    release_capsule(p);
  }
}

TEST_F(ValuesDisplayTest, NamesInsideALongerLineKeepTheCountOfCharacters) {
  // A capsule shown in the error context goes to the scratch line, where
  // every character lands at the position the count gives it.
  WordPtr a = independent("a");
  WordPtr p = dependent_capsule(NumericDependent, exact_list({{a, 1 << 28}}, unity));
  Printer& pr = in.printer;
  pr.target = to_scratch_line;
  pr.chars_printed = 0;
  pr.scratch_limit = Printer::scratch_size;
  in.display.emit_capsule(p);
  pr.target = to_both;
  EXPECT_EQ(pr.chars_printed, 5);
  EXPECT_EQ(std::string(pr.scratch_line.begin(), pr.scratch_line.begin() + 5), "(a+1)");
  release_capsule(p);
}

TEST_F(ValuesDisplayTest, LinearFormsOfSeveralVariablesAreBriefWhenTerse) {
  WordPtr a = independent("a");
  WordPtr b = independent("b");
  const int32_t one = 1 << 28;
  WordPtr two = dependent_capsule(NumericDependent, exact_list({{b, one}, {a, one}}, unity));
  WordPtr single = dependent_capsule(NumericDependent, exact_list({{a, 2 * one}}, unity));
  EXPECT_EQ(value_text(two, 0), "%linearform");
  EXPECT_EQ(value_text(two, 1), "b+a+1");
  EXPECT_EQ(value_text(two, 2), "b+a+1");
  EXPECT_EQ(value_text(single, 0), "2a+1");
  release_capsule(two);
  release_capsule(single);
}

TEST_F(ValuesDisplayTest, PairWithKnownAndDependentParts) {
  // x part 3, y part b + a: terse shows the brief form, medium the list.
  WordPtr a = independent("a");
  WordPtr b = independent("b");
  WordPtr z = var("z");
  in.memory.set_kind(z, PairTuple);
  in.values.init_tuple(z);
  WordPtr x_part = component(z, 0);
  WordPtr y_part = component(z, 1);
  in.values.release_value(x_part);
  in.memory.set_kind(x_part, NumericKnown);
  in.memory.set_whole(WordPtr(x_part + 1), 3 * unity);
  EXPECT_EQ(value_text(z, 0), "(3,ycomp z)") << "an independent part prints its own name";
  in.values.release_value(y_part);
  in.memory.set_kind(y_part, NumericDependent);
  in.equations.attach_dependency(y_part, exact_list({{b, 1 << 28}, {a, 1 << 28}}, 0));
  EXPECT_EQ(value_text(z, 0), "(3,%linearform)");
  EXPECT_EQ(value_text(z, 1), "(3,b+a)");
}

TEST_F(ValuesDisplayTest, TransformShowsSixComponents) {
  WordPtr t = in.values.make_identity();
  EXPECT_EQ(value_text(t, 0), "(0,0,1,0,0,1)");
  in.values.release_value(t);
  in.memory.give_block(t, value_node_size);
}

TEST_F(ValuesDisplayTest, IndependentsAndUnknownsAreNamed) {
  WordPtr a = independent("a");
  EXPECT_EQ(value_text(a, 0), "a");
  // An unknown in a ring is named by its first member that is a variable,
  // walking from the node on; a capsule alone is named as a capsule.
  WordPtr s = var("s");
  in.memory.set_kind(s, StringUnknown);
  in.memory.set_whole(WordPtr(s + 1), 0);
  WordPtr c1 = in.values.join_ring(s);
  WordPtr c2 = in.values.join_ring(s);
  EXPECT_EQ(value_text(c1, 0), "unknown chars s");
  EXPECT_EQ(value_text(c2, 0), "unknown chars s");
  EXPECT_EQ(value_text(s, 0), "unknown chars s");
  for (WordPtr c : {c1, c2}) {
    in.values.release_value(c);
    in.memory.give_block(c, value_node_size);
  }
  WordPtr lone = in.values.new_capsule(BooleanUnknown);
  WordPtr mate = in.values.join_ring(lone);
  EXPECT_EQ(value_text(lone, 0), "unknown truth %capsule" + std::to_string(lone));
  EXPECT_EQ(value_text(mate, 0), "unknown truth %capsule" + std::to_string(mate));
  for (WordPtr c : {lone, mate}) {
    in.values.release_value(c);
    in.memory.give_block(c, value_node_size);
  }
}

TEST_F(ValuesDisplayTest, TheRegisterIsPrintedInPlaceAndKept) {
  WordPtr a = independent("a");
  set_current({{a, 2 * unity}}, unity);
  const WordPtr node = in.values.current_node();
  EXPECT_EQ(value_text(no_word, 0), "2a+1");
  EXPECT_EQ(in.values.current_type, NumericDependent);
  EXPECT_EQ(in.values.current_node(), node);
  // A plain value goes into a capsule for the printing and back out of it.
  clear_current();
  in.values.current_type = NumericKnown;
  in.values.current_value = 7 * unity;
  const uint16_t used = in.memory.low_used;
  EXPECT_EQ(value_text(no_word, 0), "7");
  EXPECT_EQ(in.values.current_type, NumericKnown);
  EXPECT_EQ(in.values.current_value, 7 * unity);
  EXPECT_EQ(in.memory.low_used, used);
}

TEST_F(ValuesDisplayTest, BadExpressionShowsTheValueThenTheMessage) {
  in.values.current_type = StringKnown;
  in.values.current_value = make_string("hi");
  EXPECT_EQ(shown([&] { in.display.show_bad_expression(no_word, PoolString::NotAString); }),
            ">> \"hi\"\n! Not a string");
  EXPECT_EQ(shown([&] { in.display.show_bad_expression(no_word, PoolString::EmptyString); }),
            ">> \"hi\"");
  // Expression errors show linear forms in full.
  clear_current();
  WordPtr a = independent("a");
  WordPtr b = independent("b");
  set_current({{a, unity}, {b, unity}});
  EXPECT_EQ(shown([&] { in.display.show_bad_expression(no_word, PoolString::EmptyString); }),
            ">> b+a");
}

}  // namespace
}  // namespace sv::test

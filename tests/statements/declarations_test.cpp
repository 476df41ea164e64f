// Declarations and assignments seen from inside: the statements run from a
// line, then the variable trees are inspected. Every test ends by releasing
// all variables, and the memory must be as it was, so the discarding of
// declared names and the forgetting of assigned values leave nothing behind.
#include <gtest/gtest.h>

#include <string>

#include "interp/interpreter.h"
#include "tests/expressions/expression_fixture.h"

namespace sv::test {
namespace {

// Runs statements from a line of text, then looks names up in the variable trees to see what type
// and value they were left with. Running and looking up share the interpreter `in`, so a lookup
// sees what the statements before it did. Looking up a discarded name makes it afresh, so the
// expected result is then the type its declaration now gives, not an error. The tests of the
// option and pair readers leave out the statement loop: they set a line, read its first token and
// call the reader directly.
class DeclarationsTest : public ExpressionTest {
 protected:
  // Runs the statements of `text` up to the end of the line.
  void run(std::string_view text) {
    clear();
    set_line(text);
    // The texts hold no closing statement of their own; the loop relies on the end of the line
    // turning up as FinishCmd, and it tests after each statement, so at least one is run.
    do in.statements.run_statement();
    while (in.input.tok_cmd != FinishCmd);
    clear();
  }
  // The variable named by the symbols and numbers of `name` ("x", "1",
  // "a" for x1a), found or made as an expression would.
  WordPtr find(std::initializer_list<const char*> name) {
    WordPtr head = no_word, last = no_word;
    for (const char* part : name) {
      WordPtr p;
      if (part[0] >= '0' && part[0] <= '9') {
        // Numbers are held scaled by unity, so the subscript "1" must become 1 * unity to match
        // the x1 that the statements made.
        p = in.values.make_number_token(std::stoi(part) * unity);
      } else {
        p = in.memory.take_word();
        in.memory.set_payload(p, symbol(part));
      }
      if (last == no_word)
        head = p;
      else
        in.memory.set_chain(last, p);
      last = p;
    }
    // locate_variable leaves the token list to its caller, so the list is freed here; without that
    // the words taken above would remain in use and upset the memory check.
    WordPtr v = in.values.locate_variable(head);
    in.values.free_token_list(head);
    return v;
  }
};

TEST_F(DeclarationsTest, CollectiveDeclarationDiscardsEverySubscriptAndItsSuffixes) {
  // The second declaration throws away x1, x2.a and x2.a.b but not x.c, which has no subscript.
  // That is why x2.a is found fresh below, and why x7, never mentioned before, comes out as a
  // pair.
  run("number x[]; x1 = 1; x2.a = 2; x2.a.b = 3; x.c = 4; coord x[];");
  EXPECT_EQ(type(find({"x", "1"})), PairTuple);
  EXPECT_EQ(value(find({"x", "1"})), 0) << "the pair has no components yet";
  EXPECT_EQ(type(find({"x", "2", "a"})), NumericFresh);
  EXPECT_EQ(type(find({"x", "7"})), PairTuple);
  // An attribute of x itself does not match x[].
  EXPECT_EQ(type(find({"x", "c"})), NumericKnown);
  EXPECT_EQ(value(find({"x", "c"})), 4 * unity);
}

TEST_F(DeclarationsTest, DeclarationMatchesOnlyItsOwnBranch) {
  // Only x1a2 and x1a3 have the shape subscript, a, subscript. x2b parts from it at the suffix b,
  // and x.a has no subscript before its a, so both keep their known values.
  run("number x[]a[]; x1a2 = 3; x1a3 = 4; x2b = 5; x.a = 6; coord x[]a[];");
  EXPECT_EQ(type(find({"x", "1", "a", "2"})), PairTuple);
  EXPECT_EQ(type(find({"x", "1", "a", "3"})), PairTuple);
  EXPECT_EQ(type(find({"x", "2", "b"})), NumericKnown);
  EXPECT_EQ(type(find({"x", "a"})), NumericKnown);
}

TEST_F(DeclarationsTest, DeclaringARootDiscardsTheWholeTree) {
  // y is worked out as 2 + 1 while x still has its parts, so it must stay known when the tree it
  // was computed from goes.
  run("x1 = 1; x.a.b = 2; y = x.a.b + x1; truth x;");
  EXPECT_EQ(type(find({"x"})), BooleanUnknown);
  // y no longer depends on anything it could learn from x.
  EXPECT_EQ(type(find({"y"})), NumericKnown);
  EXPECT_EQ(type(find({"x", "a", "b"})), NumericFresh);
}

TEST_F(DeclarationsTest, DeclarationOfAnAttributeKeepsTheRest) {
  run("x.a.b = 1; x.a.c = 2; x.d = 3; chars x.a;");
  EXPECT_EQ(type(find({"x", "a"})), StringUnknown);
  EXPECT_EQ(type(find({"x", "d"})), NumericKnown);
}

TEST_F(DeclarationsTest, AssignmentKeepsTheDeclaredTypeAndDropsTheOldValue) {
  // The right side is worked out before the old value is dropped: x := x * 3 reads 2 and stores 6.
  run("x = 2; x := x * 3; coord p; p = (1,2); p := (3,4); chars s; s = \"a\"; s := \"b\";");
  EXPECT_EQ(type(find({"x"})), NumericKnown);
  EXPECT_EQ(value(find({"x"})), 6 * unity);
  WordPtr p = find({"p"});
  ASSERT_EQ(type(p), PairTuple);
  // The value of a pair variable is the word where its components are kept, and the x part is read
  // there, hence the two steps.
  EXPECT_EQ(value(WordPtr(value(p))), 3 * unity);
  EXPECT_EQ(string_text(value(find({"s"}))), "b");
}

TEST_F(DeclarationsTest, DelimitersAndInternalsGetTheirMeanings) {
  run("bracketpair << >>; newquantity depth, width;");
  const Symbol open = symbol("<<"), close = symbol(">>");
  EXPECT_EQ(in.symbols.command_code(open), OpenDelimiter);
  EXPECT_EQ(in.symbols.sym_meaning(open), close);
  EXPECT_EQ(in.symbols.command_code(close), CloseDelimiter);
  EXPECT_EQ(in.symbols.sym_meaning(close), open);
  const Symbol width = symbol("width");
  EXPECT_EQ(in.symbols.command_code(width), InternalVar);
  // New internals are numbered on from the built-in ones in the order declared: depth gets
  // builtin_internals + 1 and width builtin_internals + 2.
  EXPECT_EQ(in.symbols.sym_meaning(width), SymbolTable::builtin_internals + 2);
  EXPECT_EQ(string_text(in.symbols.internal_name[SymbolTable::builtin_internals + 2]), "width");
}

TEST_F(DeclarationsTest, ProtectionAddsAndRemovesTheOuterMarkOnce) {
  const Symbol a = symbol("a");
  run("protect a, a;");
  // Naming a twice must not add the mark twice, or the command would be TagSymbol + 2 *
  // outer_mark; the second unprotect likewise must not take it below TagSymbol.
  EXPECT_EQ(in.symbols.sym_command(a), TagSymbol + outer_mark);
  run("unprotect a; unprotect a;");
  EXPECT_EQ(in.symbols.sym_command(a), TagSymbol);
}

// The readers of the picture commands start at their keyword.
TEST_F(DeclarationsTest, WithOptionsTakeAWeightOfOneToThreeOrANib) {
  struct Case {
    const char* text;
    ValueType type;
    bool taken;
    int32_t weight;
    const char* error;
  };
  // The weight is rounded before its range is checked: 2.4 gives 2 and -2.6 gives -3, while 0.3
  // becomes 0 and is refused. A null error means that nothing at all may be logged.
  const Case cases[] = {
      {"usingweight 2.4;", NumericKnown, true, 2, nullptr},
      {"usingweight -2.6;", NumericKnown, true, -3, nullptr},
      {"usingweight 0.3;", NumericKnown, false, 0, "! Weight must be -3, -2, -1, +1, +2 or +3."},
      {"usingweight 4;", NumericKnown, false, 0, "! Weight must be -3, -2, -1, +1, +2 or +3."},
      {"usingweight \"a\";", NumericKnown, false, 0, "The value after 'usingweight' must be"},
      {"usingnib 1;", PenKnown, false, 0, "The value after 'usingnib' must be a nib."},
      {"usingnib dotnib;", PenKnown, true, 0, nullptr},
  };
  for (const Case& c : cases) {
    set_line(c.text);
    in.input.read_expanded_token();
    // Drops what has been logged so far, so that the text compared below comes from this option
    // alone.
    new_log();
    EXPECT_EQ(in.declarations.read_with_option(c.type), c.taken) << c.text;
    EXPECT_EQ(in.input.tok_cmd, SemicolonSign) << c.text;
    const std::string log = new_log();
    if (c.error == nullptr) {
      EXPECT_EQ(log, "") << c.text;
      if (c.type == NumericKnown) {
        EXPECT_EQ(value(), c.weight) << c.text;
      }
    } else {
      EXPECT_NE(log.find(c.error), std::string::npos) << c.text << log;
      // A refused option leaves the known number 0 behind, even where a nib was wanted.
      EXPECT_EQ(type(), NumericKnown) << c.text;
      EXPECT_EQ(value(), 0) << c.text;
    }
    clear();
  }
}

TEST_F(DeclarationsTest, OptionalPairIsReadOnlyAfterItsKeyword) {
  set_line("fromcorner (3, 4) tocorner (a, 1) fromcorner");
  in.input.read_expanded_token();
  // False has two meanings here: the keyword was absent and no token was consumed, or, as with (a,
  // 1) below, the pair was read to its end but is not known. The current token tells them apart.
  EXPECT_FALSE(in.declarations.read_optional_pair(ToCornerWord));
  EXPECT_EQ(in.input.tok_cmd, FromCornerWord) << "nothing was read";
  EXPECT_TRUE(in.declarations.read_optional_pair(FromCornerWord));
  EXPECT_EQ(in.operators.pair_x, 3 * unity);
  EXPECT_EQ(in.operators.pair_y, 4 * unity);
  EXPECT_EQ(type(), NumericKnown) << "the register is cleared";
  EXPECT_FALSE(in.declarations.read_optional_pair(ToCornerWord)) << "a is not known";
  EXPECT_EQ(in.input.tok_cmd, FromCornerWord);
  EXPECT_EQ(new_log().find("! "), std::string::npos);
}

TEST_F(DeclarationsTest, PictureVariableMustHoldAKnownImage) {
  run("x = 1;");
  new_log();
  // The test does not free this word itself; it is handed over to find_picture_variable, also when
  // the variable is refused.
  WordPtr t = in.memory.take_word();
  in.memory.set_payload(t, symbol("x"));
  EXPECT_EQ(in.declarations.find_picture_variable(t), no_word);
  EXPECT_NE(new_log().find("! Variable x is the wrong type (known number)."), std::string::npos);
}

TEST_F(DeclarationsTest, StartSymbolIsRemembered) {
  run("onstart hello;");
  EXPECT_EQ(in.start_symbol, symbol("hello"));
}

}  // namespace
}  // namespace sv::test

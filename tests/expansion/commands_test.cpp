// The other expandable commands (reading a file and leaving it, a string
// scanned as tokens, expanding ahead, the command that does nothing), the
// reading of declared names, the outer checks when a file ends inside a
// definition or a text argument, recursion up to the capacity errors, and
// the traces of macro calls.
#include <gtest/gtest.h>

#include <string>

#include "tests/expansion/expansion_fixture.h"

namespace sv::test {
namespace {

TEST_F(ExpansionTest, AnIncludedFileIsReadInPlace) {
  work_dir.write("inc.sv", "x y\nw");
  EXPECT_EQ(expand("include inc z"), "x y w z");
  EXPECT_TRUE(has(new_terminal(), "(inc.sv)"));
}

TEST_F(ExpansionTest, LeavingAFileEndsItAtTheLineBoundary) {
  work_dir.write("inc.sv", "a leavefile b\nc");
  EXPECT_EQ(expand("include inc z"), "a b z");
}

TEST_F(ExpansionTest, AStringIsScannedAsTokens) {
  const int32_t strings = in.pool.string_count;
  EXPECT_EQ(expand("tokenize \"a+b 3\" c"), "a + b 3 c");
  EXPECT_EQ(expand("tokenize \"\" c"), "c");
  EXPECT_EQ(in.pool.string_count, strings);
  EXPECT_EQ(expand("macro m = \"x[1]\" endmacro tokenize m c"), "x [ 1 ] c");
  EXPECT_EQ(in.errors.run_history, history_clean);
}

TEST_F(ExpansionTest, ScanningSomethingElseThanAStringLosesNoToken) {
  EXPECT_EQ(expand("tokenize 3; c"), "; c");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, ">> 3\n! Not a string")) << out;
}

TEST_F(ExpansionTest, AStringTooLongForTheLineBufferIsACapacityError) {
  // The string goes into the buffer after the line that holds it.
  begin_file("long.sv", "tokenize \"" + std::string(300, 'a') + "\";");
  skip_leak_check = true;
  EXPECT_THROW(expand_all(), EndOfRun);
  EXPECT_TRUE(has(new_terminal(), "! Capacity exceeded [line buffer size=500]"));
}

TEST_F(ExpansionTest, ExpandAheadExpandsTheSecondTokenFirst) {
  InputStack& input = in.input;
  expand("macro m = x endmacro");
  // Read raw after the first token: m itself, or what it expanded to.
  set_line("a m");
  input.read_expanded_token();
  input.read_token();
  EXPECT_EQ(describe(), "m");
  set_line("expandahead a m");
  input.read_expanded_token();
  EXPECT_EQ(describe(), "a");
  input.read_token();
  EXPECT_EQ(describe(), "x");
  EXPECT_EQ(expand("expandahead a b"), "a b");
  EXPECT_EQ(expand("expandahead a when no: b endwhen c"), "a c");
  EXPECT_EQ(expand("a \\ b"), "a b");
}

TEST_F(ExpansionTest, ADeclaredNameEndsAtItsFirstOtherToken) {
  const Symbol a = symbol("a");
  set_line("macro a = z endmacro");
  expand_all();
  ASSERT_EQ(in.symbols.command_code(a), UserMacro);
  set_line("a.b[]c[3];");
  const WordPtr t = in.expander.scan_declared_variable();
  EXPECT_EQ(printed([&] { in.input.show_tokens(t, no_word, 100, 0); }), "a.b[]c");
  // The macro meaning is gone; the root has a value node.
  EXPECT_EQ(in.symbols.command_code(a), TagSymbol);
  EXPECT_NE(in.symbols.sym_meaning(a), no_word);
  // The bracket that does not close at once is current, its contents next.
  EXPECT_EQ(describe(), "[");
  in.values.free_token_list(t);
  EXPECT_EQ(joined(expand_all()), "3 ] ;");
}

// --- Outer checks -------------------------------------------------------------------

TEST_F(ExpansionTest, AFileThatEndsInADefinitionEndsTheDefinition) {
  begin_file("t.sv", "macro m = a b\nc");
  EXPECT_EQ(joined(expand_all()), "");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, "Runaway definition?\na.b.c")) << out;
  EXPECT_TRUE(has(out, "! File ended while scanning the definition of m")) << out;
  EXPECT_EQ(expand("m"), "a b c");
}

TEST_F(ExpansionTest, AProtectedSymbolEndsADefinitionAndIsReadAgain) {
  const Symbol p = symbol("p");
  in.symbols.set_equivalent(p, TagSymbol + outer_mark, 0);
  // The definition's own end is left over, for the statement to deal with.
  EXPECT_EQ(expand("macro m = a p b endmacro m"), "p b endmacro a");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out,
                  "Runaway definition?\na\n! Protected symbol met while scanning the "
                  "definition of m"))
      << out;
}

TEST_F(ExpansionTest, AFileThatEndsInATextArgumentEndsTheArgument) {
  begin_file("t.sv", "macro m(tokens t) = [t] endmacro m(a\nb");
  EXPECT_EQ(joined(expand_all()), "[ a b ]");
  const std::string out = new_terminal();
  EXPECT_TRUE(has(out, "Runaway text?\na.b")) << out;
  EXPECT_TRUE(has(out, "! File ended while scanning a text argument")) << out;
}

TEST_F(ExpansionTest, AFileThatEndsInAnUndelimitedTextEndsIt) {
  begin_file("t.sv", "macro m tokens t = [t] endmacro m a block b", "; z");
  EXPECT_EQ(joined(expand_all()), "[ a block b endblock ] ; z");
  EXPECT_TRUE(has(new_terminal(), "! File ended while scanning a text argument"));
}

// --- Recursion ------------------------------------------------------------------------

TEST_F(ExpansionTest, ACallAtTheEndOfABodyDoesNotGrowTheInputStack) {
  // maa calls mab as its last token, and so on, forty deep.
  auto name = [](int k) { return std::string{'m', char('a' + k / 26), char('a' + k % 26)}; };
  std::string program;
  for (int k = 0; k < 40; ++k) program += "macro " + name(k) + " = " + name(k + 1) + " endmacro\n";
  begin_file("chain.sv", program + "macro " + name(40) + " = done endmacro\n" + name(0));
  EXPECT_EQ(joined(expand_all()), "done");
  EXPECT_LT(in.input.input_depth_peak, 5);
}

TEST_F(ExpansionTest, DeepRecursionReachesTheInputStackSize) {
  set_line("macro r = r x endmacro r");
  skip_leak_check = true;
  EXPECT_THROW(expand_all(), EndOfRun);
  EXPECT_TRUE(has(new_terminal(), "! Capacity exceeded [input stack size=30]"));
}

TEST_F(ExpansionTest, RecursionWithManyArgumentsReachesTheParameterStackSize) {
  set_line(
      "macro r(value a,b,c,d,e,f,g,h,i,j) = r(a,b,c,d,e,f,g,h,i,j) x endmacro "
      "r(1,2,3,4,5,6,7,8,9,10)");
  skip_leak_check = true;
  EXPECT_THROW(expand_all(), EndOfRun);
  EXPECT_TRUE(has(new_terminal(), "! Capacity exceeded [parameter stack size=150]"));
  EXPECT_EQ(in.input.macro_arg_peak, InputStack::max_macro_args);
}

// --- Traces ----------------------------------------------------------------------------

TEST_F(ExpansionTest, MacroCallsAreTracedWithTheirArguments) {
  in.symbols.internal[int_trace_macros] = unity;
  EXPECT_EQ(expand("macro m(value x)(tokens t) tail s = x t s endmacro m(1+1)(a b) c.d;"),
            "(2) a b c d ;");
  const std::string log = new_log();
  EXPECT_TRUE(has(log,
                  "m(VALUE0)(TOKENS1)<tail>->(VALUE0)(TOKENS1)(TAIL2)\n"
                  "(VALUE0)<-2\n(TOKENS1)<-a.b\n(TAIL2)<-c.d\n"))
      << log;
}

TEST_F(ExpansionTest, ExpandableCommandsAreTracedAboveOne) {
  in.symbols.internal[int_trace_commands] = 2 * unity;
  EXPECT_EQ(expand("macro m = a endmacro m \\ b"), "a b");
  const std::string log = new_log();
  EXPECT_TRUE(has(log, "{\\}")) << log;
  EXPECT_FALSE(has(log, "{m")) << log;  // macro calls are traced by their own internal
}

}  // namespace
}  // namespace sv::test

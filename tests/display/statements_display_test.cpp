// The show statements, the message statements, and the macro texts and
// arguments that the show statements and the macro traces print.
#include <gtest/gtest.h>

#include "tests/display/display_fixture.h"

namespace sv::test {
namespace {

// Checks the statements by the text they print. A test usually puts a source line in the input
// with start_line, runs one display routine inside shown() and compares the captured text with
// what is expected. Many tests then look at the current token as well, because a statement must
// stop on its semicolon and an error must leave the input where the program can read on. Macros,
// capsules and strings are mostly built by hand in the interpreter's memory, so the test that
// makes one also gives it back. State such as the interaction mode, the internals and the
// expression register is set directly before the call.
class StatementsDisplayTest : public DisplayTest {
 protected:
  // The line becomes the input and its first token the current one: the
  // command of a statement, or the token after a message's expression.
  void start_line(std::string_view line) {
    set_line(line);
    in.input.read_token();
  }
  // Expected help is taken from the string pool, so a test follows the program's own wording and
  // needs no copy of it.
  std::string help_text(StrNumber s) { return text(s); }
};

// --- Macro texts ----------------------------------------------------------------

TEST_F(StatementsDisplayTest, MacroTextShowsParametersKindAndBody) {
  const uint16_t foo = symbol("foo");
  const uint16_t plus = lookup("+");
  // A parameter token prints its number as the offset from its base: suffix_param_base + 1 gives
  // (TAIL1), in the parameter list and in the body alike. The kind says what stands before the
  // arrow for an undelimited parameter; 0 adds nothing there, while 5 adds two names joined by
  // "on".
  struct Case {
    std::vector<uint16_t> params;
    uint16_t kind;
    std::vector<uint16_t> body;
    const char* expected;
  } cases[] = {
      {{}, 0, {foo, plus, foo}, "->foo+foo"},
      {{expr_param_base, suffix_param_base + 1},
       0,
       {suffix_param_base + 1},
       "(VALUE0)(TAIL1)->(TAIL1)"},
      {{}, 1, {expr_param_base}, "<primaryarg>->(VALUE0)"},
      {{}, 3, {}, "<tertiaryarg>->"},
      {{}, 4, {}, "<value>->"},
      {{}, 5, {}, "<value>on<primaryarg>->"},
      {{}, 6, {}, "<tail>->"},
      {{text_param_base}, 7, {text_param_base + 1}, "(TOKENS0)<tokens>->(TOKENS1)"},
  };
  for (const Case& c : cases) {
    // The limit of 1000 is far above the length of these texts, so none of them is cut.
    WordPtr m = macro(c.params, c.kind, c.body);
    EXPECT_EQ(shown([&] { in.display.emit_macro_text(m, 1000); }), c.expected);
    free_macro(m);
  }
}

TEST_F(StatementsDisplayTest, MacroTextIsCutAtItsLimit) {
  const uint16_t foo = symbol("foo");
  WordPtr m = macro({}, 0, {foo, foo, foo, foo, foo, foo, foo, foo});
  // The limit is looked at between tokens, not inside one. Before the third foo the text is 9
  // characters long, below 12, so that foo is printed whole and the text ends at 13; the fourth is
  // where the mark appears.
  EXPECT_EQ(shown([&] { in.display.emit_macro_text(m, 12); }), "->foo.foo.foo [more]");
  free_macro(m);
  // Parameters that use up the limit leave out the rest.
  m = macro({expr_param_base, expr_param_base + 1}, 0, {foo});
  // "(VALUE0)" is exactly 8 characters, so the second parameter, the arrow and the body are all
  // dropped.
  EXPECT_EQ(shown([&] { in.display.emit_macro_text(m, 8); }), "(VALUE0) [more]");
  free_macro(m);
}

TEST_F(StatementsDisplayTest, MacroTextMarksWhereTheContextLineEnds) {
  const uint16_t foo = symbol("foo");
  const uint16_t bar = symbol("bar");
  WordPtr m = macro({}, 0, {foo, bar});
  // Two words come before the body, the one m points to and one more, so three steps from m reach
  // the second body token. The assertion stops the test if that layout changes.
  WordPtr bar_node = in.memory.chain(in.memory.chain(in.memory.chain(m)));
  ASSERT_EQ(in.memory.payload(bar_node), bar);
  // A value the call cannot leave by accident: the 3 found afterwards must have been set while
  // printing. It is the length of "foo", without the arrow before it or the dot after it.
  in.errors.first_mark = -1;
  EXPECT_EQ(shown([&] { in.display.emit_macro_text(m, bar_node, 1000); }), "->foo.bar");
  EXPECT_EQ(in.errors.first_mark, 3) << "the body is counted from its start";
  free_macro(m);
}

TEST_F(StatementsDisplayTest, MacroArgumentsShowTheirKindAndValue) {
  WordPtr value = in.values.new_capsule(NumericKnown);
  in.memory.set_whole(WordPtr(value + 1), 3 * unity);
  // The mark in the chain field tells emit_macro_arg that the argument is a value and not a list
  // of tokens. The token list further down is passed without it.
  in.memory.set_chain(value, capsule_argument_mark);
  EXPECT_EQ(shown([&] { in.display.emit_macro_arg(value, 0, expr_param_base); }), "(VALUE0)<-3");
  // A capsule is a plain block and goes back with its size, unlike the token list below, which
  // free_macro walks and frees.
  in.memory.give_block(value, value_node_size);

  WordPtr tokens = symbol_list({symbol("foo")});
  // One list serves the three calls, as printing leaves an argument untouched. The number in the
  // name comes from the second argument, not from the offset of the parameter code:
  // suffix_param_base with 1 is TAIL1.
  EXPECT_EQ(shown([&] { in.display.emit_macro_arg(tokens, 1, suffix_param_base); }),
            "(TAIL1)<-foo");
  EXPECT_EQ(shown([&] { in.display.emit_macro_arg(tokens, 2, text_param_base); }),
            "(TOKENS2)<-foo");
  // The undelimited parameter of a text macro is text too.
  EXPECT_EQ(shown([&] { in.display.emit_macro_arg(tokens, 3, 7); }), "(TOKENS3)<-foo");
  free_macro(tokens);
}

// --- Showing tokens ---------------------------------------------------------------

TEST_F(StatementsDisplayTest, ShowTokensDescribesEachTokenOfTheList) {
  const Symbol m = lookup("m");
  in.symbols.set_equivalent(m, UserMacro, macro({}, 0, {symbol("foo")}));
  // The outer mark is added to the command code, so one value carries both facts: the printing
  // first says "protected" and then describes the plain tag that remains.
  in.symbols.set_equivalent(lookup("guard"), TagSymbol + outer_mark, 0);
  const StrNumber strings_before = in.pool.string_count;
  // Each item is taken as a token and not evaluated or expanded, which is why m is described as a
  // macro and its body is not run. The commas only separate; the first token that is no comma ends
  // the list.
  start_line("inspecttoken foo, 3.5, \"ab\", +, guard, m;");
  EXPECT_EQ(shown([&] { in.display.run_show_tokens(); }),
            "> foo=undefined\n"
            "> 3.5\n"
            "> \"ab\"\n"
            "> +=+\n"
            "> guard=protected undefined\n"
            "> m=macro:\n"
            "->foo");
  EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
  // The string constant was read only to be shown.
  EXPECT_EQ(in.pool.string_count, strings_before);
  // The macro is reached through the symbol, so it must be freed before the symbol's meaning is
  // overwritten. Resetting m then keeps it from pointing at freed words.
  free_macro(in.symbols.sym_meaning(m));
  in.symbols.set_equivalent(m, TagSymbol, 0);
}

TEST_F(StatementsDisplayTest, CapsuleTokenShowsItsValueInParentheses) {
  WordPtr p = in.values.new_capsule(NumericKnown);
  in.memory.set_whole(WordPtr(p + 1), -unity);
  // A capsule token has no symbol. It is known by its command alone, with the node in tok_mod.
  in.input.tok_sym = 0;
  in.input.tok_cmd = CapsuleCmd;
  in.input.tok_mod = p;
  EXPECT_EQ(shown([&] { in.display.show_current_token(); }), "> (-1)");
  in.memory.give_block(p, value_node_size);
}

// --- Showing variables ---------------------------------------------------------------

TEST_F(StatementsDisplayTest, ShowVariablesDisplaysTheWholeTree) {
  WordPtr xa = var("x", {attr("a")});
  in.memory.set_kind(xa, NumericKnown);
  in.memory.set_whole(WordPtr(xa + 1), 3 * unity);
  WordPtr xm = var("x", {attr("m")});
  in.memory.set_kind(xm, PlainMacro);
  // The variable's value word holds the macro from here on, so this test does not free it.
  in.memory.set_whole(WordPtr(xm + 1), macro({}, 0, {symbol("foo")}));
  WordPtr xs = var("x", {attr("s")});
  in.memory.set_kind(xs, SuffixMacro);
  in.memory.set_whole(WordPtr(xs + 1), macro({}, 0, {}));
  WordPtr x1 = var("x", {sub(unity)});
  // No tuple is attached, so the entry prints only its type, coord.
  in.memory.set_kind(x1, PairTuple);
  WordPtr x2 = var("x", {sub(2 * unity)});
  in.memory.set_kind(x2, TypeUnset);  // untyped entries are left out
  // Made last but listed first among the subscripts, since they are ordered by value. Being
  // negative it keeps its brackets, where 1 is simply joined to the name as x1.
  var("x", {sub(-unity / 2)});        // a fresh numeric

  // Attributes come by their keys (the symbols' numbers), the collective
  // subscript first (its key is 0; the use of x[1] made it numeric), then
  // the subscripts in order.
  std::vector<std::pair<Symbol, std::string>> attributes = {
      {symbol("a"), "x.a=3"}, {symbol("m"), "x.m=macro:->foo"}, {symbol("s"), "x.s@$=macro:->"}};
  // The symbol numbers depend on how the names were entered, so the order is worked out here and
  // not written down as fixed text.
  std::sort(attributes.begin(), attributes.end());
  std::string expected = "x[]=number\n";
  for (auto& [key, line] : attributes) expected += line + "\n";
  // 7 is not a variable, so it is shown the way a token is, with "> " in front. The lines of a
  // variable's tree have no such prefix.
  expected += "x[-0.5]=number\nx1=coord\n> 7";

  start_line("inspectvar x, 7;");
  EXPECT_EQ(shown([&] { in.display.run_show_variables(); }), expected);
  EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
}

TEST_F(StatementsDisplayTest, MacroEntriesNearTheLineEndGetAShortLimit) {
  // The length of the name matters: 50 characters, 2 for ".m" and 7 for "=macro:" make up the 59
  // columns.
  WordPtr xm = var("averyveryveryveryveryveryveryveryveryverylongnamex", {attr("m")});
  in.memory.set_kind(xm, PlainMacro);
  const uint16_t foo = symbol("foo");
  in.memory.set_whole(WordPtr(xm + 1), macro({}, 0, {foo, foo, foo, foo}));
  std::string out = shown([&] { in.display.show_variable_tree(xm); });
  // The name and "=macro:" take 59 columns: only 5 characters are left.
  EXPECT_EQ(out.substr(out.find("=macro:")), "=macro:->foo [more]");
}

// --- Showing dependencies ----------------------------------------------------------------

TEST_F(StatementsDisplayTest, ShowDependenciesListsNamedDependents) {
  WordPtr a = var("a");
  WordPtr b = var("b");
  equate({{a, unity}, {b, unity}}, 0, {}, unity);  // b = -a + 1
  // This one has no name, so the first listing leaves it out. Being of the scaled kind it is later
  // shown with "=~", where b has a plain "=".
  WordPtr capsule = dependent_capsule(NumericScaledDependent, exact_list({{a, 3 * unity}}, unity));
  start_line("inspectdeps;");
  // a is independent, so it appears only inside the form of b and has no line of its own.
  EXPECT_EQ(shown([&] { in.display.run_show_dependencies(); }), "b=-a+1");
  // With capsule tracing the anonymous ones are shown too, the newest first.
  in.symbols.internal[int_trace_capsules] = unity;
  start_line("inspectdeps;");
  EXPECT_EQ(shown([&] { in.display.run_show_dependencies(); }),
            "%capsule" + std::to_string(capsule) + "=~3a+1\nb=-a+1");
  // No variable owns the capsule, so it has to be released here.
  release_capsule(capsule);
}

// --- Statistics ----------------------------------------------------------------------------

TEST_F(StatementsDisplayTest, ShowStatsReportsMemoryAndStrings) {
  auto stats = [&] {
    start_line("inspectstats;");
    return shown([&] { in.display.run_show_stats(); });
  };
  const WordMemory& m = in.memory;
  const StringPool& pool = in.pool;
  // The text is built from the counters each time it is called. It can match only if showing the
  // statistics leaves those counters as they were.
  auto expected = [&] {
    // The untouched memory is the gap strictly between the two regions: with low_end 10 and
    // high_start 20 it would be 9 words. For strings the peaks are subtracted and not the present
    // use, because space once used and given back is no longer untouched.
    return "Memory usage " + std::to_string(m.low_used) + "&" + std::to_string(m.high_used) + " (" +
           std::to_string(m.high_start - m.low_end - 1) + " still untouched)\n" + "String usage " +
           std::to_string(pool.string_count - pool.base_string_count) + "&" +
           std::to_string(pool.pool_used - pool.base_pool_used) + " (" +
           std::to_string(StringPool::max_strings - pool.string_peak) + "&" +
           std::to_string(pool.pool_size - pool.pool_peak) + " still untouched)";
  };
  EXPECT_EQ(stats(), expected());
  // Strings made since start-up count from the base's strings.
  in.pool.base_string_count = in.pool.string_count;
  in.pool.base_pool_used = in.pool.pool_used;
  make_string("abc");
  // Taking a block changes the low memory count, so the second report is checked against figures
  // that differ from the first.
  WordPtr block = in.memory.take_block(10);
  // Taken while the block is still held. One new string of three characters since the moved base
  // must read as 1&3.
  const std::string after = stats();
  EXPECT_NE(after.find("String usage 1&3 ("), std::string::npos) << after;
  EXPECT_EQ(after, expected());
  in.memory.give_block(block, 10);
}

// --- The stop after a show ----------------------------------------------------------------

TEST_F(StatementsDisplayTest, HaltOnShowStopsWithoutCountingOutsideTheAskingMode) {
  in.symbols.internal[int_halt_on_show] = unity;
  start_line("inspectdeps;");
  // The tally is saved because only a stop in the asking mode adds to it. The run history changes
  // in this mode all the same.
  const uint8_t tally = in.errors.statement_error_tally;
  std::string log_text = shown([&] { in.display.run_show_command(InspectDependencies); });
  // No variable is dependent here, so the listing is empty and the stop message is the first text.
  // Searching backwards from position 0 succeeds only if the text begins with it.
  EXPECT_EQ(log_text.rfind("! OK.", 0), 0u) << log_text;
  EXPECT_EQ(log_text.find(help_text(PoolString::HelpOkAfterShow)), std::string::npos);
  EXPECT_EQ(in.errors.statement_error_tally, tally);
  EXPECT_EQ(in.errors.run_history, history_errors);
  EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
  in.input.read_token();
  EXPECT_TRUE(in.input.input_exhausted) << "a semicolon is not read again";

  // Before anything else the token is put back and read again.
  start_line("inspectdeps x y");
  // The stop happens with x as the current token. If x were not put back, the scan would go on at
  // y and x would be lost.
  in.display.run_show_command(InspectDependencies);
  EXPECT_EQ(in.input.tok_sym, symbol("x"));
  in.input.read_token();
  EXPECT_EQ(in.input.tok_sym, symbol("y"));
}

TEST_F(StatementsDisplayTest, HaltOnShowInTheAskingModeHasItsHelpAndCounts) {
  in.symbols.internal[int_halt_on_show] = unity;
  in.errors.interaction_mode = mode_ask;
  // Stands in for the keyboard, as the stop waits for an answer in this mode. True means a line
  // was read; the empty line lets the run go on.
  in.input.console_reader = [](std::string& line, std::size_t) {
    line.clear();  // Return: go on
    return true;
  };
  start_line("inspectdeps;");
  const uint8_t tally = in.errors.statement_error_tally;
  std::string log_text = shown([&] { in.display.run_show_command(InspectDependencies); });
  EXPECT_NE(log_text.find(help_text(PoolString::HelpOkAfterShow)), std::string::npos) << log_text;
  EXPECT_EQ(in.errors.statement_error_tally, tally + 1);
}

TEST_F(StatementsDisplayTest, NoStopWithoutTheInternal) {
  // The halting internal is left as the fixture sets it, and there are no dependents to list, so
  // anything printed would have come from a stop.
  start_line("inspectdeps;");
  EXPECT_EQ(shown([&] { in.display.run_show_command(InspectDependencies); }), "");
  EXPECT_EQ(in.errors.run_history, history_clean);
}

// --- Messages ---------------------------------------------------------------------------------

TEST_F(StatementsDisplayTest, MessageIsPrintedOnItsOwnLine) {
  StrNumber s = make_string("hello\x07");
  in.printer.emit_string(PoolString::TypeVoid);  // something already on the line
  // A control character is shown as two carets and the character 64 places higher: 7 + 64 = 71,
  // which is G.
  EXPECT_EQ(output_of([&] { in.display.say_string(SayMessage, s); }, to_both).terminal, "hello^^G");
  in.pool.release_string_ref(s);
}

TEST_F(StatementsDisplayTest, ErrorMessageHelpIsLongOnceThenShortThenTheProgramsOwn) {
  StrNumber s = make_string("boom");
  // The semicolon after the message is put back and read again; the next
  // token is the one after it.
  auto raise = [&] {
    // The semicolon takes the place of the token that follows the message's expression, since
    // say_string is called here without the statement around it.
    start_line("; x");
    std::string out = shown([&] { in.display.say_string(SayError, s); });
    EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
    in.input.read_token();
    EXPECT_EQ(in.input.tok_sym, lookup("x"));
    return out;
  };
  const std::string long_help = help_text(PoolString::HelpUserError1);
  const std::string short_help = help_text(PoolString::HelpUserErrorShort);

  std::string first = raise();
  EXPECT_EQ(first.rfind("! boom.", 0), 0u) << first;
  EXPECT_NE(first.find(long_help), std::string::npos) << first;
  EXPECT_NE(first.find(help_text(PoolString::HelpUserError4)), std::string::npos);
  // This flag is what makes the next error use the short form. It stays set once the long help has
  // been printed.
  EXPECT_TRUE(in.display.long_help_seen);

  std::string second = raise();
  EXPECT_EQ(second.find(long_help), std::string::npos);
  EXPECT_NE(second.find(short_help), std::string::npos) << second;

  // The program's own help replaces both, for this error only.
  StrNumber help = make_string("look here%then there");
  // A percent sign in the help text starts a new line when it is printed, so this text comes out
  // as two lines.
  in.display.say_string(SayHelp, help);
  EXPECT_EQ(in.errors.user_help, help);
  std::string third = raise();
  EXPECT_NE(third.find("look here\nthen there"), std::string::npos) << third;
  EXPECT_EQ(third.find(short_help), std::string::npos);
  // The flag is cleared by the error that used it, but the help string itself stays in user_help
  // until it is replaced or emptied.
  EXPECT_FALSE(in.errors.use_user_help);

  // The test gives up only its own reference. The string lives on through user_help until the call
  // below drops that one too.
  in.pool.release_string_ref(help);
  in.pool.release_string_ref(s);
  in.display.say_string(SayHelp, PoolString::EmptyString);  // gives back its reference
  EXPECT_EQ(in.errors.user_help, 0);
}

TEST_F(StatementsDisplayTest, LongHelpIsRepeatedWhileTheUserAsksForHelp) {
  // In the asking mode the help is shown only on request, so the long help
  // is not taken as read.
  in.errors.interaction_mode = mode_ask;
  in.input.console_reader = [](std::string& line, std::size_t) {
    line.clear();
    return true;
  };
  StrNumber s = make_string("boom");
  // The second round is the one that counts: in the mode of the test above it would have had only
  // the short help.
  for (int k = 0; k < 2; ++k) {
    start_line("; ;");
    EXPECT_NE(shown([&] {
                in.display.say_string(SayError, s);
              }).find(help_text(PoolString::HelpUserError1)),
              std::string::npos);
    in.input.read_token();  // past the token put back
  }
  EXPECT_FALSE(in.display.long_help_seen);
  in.pool.release_string_ref(s);
}

TEST_F(StatementsDisplayTest, ErrorHelpKeepsItsOwnReference) {
  StrNumber first = make_string("one");
  StrNumber second = make_string("two");
  in.display.say_string(SayHelp, first);
  // One reference belongs to the test and one to user_help. Each string goes from 1 to 2 when it
  // becomes the help and back to 1 when it is replaced or emptied, so neither is freed under the
  // test or leaked.
  EXPECT_EQ(in.pool.string_refs[first], 2);
  in.display.say_string(SayHelp, second);  // the first is given back
  EXPECT_EQ(in.pool.string_refs[first], 1);
  EXPECT_EQ(in.pool.string_refs[second], 2);
  in.display.say_string(SayHelp, PoolString::EmptyString);
  EXPECT_EQ(in.pool.string_refs[second], 1);
  EXPECT_EQ(in.errors.user_help, 0);
  in.pool.release_string_ref(second);
  in.pool.release_string_ref(first);
}

// --- Showing an expression
// ------------------------------------------------------------------------

TEST_F(StatementsDisplayTest, ShowScansEachExpressionAndPrintsItInFull) {
  var("a");
  var("b");
  start_line("inspect 1/4, a + b, \"x\";");
  // The later variable comes first in a linear form, so a + b prints as b+a. It is shown in full,
  // not as the brief form used for terse output.
  EXPECT_EQ(shown([&] { in.display.run_show(); }), ">> 0.25\n>> b+a\n>> \"x\"");
  EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
  // The last expression was a string, so a numeric type here shows that the register was cleared
  // after printing.
  EXPECT_EQ(in.values.current_type, NumericKnown);
}

TEST_F(StatementsDisplayTest, MessageStatementNeedsAString) {
  start_line("say \"hello\";");
  EXPECT_EQ(shown([&] { in.display.run_message(SayMessage); }), "hello");
  // The value is shown before the complaint, then the rest of the statement is left to be read:
  // the semicolon becomes current again and x follows.
  start_line("say 3; x");
  std::string out = shown([&] { in.display.run_message(SayMessage); });
  EXPECT_EQ(out.rfind(">> 3\n! Not a string.", 0), 0u) << out;
  EXPECT_NE(out.find(help_text(PoolString::HelpSayNeedsString)), std::string::npos) << out;
  EXPECT_EQ(in.input.tok_cmd, SemicolonSign);
  in.input.read_token();
  EXPECT_EQ(in.input.tok_sym, lookup("x"));
  EXPECT_EQ(in.values.current_type, NumericKnown);
}

TEST_F(StatementsDisplayTest, ShowingTheRegisterPrintsInFullAndClearsIt) {
  WordPtr a = independent("a");
  WordPtr b = independent("b");
  set_current({{a, unity}, {b, -unity}}, unity / 2);
  EXPECT_EQ(shown([&] { in.display.show_current_expression(); }), ">> -b+a+0.5");
  // A cleared register is a known number of zero, so the dependency list has been given back and a
  // later statement cannot release it again.
  EXPECT_EQ(in.values.current_type, NumericKnown);
  EXPECT_EQ(in.values.current_value, 0);
}

}  // namespace
}  // namespace sv::test

// The tokenizer: numbers, periods, runs of classes, strings, invalid
// characters, lines of files, token lists and parameters, expansion, outer
// symbols in every scanner state, and the printing of token lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/input/input_stack.h"
#include "pool_strings.h"
#include "tests/input/tokenizer_fixture.h"

namespace sv::test {
namespace {

using Tokens = std::vector<std::string>;

class TokenizerTest : public TokenizerFixture {
 protected:
  // A list of one-word nodes for the given payloads, first first.
  WordPtr symbol_list(std::initializer_list<uint16_t> payloads) {
    WordMemory& mem = in.memory;
    WordPtr head = no_word, last = no_word;
    for (uint16_t s : payloads) {
      WordPtr p = mem.take_word();
      mem.set_payload(p, s);
      if (last == no_word)
        head = p;
      else
        mem.set_chain(last, p);
      last = p;
    }
    return head;
  }
  // The tokens of `line` as a token list.
  WordPtr list_of(std::string_view line) {
    set_line(line);
    in.input.input_exhausted = false;
    WordPtr head = no_word, last = no_word;
    for (;;) {
      in.input.read_token();
      if (in.input.input_exhausted) return head;
      WordPtr p = in.input.token_from_current();
      if (last == no_word)
        head = p;
      else
        in.memory.set_chain(last, p);
      last = p;
    }
  }
  Symbol symbol(const std::string& name) {
    set_line(name);
    return in.symbols.lookup_symbol(in.input.current.level_start,
                                    static_cast<int32_t>(name.size()));
  }
  std::string shown(WordPtr list, int32_t limit = 1000) {
    return printed([&] { in.input.show_tokens(list, no_word, limit, 0); });
  }
};

TEST_F(TokenizerTest, Numbers) {
  struct Case {
    const char* text;
    Scaled value;
    bool too_large;
  };
  const Case cases[] = {
      {"4095.99999", 268435455, false},  // 4095 + 65535/65536
      {"4095.999999", 268435455, true},  // the fraction rounds up to 4096
      {"4096", 268435455, true},
      {"123456789", 268435455, true},  // accumulation stops at 12345
      {"0", 0, false},
      {".5", 32768, false},
      {"3.14159", 205887, false},
      {"0.00001", 1, false},
      {"0.000007", 0, false},
      {"2.00000000000000000009", 2 * unity, false},  // digits past 17 are ignored
      {"7.", 7 * unity, false},                      // the lone period is skipped
  };
  for (const Case& c : cases) {
    const std::size_t errors_before = count(terminal(), text(PoolString::NumberTooLarge));
    EXPECT_EQ(tokens_of(c.text), Tokens{"#" + std::to_string(c.value)}) << c.text;
    const std::size_t errors = count(terminal(), text(PoolString::NumberTooLarge)) - errors_before;
    EXPECT_EQ(errors, c.too_large ? 1u : 0u) << c.text;
  }
  // The error lets scanning go on after the number.
  EXPECT_EQ(tokens_of("99999 x"), (Tokens{"#268435455", "x"}));
  EXPECT_NE(log().find(text(PoolString::HelpNumberTooLarge2)), std::string::npos);
}

TEST_F(TokenizerTest, PeriodsAndRunsOfClasses) {
  struct Case {
    const char* text;
    Tokens tokens;
  };
  const Case cases[] = {
      {"a.b", {"a", "b"}},  // a period before a letter is skipped
      {"a..b", {"a", "..", "b"}},
      {". 5", {"#327680"}},
      {"abc_Def9", {"abc_Def", "#589824"}},
      {"((", {"(", "("}},  // parentheses stand alone
      {"x<=y", {"x", "<=", "y"}},
      {"+-*/\\", {"+-", "*/\\"}},
      {"[[]]{}", {"[[", "]]", "{}"}},
      {",;)", {",", ";", ")"}},
      {"`'!?#&@$^~", {"`'", "!?", "#&@$", "^~"}},
      {"\t\f a % b c", {"a"}},  // blanks skipped, a comment ends the line
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.text;
}

TEST_F(TokenizerTest, Strings) {
  EXPECT_EQ(tokens_of("\"ab c\" \"\" \"q\""), (Tokens{"\"ab c\"", "\"\"", "\"q\""}));

  set_line("\"new one\" \"\" \"z\"");
  in.input.read_token();
  EXPECT_EQ(in.input.tok_cmd, StringConst);
  EXPECT_GE(in.input.tok_mod, in.pool.base_string_count);
  EXPECT_EQ(in.pool.string_refs[in.input.tok_mod], 1);
  in.input.read_token();
  EXPECT_EQ(in.input.tok_mod, PoolString::EmptyString);
  in.input.read_token();
  EXPECT_EQ(in.input.tok_mod, 'z');  // a one-character string is the character's
}

TEST_F(TokenizerTest, UnterminatedStringDropsTheRestOfTheLine) {
  begin_file("open.sv", "x \"never closed ; y\nz");
  EXPECT_EQ(remaining_tokens(), (Tokens{"x", "z"}));
  EXPECT_EQ(count(terminal(), text(PoolString::UnterminatedString)), 1u) << terminal();
  EXPECT_NE(log().find(text(PoolString::HelpUnterminatedString3)), std::string::npos);
}

TEST_F(TokenizerTest, InvalidCharactersAreReportedAndSkipped) {
  EXPECT_EQ(tokens_of("a\x01"
                      "b\x80"
                      "c\x7f"),
            (Tokens{"a", "b", "c"}));
  EXPECT_EQ(count(terminal(), text(PoolString::InvalidCharacter)), 3u) << terminal();
  EXPECT_TRUE(in.errors.may_delete_tokens);
}

TEST_F(TokenizerTest, DeletionIsNotOfferedForAnInvalidCharacter) {
  in.errors.interaction_mode = mode_ask;
  typed = {"?", ""};  // the menu, then go on
  EXPECT_EQ(tokens_of("\x02z"), Tokens{"z"});
  EXPECT_NE(terminal().find(text(PoolString::MenuHelpInsert)), std::string::npos) << terminal();
  EXPECT_EQ(terminal().find(text(PoolString::MenuDelete)), std::string::npos) << terminal();
}

TEST_F(TokenizerTest, FileLinesIncludingALastLineWithoutLineFeed) {
  begin_file("lines.sv", "one two\n\n  % only a comment\nthree\r\nfour");
  EXPECT_EQ(remaining_tokens(), (Tokens{"one", "two", "three", "four"}));
  EXPECT_NE(terminal().find("(lines.sv)"), std::string::npos) << terminal();
  EXPECT_EQ(in.input.open_files, 0);
  // Read again, the used-up input stays used up (the file's old line left
  // in the buffer is not read as the terminal's).
  EXPECT_EQ(remaining_tokens(), Tokens{});
}

TEST_F(TokenizerTest, DialogueDeletesTokensAcrossLines) {
  begin_file("del.sv", "first \"gone\" b\nc d\n");
  in.input.read_token();
  const StrNumber strings = in.pool.string_count;
  in.errors.interaction_mode = mode_ask;
  typed = {"3", ""};
  in.errors.error_head(PoolString::EmptyString);
  in.errors.report_error();
  EXPECT_EQ(describe(), "first");  // the current token is kept
  EXPECT_EQ(remaining_tokens(), Tokens{"d"});
  EXPECT_EQ(in.pool.string_count, strings);  // the deleted string was dropped again
  EXPECT_NE(terminal().find("l.2 c\n"), std::string::npos) << terminal();
}

TEST_F(TokenizerTest, InterruptIsHandledAtTheNextLine) {
  begin_file("pause.sv", "a\nb\n");
  in.input.read_token();
  in.errors.interrupt_pending = 1;
  typed = {""};  // go on
  in.input.read_token();
  EXPECT_EQ(describe(), "b");
  EXPECT_NE(terminal().find("! " + text(PoolString::Interrupted)), std::string::npos);
  EXPECT_EQ(in.errors.interrupt_pending, 0);
  EXPECT_EQ(in.errors.interaction_mode, mode_ask);
}

// --- Token lists --------------------------------------------------------------

TEST_F(TokenizerTest, TokensPutBackAreReadAgain) {
  set_line("sym 2.5 \"str\"");
  const uint16_t low_used = in.memory.low_used, high_used = in.memory.high_used;
  for (const char* expected : {"sym", "#163840", "\"str\""}) {
    in.input.read_token();
    in.input.push_back_token();
    EXPECT_EQ(in.input.current.level_kind, BackedUpToken);
    EXPECT_EQ(in.input.input_depth, 1) << "the finished level is popped first";
    in.input.read_token();
    EXPECT_EQ(describe(), expected);
  }
  // The node kept the string's reference; the token read again has its own.
  const StrNumber str = in.input.tok_mod;
  EXPECT_EQ(in.pool.string_refs[str], 2);
  EXPECT_EQ(in.input.tok_cmd, StringConst);
  // Popping the used-up level gives its node and the node's reference back.
  in.input.read_token();
  EXPECT_TRUE(in.input.input_exhausted);
  EXPECT_EQ(in.pool.string_refs[str], 1);
  EXPECT_EQ(in.memory.low_used, low_used);
  EXPECT_EQ(in.memory.high_used, high_used);
}

TEST_F(TokenizerTest, ParameterReferencesReadTheArguments) {
  InputStack& input = in.input;
  WordPtr body = symbol_list({expr_param_base, static_cast<uint16_t>(suffix_param_base + 1),
                              static_cast<uint16_t>(text_param_base + 2), symbol("end_")});
  const WordPtr capsule = in.values.new_capsule(NumericKnown);
  in.memory.set_chain(capsule, capsule_argument_mark);
  const WordPtr suffix = list_of("a b"), text_list = list_of("c");
  input.push_token_list(body, LoopText);
  for (WordPtr arg : {capsule, suffix, text_list}) input.macro_args[input.macro_arg_count++] = arg;

  input.read_token();
  EXPECT_EQ(input.tok_cmd, CapsuleCmd);
  EXPECT_EQ(input.tok_mod, capsule);
  EXPECT_EQ(input.tok_sym, 0);
  // Put back, a capsule is read again as a copy of itself.
  in.values.nodes.set_value(capsule, 3 * unity);
  input.push_back_token();
  input.read_token();
  ASSERT_EQ(input.tok_cmd, CapsuleCmd);
  EXPECT_NE(input.tok_mod, capsule);
  EXPECT_EQ(in.memory.kind(static_cast<WordPtr>(input.tok_mod)), NumericKnown);
  EXPECT_EQ(in.values.nodes.value(static_cast<WordPtr>(input.tok_mod)), 3 * unity);
  Tokens rest;
  for (int i = 0; i < 4; ++i) {
    input.read_token();
    rest.push_back(describe());
  }
  EXPECT_EQ(rest, (Tokens{"a", "b", "c", "end_"}));
  // The lists end: the arguments are given back with the level.
  const uint16_t low_used = in.memory.low_used, high_used = in.memory.high_used;
  input.read_token();
  EXPECT_EQ(input.macro_arg_count, 0);
  EXPECT_EQ(input.input_depth, 0);
  EXPECT_EQ(in.memory.low_used, low_used - 2);    // the capsule
  EXPECT_EQ(in.memory.high_used, high_used - 3);  // "a", "b" and "c"
}

TEST_F(TokenizerTest, ExpansionKeepsTheCurrentExpression) {
  // The do-nothing command is expanded away; the expression being scanned
  // when expansion starts is the same afterwards.
  in.expander.init_expander();
  in.values.current_type = NumericKnown;
  in.values.current_value = 5 * unity;
  set_line("\\ \\ x \\");
  in.input.read_expanded_token();
  EXPECT_EQ(describe(), "x");
  EXPECT_EQ(in.values.current_type, NumericKnown);
  EXPECT_EQ(in.values.current_value, 5 * unity);
  in.input.read_expanded_token();
  EXPECT_TRUE(in.input.input_exhausted);
}

// --- Outer symbols ------------------------------------------------------------

TEST_F(TokenizerTest, OuterSymbolInEveryScannerState) {
  const Symbol guard = symbol("guard");
  const Symbol subject = symbol("subject");
  const WordPtr variable = in.values.make_root(subject);
  in.symbols.set_equivalent(guard, TagSymbol + outer_mark, 0);
  struct Case {
    ScannerState state;
    int32_t subject;
    Symbol inserted;
    StrNumber message;
    StrNumber last_help;  // the help line that names what to check
  };
  const Case cases[] = {
      {scan_skipping, 17, locked_end_when, PoolString::IncompleteWhen,
       PoolString::HelpIncompleteWhen3},
      {scan_flushing, 0, locked_semicolon, PoolString::ScanningStatement,
       PoolString::HelpRunawayFlushing},
      {scan_absorbing, 0, locked_end_block, PoolString::ScanningTextArgument,
       PoolString::HelpRunawayArgument},
      {scan_absorbing, subject, locked_right_delimiter, PoolString::ScanningTextArgument,
       PoolString::HelpRunawayArgument},
      {scan_variable_macro, variable, locked_end_macro, PoolString::ScanningDefinition,
       PoolString::HelpRunaway4},
      {scan_operator_macro, subject, locked_end_macro, PoolString::ScanningDefinition,
       PoolString::HelpRunaway4},
      {scan_loop_text, subject, locked_end_loop, PoolString::ScanningLoopText,
       PoolString::HelpRunawayLoop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const std::size_t shown_before = terminal().size(), logged_before = log().size();
    in.input.scanner_state = c.state;
    in.input.scanner_subject = c.subject;
    set_line("guard");
    in.input.read_token();  // the inserted token comes first
    EXPECT_EQ(in.input.tok_sym, c.inserted);
    EXPECT_EQ(in.input.current.level_kind, InsertedTokens);
    in.input.scanner_state = scan_plain;
    in.input.read_token();  // then the outer symbol itself, now allowed
    EXPECT_EQ(in.input.tok_sym, guard);
    EXPECT_EQ(in.input.tok_cmd, TagSymbol);
    const std::string out = terminal().substr(shown_before), lg = log().substr(logged_before);
    EXPECT_NE(out.find(text(c.message)), std::string::npos) << out;
    EXPECT_NE(lg.find(text(c.last_help) + "\n\n"), std::string::npos) << lg;
    if (c.state == scan_skipping) {
      EXPECT_NE(out.find(text(PoolString::IncompleteWhen) + "17."), std::string::npos) << out;
    } else {
      EXPECT_NE(
          out.find("! " + text(PoolString::ForbiddenSymbolMet) + text(PoolString::WhileScanning)),
          std::string::npos)
          << out;
    }
    if (c.state >= scan_absorbing) {
      EXPECT_NE(out.find(text(PoolString::RunawayIntro)), std::string::npos) << out;
    }
    if (c.state >= scan_variable_macro) {
      EXPECT_NE(out.find("subject"), std::string::npos) << out;
    }
    if (c.inserted == locked_right_delimiter) {
      EXPECT_EQ(in.symbols.sym_meaning(locked_right_delimiter), subject);
    }
    EXPECT_TRUE(in.errors.may_delete_tokens);
    EXPECT_EQ(remaining_tokens(), Tokens{});  // the used-up lists go
    EXPECT_EQ(in.input.input_depth, 0);
  }
  // Reading plainly, an outer symbol is simply itself.
  EXPECT_EQ(tokens_of("guard"), Tokens{"guard"});
}

TEST_F(TokenizerTest, FileEndingWhileSkippingInsertsTheEndOfTheConditional) {
  begin_file("skip.sv", "abc\n");
  in.input.read_token();
  in.input.scanner_state = scan_skipping;
  in.input.scanner_subject = 1;
  in.input.read_token();
  EXPECT_EQ(in.input.tok_sym, locked_end_when);
  EXPECT_NE(log().find(text(PoolString::HelpIncompleteWhenFileEnd)), std::string::npos) << log();
  EXPECT_EQ(in.input.open_files, 0);
}

TEST_F(TokenizerTest, RunawayShowsTheCollectedText) {
  in.memory.set_chain(second_scratch_head, list_of("collected text; 12"));
  in.input.scanner_state = scan_loop_text;
  const std::string out = printed([&] { in.input.report_runaway(); });
  EXPECT_EQ(out,
            text(PoolString::RunawayIntro) + text(PoolString::RunawayLoop) + "collected.text;12");
  in.input.scanner_state = scan_flushing;  // nothing is collected then
  EXPECT_EQ(printed([&] { in.input.report_runaway(); }), "");
}

// --- Printing token lists -----------------------------------------------------

TEST_F(TokenizerTest, PrintedListsReadBackAsTheSameTokens) {
  struct Case {
    const char* line;
    const char* printed;
  };
  const Case cases[] = {
      {"a b", "a.b"},       {"a1 2", "a1 2"},        {"( ( x ) )", "((x))"},
      {"< =", "< ="},       {"x:=y", "x:=y"},        {"\"s\" \"t\"", "\"s\"\"t\""},
      {"[ 1.5 ]", "[1.5]"}, {"a..b", "a..b"},        {"+ -", "+ -"},
      {"p, q; r", "p,q;r"}, {"a.. .. b", "a.. ..b"},
  };
  for (const Case& c : cases) {
    const Tokens tokens = tokens_of(c.line);
    const std::string text = shown(list_of(c.line));
    EXPECT_EQ(text, c.printed) << c.line;
    EXPECT_EQ(tokens_of(text), tokens) << c.line;
  }
}

TEST_F(TokenizerTest, PrintingSpecialNodes) {
  WordMemory& mem = in.memory;
  auto number_node = [&](Scaled v) {
    WordPtr p = mem.take_block(2);
    mem.set_role(p, token_node_role);
    mem.set_kind(p, known_number_kind);
    mem.set_whole(static_cast<WordPtr>(p + 1), v);
    return p;
  };
  const Symbol bracket = symbol("[");
  // A negative number in brackets, after "[" with a blank; the collective
  // subscript; parameters in their marked form.
  WordPtr list =
      symbol_list({bracket, 0, expr_param_base, static_cast<uint16_t>(suffix_param_base + 1),
                   static_cast<uint16_t>(text_param_base + 2), bracket});
  WordPtr last = list;
  while (mem.chain(last) != no_word) last = mem.chain(last);
  mem.set_chain(last, number_node(-unity));
  EXPECT_EQ(shown(list), "[ []" + text(PoolString::ParamValueMark) + "0)" +
                             text(PoolString::ParamTailMark) + "1)" +
                             text(PoolString::ParamTokensMark) + "2)[ [-1]");

  // A two-word node that is neither a constant nor a capsule, and a link
  // that leaves the memory.
  WordPtr odd = mem.take_block(2);
  mem.set_chain(odd, 65535);
  EXPECT_EQ(shown(odd), text(PoolString::TokenBadNode) + text(PoolString::TokenListDamaged));

  // The limit cuts the list off.
  EXPECT_EQ(shown(list_of("aaa bbb ccc ddd"), 6), "aaa.bbb" + text(PoolString::TokenListCutOff));
}

TEST_F(TokenizerTest, ContextShowsTokenListLevels) {
  const WordPtr inserted_list = list_of("ins");
  set_line("first second");
  in.input.read_token();
  in.input.push_back_token();
  in.input.insert_list(inserted_list);
  in.input.read_token();  // "ins" is read, the put-back "first" is still to come
  in.printer.target = to_terminal;
  const std::size_t before = terminal().size();
  in.errors.display_input_context();
  in.printer.end_line();
  const std::string out = terminal().substr(before);
  const std::string inserted = text(PoolString::ContextInsertedListLabel);
  const std::string put_back = text(PoolString::ContextPutBackLabel);
  const std::string bottom = text(PoolString::ContextTerminalLabel) + " ";
  EXPECT_EQ(out, inserted + "ins\n" + std::string(inserted.size() + 3, ' ') + "\n" + put_back +
                     "\n" + std::string(put_back.size(), ' ') + "first\n" + bottom + "first\n" +
                     std::string(bottom.size() + 5, ' ') + " second\n");
}

TEST_F(TokenizerTest, ContextShowsAMacroBodyUnderItsName) {
  // A macro with one delimited parameter: the reference count, the
  // parameter's token, the kind, then the body "x (VALUE0) y".
  const Symbol x = symbol("x"), y = symbol("y"), mac = symbol("mac");
  const WordPtr macro = symbol_list({0, expr_param_base, 0, x, expr_param_base, y});
  WordMemory& mem = in.memory;
  in.input.push_token_list(macro, MacroBody);
  in.input.current.level_name = mac;
  in.input.current.level_pos = mem.chain(mem.chain(mem.chain(macro)));
  in.input.read_token();
  EXPECT_EQ(describe(), "x");
  in.printer.target = to_terminal;
  const std::size_t before = terminal().size();
  in.errors.display_input_context();
  const std::string out = terminal().substr(before);
  EXPECT_NE(out.find("\nmac" + text(PoolString::MacroBodyArrow) + "x\n" + std::string(6, ' ') +
                     text(PoolString::ParamValueMark) + "0)y\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace sv::test

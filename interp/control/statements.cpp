// The statement loop and the dispatch of the statement commands.
#include "interp/control/statements.h"

#include <algorithm>
#include <cstdint>

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

void Statements::run_statement() {
  if (budget.statements != 0 && ++statements_begun_ > budget.statements) throw AbortRun{};
  InputStack& input = in_.input;
  in_.values.current_type = VoidResult;
  input.read_expanded_token();
  const CommandCode c = input.tok_cmd;
  if (c >= SemicolonSign) {
    // An empty statement.
  } else if (c > SignOp) {
    report_misplaced_start();
  } else if (c >= OpenDelimiter) {
    run_expression_statement();
  } else {
    run_command();
  }
  finish_statement();
}

void Statements::main_loop() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  for (;;) {
    run_statement();
    if (input.tok_cmd == FinishCmd) break;
    if (input.tok_cmd == GroupClose) {
      errors.error_head(P::ExtraEndBlock);
      errors.set_help({P::HelpExtraEndBlock, P::HelpIgnoredToken});
      errors.error_and_discard(0);
    }
  }
  in_.end_command_dumps = input.tok_mod == FinishAndStore;
}

void Statements::flush_until(CommandCode c) {
  InputStack& input = in_.input;
  input.scanner_state = scan_flushing;
  do {
    input.read_token();
    if (input.tok_cmd == StringConst) in_.pool.release_string_ref(input.tok_mod);
  } while (input.tok_cmd < c);
  input.scanner_state = scan_plain;
}

// An expression, then what follows it decides: an equation, an assignment,
// a title, or nothing at all when the expression left no value. Before the
// end of a group the value stays in the register: it is the group's value.
void Statements::run_expression_statement() {
  Values& values = in_.values;
  InputStack& input = in_.input;
  // An expression that begins with a name never met before and is left an
  // unknown number is most likely a misspelt macro or primitive (`sweeep(`);
  // the help says so.
  const bool unheard_word =
      input.tok_cmd == TagSymbol && in_.symbols.sym_meaning(input.tok_sym) == no_word;
  in_.expressions.target_flag = AssignSign;
  in_.expressions.parse_expression();
  if (input.tok_cmd == GroupClose || input.tok_cmd == FinishCmd) return;
  if (input.tok_cmd == EqualsSign) {
    in_.declarations.run_equation();
  } else if (input.tok_cmd == AssignSign) {
    in_.declarations.run_assignment();
  } else if (values.current_type == StringKnown) {
    show_title();
  } else if (values.current_type != VoidResult) {
    Errors& errors = in_.errors;
    errors.show_bad_expression(no_word, P::IsolatedExpression);
    const ValueType t = values.current_type;
    if (unheard_word && t != NumericKnown && (t == NumericFresh || is_numeric(t)))
      errors.set_help({P::HelpUnheardWord1, P::HelpUnheardWord2, P::HelpIsolatedExpression1,
                       P::HelpIsolatedExpression2, P::HelpIsolatedExpression3});
    else
      errors.set_help(
          {P::HelpIsolatedExpression1, P::HelpIsolatedExpression2, P::HelpIsolatedExpression3});
    errors.error_then_advance();
  }
  values.replace_current(0);
  values.current_type = VoidResult;
}

// A statement that is just a string is a title: shown when titles are
// traced, and written into the glyph file for proof sheets.
void Statements::show_title() {
  const StrNumber s = in_.values.current_value;
  if (in_.symbols.internal[int_trace_titles] > 0) {
    in_.printer.start_line_with(P::EmptyString);
    in_.printer.emit_string_safe(s);
    in_.printer.flush_terminal();
  }
  if (in_.symbols.internal[int_proof_marks] > 0) in_.gf.write_title(s);
}

void Statements::run_command() {
  InputStack& input = in_.input;
  if (in_.symbols.internal[int_trace_commands] > 0)
    in_.errors.show_command_trace(input.tok_cmd, input.tok_mod);
  const uint16_t m = static_cast<uint16_t>(input.tok_mod);
  Declarations& declarations = in_.declarations;
  switch (input.tok_cmd) {
    case LocalSymbolsCmd:
      make_symbols_local();
      break;
    case LocalInternalCmd:
      declarations.run_local_internal();
      break;
    case AliasCmd:
      declarations.run_alias();
      break;
    case DeclareInternalCmd:
      declarations.run_declare_internal();
      break;
    case DefineMacroCmd:
      run_macro_definition();
      break;
    case OuterMarkCmd:
      declarations.run_outer_mark(m);
      break;
    case InspectCmd:
      in_.display.run_show_command(m);
      break;
    case InteractionModeCmd:
      set_interaction_mode();
      break;
    case SeedCmd:
      declarations.run_seed();
      break;
    case SayCmd:
      in_.display.run_message(m);
      break;
    case StartSymbolCmd:
      set_start_symbol();
      break;
    case DelimiterPairCmd:
      declarations.run_delimiter_pair();
      break;
    case AugmentCmd:
      in_.pictures.add_to_command();
      break;
    case SiftCmd:
      in_.pictures.cull_command();
      break;
    case TypeDeclarator:
      declarations.run_declaration(m);
      break;
    case DeliverGlyphCmd:
      run_deliver();
      break;
    case AnnotateCmd:
      run_annotate(m);
      break;
    case MetricFileCmd:
      in_.metrics.metric_command(m);
      break;
    case OpenPaneCmd:
      run_open_pane();
      break;
    case DisplayCmd:
      run_view();
      break;
    default:
      report_not_available();
      break;
  }
  // A command leaves no value behind, whatever it scanned: a group whose
  // last statement is a command has none.
  in_.values.current_type = VoidResult;
}

// Only the expression-beginning commands and the statement commands can
// start a statement. The token is read again, so that the dialogue shows
// it and the user can delete it; the end of the statement then flushes it.
void Statements::report_misplaced_start() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  errors.error_head(P::CannotBeginStatement);
  in_.symbols.emit_command(input.tok_cmd, input.tok_mod);
  in_.printer.emit_char('\'');
  errors.set_help({P::HelpCannotBeginStatement1, P::HelpCannotBeginStatement2,
                   P::HelpStatementRepair1, P::HelpStatementRepair2, P::HelpStatementRepair3});
  errors.error_and_reread();
  input.read_expanded_token();
}

// The statements whose subsystems are not part of the interpreter yet say
// so and are skipped up to their end, so that the rest of the program runs.
void Statements::report_not_available() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  errors.error_head(P::NotImplemented);
  in_.symbols.emit_command(input.tok_cmd, input.tok_mod);
  errors.set_help({P::HelpStatementIgnored});
  errors.report_error();
  flush_until(SemicolonSign);
}

void Statements::make_symbols_local() {
  InputStack& input = in_.input;
  do {
    in_.expander.read_symbol_token();
    in_.symbols.save_symbol(input.tok_sym);
    input.read_expanded_token();
  } while (input.tok_cmd == CommaSign);
}

void Statements::run_macro_definition() {
  const int32_t m = in_.input.tok_mod;
  if (m == DefinePlain || m == DefineVariable)
    in_.expander.define_macro();
  else if (m != MacroDefEnd)
    in_.expander.define_operator_macro();
  // An end of definition here is left over: the end of the statement
  // reports it.
}

void Statements::set_interaction_mode() {
  Printer& printer = in_.printer;
  printer.end_line();
  in_.errors.interaction_mode = static_cast<InteractionMode>(in_.input.tok_mod);
  int target = in_.errors.interaction_mode == mode_silent ? to_nothing : to_terminal;
  if (in_.files.log_open) target += to_log;
  printer.target = static_cast<OutputTarget>(target);
  in_.input.read_expanded_token();
}

void Statements::set_start_symbol() {
  in_.expander.read_symbol_token();
  in_.start_symbol = in_.input.tok_sym;
  in_.input.read_expanded_token();
}

void Statements::finish_statement() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  if (input.tok_cmd < SemicolonSign) {
    errors.error_head(P::ExtraTokensFlushed);
    errors.set_help({P::HelpExtraTokens1, P::HelpExtraTokens2, P::HelpExtraTokens3,
                     P::HelpStatementRepair1, P::HelpStatementRepair2, P::HelpStatementRepair3});
    errors.error_and_reread();
    flush_until(SemicolonSign);
  }
  errors.statement_error_tally = 0;
}

// --- The glyph file's statements ------------------------------------------------

// deliver v: the picture variable v, or a known picture, goes into the glyph
// file as the glyph whose code is glyphcode modulo 256, its metrics taken
// now; with proofmarks negative only the metrics are kept.
void Statements::run_deliver() {
  Values& values = in_.values;
  in_.input.read_expanded_token();
  in_.expressions.target_flag = SemicolonSign;
  in_.expressions.parse_expression();
  WordPtr picture = no_word;
  if (values.current_type == TokenListValue) {
    picture = in_.declarations.find_picture_variable(values.take_current_node());
  } else if (values.current_type == PictureKnown) {
    picture = values.current_node();
  } else {
    in_.display.reject_unsuitable_variable();
    return;
  }
  if (picture != no_word) {
    int32_t ch = round_to_int(in_.symbols.internal[int_glyph_code]) % 256;
    if (ch < 0) ch += 256;
    in_.metrics.store_char_metrics(ch);
    if (in_.symbols.internal[int_proof_marks] >= 0) in_.gf.ship_char(ch, picture);
    in_.ufo.ship_glyph(ch, picture);
  }
  values.replace_current(0);
}

// annotate s; annotatenum x: kind is the type the value must have.
void Statements::run_annotate(uint16_t kind) {
  Values& values = in_.values;
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  if (in_.symbols.internal[int_proof_marks] >= 0) {
    if (values.current_type != kind) {
      Errors& errors = in_.errors;
      errors.show_bad_expression(no_word, P::UnsuitableAnnotation);
      errors.set_help({P::HelpUnsuitableAnnotation});
      errors.error_then_advance();
    } else if (kind == AnnotateString) {
      in_.gf.write_annotation(values.current_value);
    } else {
      in_.gf.write_number_annotation(values.current_value);
    }
  }
  values.replace_current(0);
}

// --- The online display's statements --------------------------------------------

// openpane k fromcorner (r0,c0) tocorner (r1,c1) placing (x,y). After a bad
// pane number the pairs are still read, so that one error covers the
// statement.
void Statements::run_open_pane() {
  Values& vals = in_.values;
  Declarations& decl = in_.declarations;
  Operators& ops = in_.operators;
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  const bool known = vals.current_type == NumericKnown;
  const int32_t k = known ? round_to_int(vals.current_value) : -1;
  vals.replace_current(0);
  Scaled corners[4] = {0, 0, 0, 0};
  bool pairs = decl.read_optional_pair(FromCornerWord);
  if (pairs) {
    corners[0] = ops.pair_x;
    corners[1] = ops.pair_y;
    pairs = decl.read_optional_pair(ToCornerWord);
  }
  if (pairs) {
    corners[2] = ops.pair_x;
    corners[3] = ops.pair_y;
    pairs = decl.read_optional_pair(PlacingWord);
  }
  if (pairs && k >= 0 && k < pane_count) {
    in_.online.open_window(k, corners[0], corners[1], corners[2], corners[3], ops.pair_x,
                           ops.pair_y);
    return;
  }
  Errors& err = in_.errors;
  err.error_head(P::ImproperOpenPane);
  err.set_help({P::HelpImproperOpenPane1, P::HelpImproperOpenPane2});
  err.error_then_advance();
}

// view v inpane k: the picture variable v drawn into open pane k.
void Statements::run_view() {
  Values& vals = in_.values;
  Errors& err = in_.errors;
  in_.input.read_expanded_token();
  in_.expressions.target_flag = InPaneWord;
  in_.expressions.parse_primary();
  if (vals.current_type != TokenListValue) {
    in_.display.reject_unsuitable_variable();
    return;
  }
  const WordPtr t = vals.take_current_node();
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  if (vals.current_type == NumericKnown) {
    const int32_t k = round_to_int(vals.current_value);
    if (k >= 0 && k < pane_count && in_.online.panes[k].in_use) {
      vals.replace_current(0);
      const WordPtr h = in_.declarations.find_picture_variable(t);
      if (h != no_word) {
        in_.edges.current_picture = h;
        in_.online.show_picture(k);
      }
      return;
    }
    // The number is shown as it was rounded.
    vals.current_value = Scaled(
        std::clamp<int64_t>(int64_t(k) * unity, -int64_t(max_magnitude), int64_t(max_magnitude)));
  }
  err.show_bad_expression(no_word, P::BadPaneNumber);
  err.set_help({P::HelpBadPaneNumber});
  err.error_advance_discard(0);
  vals.free_token_list(t);
}

}  // namespace sv

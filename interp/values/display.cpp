// The display of values, macro texts, and the show and message statements.
#include "interp/values/display.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "interp/geometry/edges.h"
#include "interp/interpreter.h"
#include "interp/values/operators.h"
#include "interp/values/value_names.h"
#include "pool_strings.h"

namespace sv {
namespace {

namespace P = PoolString;

// The kind of a macro whose undelimited parameter is text: its arguments
// print as text, whatever their reference base.
constexpr uint16_t text_macro_kind = 7;
// The largest macro kind; the nodes before the kind node hold parameter
// references, which are larger.
constexpr uint16_t last_macro_kind = text_macro_kind;
// The limits of the macro and argument displays, in characters.
constexpr int32_t show_token_macro_limit = 100000;
constexpr int32_t argument_limit = 1000;

// More knots than the memory can hold means the list never comes back.
constexpr int32_t max_knots = top_word / knot_node_size + 1;

}  // namespace

// Start-up clears the flag; say_string is the one place in this component that sets it, once the
// long help has been given below the asking mode.
void Display::init_display() { long_help_seen = false; }

// --- Values --------------------------------------------------------------------

void Display::emit_value(WordPtr p, int verbosity) {
  Values& values = in_.values;
  Printer& pr = in_.printer;
  // A null p stands for the current expression. It is stashed into a node so that the switch can
  // read it like any other value, and it must go back at the end, so a case has to leave by break
  // and not by return.
  const bool restore = p == no_word;
  if (restore) p = values.stash_current();
  ValueNodes n{in_.memory};
  const ValueType t = n.type(p);
  switch (t) {
    case VoidResult:
      pr.emit_string(P::TypeVoid);
      break;
    case BooleanKnown:
      pr.emit_string(n.value(p) == true_code ? P::PrimYes : P::PrimNo);
      break;
    // An unknown prints as its type name plus the name of another member of its ring, if it has
    // one. A null value node means there is no ring to name, and the type name stands alone.
    case BooleanUnknown:
    case StringUnknown:
    case PenUnknown:
    case PathUnknown:
    case PictureUnknown:
    case NumericFresh:
      pr.emit_type_name(t);
      if (n.value_node(p) != no_word) {
        pr.emit_char(' ');
        emit_ring_name(p, n.value_node(p));
      }
      break;
    case StringKnown:
      pr.emit_char('"');
      pr.emit_string_safe(n.value(p));
      pr.emit_char('"');
      break;
    case PenKnown:
    case PenFromPath:
    case PathKnown:
    case PictureKnown:
      // The value word goes along undecoded; emit_drawn_value reads it as a node address only when
      // the contents are really printed.
      emit_drawn_value(t, n.value(p), verbosity);
      break;
    case TransformTuple:
    case PairTuple:
      emit_tuple(p, verbosity);
      break;
    case NumericKnown:
      pr.emit_scaled(n.value(p));
      break;
    case NumericDependent:
    case NumericScaledDependent:
      show_dep_list_brief(t, n.dep_list(p), verbosity);
      break;
    case NumericIndependent:
      emit_variable_name(in_, p);
      break;
    default:
      in_.errors.internal_error(P::ConfusionEmitValue);
  }
  if (restore) values.unstash_current(p);
}

// The name of the first member of p's ring, from v on, that is not a
// capsule; p's own name when every other member is one.
void Display::emit_ring_name(WordPtr p, WordPtr v) {
  // The test against p stops the walk after one lap, so a ring made up of capsules still ends.
  // With p, capsule a and variable b linked in that order, the walk passes a and names b.
  ValueNodes n{in_.memory};
  while (n.role(v) == Capsule && v != p) v = n.value_node(v);
  emit_variable_name(in_, v);
}

void Display::emit_tuple(WordPtr p, int verbosity) {
  ValueNodes n{in_.memory};
  Printer& pr = in_.printer;
  const ValueType t = n.type(p);
  // A tuple without component nodes is still unknown as a whole, so only its type name can be
  // printed.
  const WordPtr first = n.value_node(p);
  if (first == no_word) {
    pr.emit_type_name(t);
    return;
  }
  pr.emit_char('(');
  // The components are value nodes laid out one after another from first on, so stepping by
  // value_node_size visits them in order and end lies just past the last one.
  const WordPtr end = WordPtr(first + tuple_size(t));
  for (WordPtr c = first; c < end; c = WordPtr(c + value_node_size)) {
    if (c != first) pr.emit_char(',');
    const ValueType ct = n.type(c);
    if (ct == NumericKnown)
      pr.emit_scaled(n.value(c));
    else if (ct == NumericIndependent)
      emit_variable_name(in_, c);
    else if (is_dependent_type(ct))
      show_dep_list_brief(ct, n.dep_list(c), verbosity);
    else
      pr.emit_type_name(ct);  // a component is never anything else
  }
  pr.emit_char(')');
}

// Pens, paths and pictures print in full only at full verbosity, as
// diagnostics that go to the log alone unless traces go to the terminal
// too; the terminal is then told where to look.
void Display::emit_drawn_value(ValueType t, int32_t v, int verbosity) {
  Printer& pr = in_.printer;
  if (verbosity < verbosity_full) {
    pr.emit_type_name(t);
    return;
  }
  // The target is narrowed to the terminal just for the short notice and set back to both before
  // the contents are printed, because the trace routines below start from the target they find.
  if (pr.target == to_both && in_.symbols.internal[int_trace_online] <= 0) {
    pr.target = to_terminal;
    pr.emit_type_name(t);
    pr.emit_string(P::SeeTranscriptFile);
    pr.target = to_both;
  }
  const WordPtr h = WordPtr(v);
  // The default case is a known picture: emit_value passes in just the four drawn types.
  switch (t) {
    case PenKnown:
      in_.pens.show_pen(h, P::EmptyString, false);
      break;
    case PenFromPath:
      trace_path(h, P::PendingNibTitle, false);
      break;
    case PathKnown:
      trace_path(h, P::EmptyString, false);
      break;
    default:
      trace_picture(h, P::EmptyString, false, 0, 0);
      break;
  }
}

// Terse verbosity keeps the token list short: a pen, path or picture shrinks to its type name, and
// a form of two or more variables to its mark.
void Display::emit_capsule(WordPtr p) {
  in_.printer.emit_char('(');
  emit_value(p, verbosity_terse);
  in_.printer.emit_char(')');
}

void Display::show_dep_list_brief(ValueType t, WordPtr p, int verbosity) {
  ValueNodes n{in_.memory};
  // A term with a null variable is the constant that ends the list, so the second term is looked
  // up only when the first is not already that constant. For x+3 the second term is the constant
  // and the list prints in full; 2x+y+1 counts as several.
  const bool several = n.term_var(p) != no_word && n.term_var(n.next_term(p)) != no_word;
  if (several && verbosity == verbosity_terse)
    in_.printer.emit_string(P::LinearFormText);
  else
    show_dep_list(in_, p, t);
}

// This only prints. The caller still has to set the help and report the error, as
// reject_unsuitable_variable and run_message do.
void Display::show_bad_expression(WordPtr p, StrNumber s) {
  Printer& pr = in_.printer;
  pr.start_line_with(P::ShowValuePrefix);
  emit_value(p, verbosity_medium);
  if (s != P::EmptyString) {
    pr.start_line_with(P::ErrorPrefix);
    pr.emit_string(s);
  }
}

void Display::reject_unsuitable_variable() {
  Errors& errors = in_.errors;
  // The order matters: the value and message are printed first, then the help is set, and the last
  // call reports with that help.
  show_bad_expression(no_word, P::NotASuitableVariable);
  errors.set_help(
      {P::HelpNotSuitable1, P::HelpNotSuitable2, P::HelpNotSuitable3, P::HelpStatementIgnored});
  errors.error_advance_discard(0);
}

// --- Paths -----------------------------------------------------------------------

void Display::emit_direction(Angle a) {
  Printer& pr = in_.printer;
  // The two results are left in fields of the arithmetic component, so they have to be printed
  // before anything else computes a sine or cosine.
  in_.arith.sine_cosine(a);
  pr.emit_char('{');
  pr.emit_scaled(in_.arith.cos_result);
  pr.emit_char(',');
  pr.emit_scaled(in_.arith.sin_result);
  pr.emit_char('}');
}

// A bound on the tension reads as it is written: "noless" and a space.
void Display::emit_tension(Scaled t) {
  // The sign serves only as the mark of a bound, so it is taken off before printing: a t of minus
  // unity prints as "noless 1".
  if (t < 0) {
    in_.printer.emit_string(P::PrimNoLess);
    in_.printer.emit_char(' ');
  }
  in_.printer.emit_scaled(saturated_magnitude(t));
}

void Display::trace_path(WordPtr h, StrNumber s, bool new_line) {
  Printer& pr = in_.printer;
  // Each pass prints knot p, what leaves it, the tension of the segment from p to q, and on a new
  // line what enters q. The coordinates of q wait for the next pass, so in a cycle those of h are
  // not printed a second time.
  KnotNodes k{in_.memory};
  pr.emit_trace_header(P::PathCaption, s, new_line);
  pr.end_line();
  WordPtr p = h;
  bool malformed = false;
  for (int32_t count = 0;; ++count) {
    const WordPtr q = k.next(p);
    // A damaged list may end in null or loop without coming back to h. Both cases stop the walk
    // here, so that a diagnostic can be printed even for a broken path.
    if (q == no_word || count >= max_knots) {
      malformed = true;
      break;
    }
    pr.emit_pair(k.x(p), k.y(p));
    // Set when the segment has explicit control points; it then has no tension to print.
    bool fixed = false;
    switch (k.out_kind(p)) {
      case end_of_path:
        if (k.in_kind(p) == free_side) pr.emit_string(P::PathOddFreeMark);
        // An open path ends at the knot before h, and only there.
        malformed = q != h || k.in_kind(h) != end_of_path;
        break;
      case fixed_controls:
        pr.emit_string(P::PathHandlesIntro);
        pr.emit_pair(k.out_x(p), k.out_y(p));
        pr.emit_string(P::PathAndSeparator);
        // One segment keeps its data in two knots: the first control point on the outgoing side of
        // p, the second on the incoming side of q. If q does not agree that the controls are
        // fixed, its coordinates mean something else and a mark is printed instead.
        if (k.in_kind(q) == fixed_controls)
          pr.emit_pair(k.in_x(q), k.in_y(q));
        else
          pr.emit_string(P::PathOddMark);
        fixed = true;
        break;
      case free_side:
        // A free outgoing side is expected only after an incoming side that is free or has fixed
        // controls; any other pairing is marked as odd, and the walk goes on.
        if (k.in_kind(p) != fixed_controls && k.in_kind(p) != free_side)
          pr.emit_string(P::PathOddFreeMark);
        break;
      case given_curl:
      case given_direction:
        if (k.in_kind(p) == free_side) pr.emit_string(P::PathOddMark);
        // The same field, out_x, holds the curl amount or the direction angle, depending on the
        // kind, so the kind must be checked before the field is read.
        if (k.out_kind(p) == given_curl) {
          pr.emit_string(P::PathBendIntro);
          pr.emit_scaled(k.out_x(p));
          pr.emit_char('}');
        } else {
          emit_direction(k.out_x(p));
        }
        break;
      default:
        pr.emit_string(P::BadStringText);
        break;
    }
    // The break inside the switch left only the switch. The end of an open path has to leave the
    // loop here, before the code below reads a segment that does not exist.
    if (k.out_kind(p) == end_of_path) break;
    if (!fixed) {
      // The side leaving p is still open to choice, so the side entering q must be too; an end or
      // fixed controls there do not fit, and their in_y is not a tension.
      if (k.in_kind(q) == end_of_path || k.in_kind(q) == fixed_controls) {
        pr.emit_string(P::PathOddJoinMark);
      } else if (k.out_y(p) != unity || k.in_y(q) != unity) {
        // Tensions of unity on both sides are the default and are left out. Equal tensions print
        // once, so 2 and 2 gives one number while 2 and 3 gives both. A bound and a plain tension
        // of the same size differ in sign and also print both.
        pr.emit_string(P::PathTensionIntro);
        emit_tension(k.out_y(p));
        if (k.in_y(q) != k.out_y(p)) {
          pr.emit_string(P::PathAndSeparator);
          emit_tension(k.in_y(q));
        }
      }
    }
    p = q;
    // The join line is left out only when the walk is back at h and h is marked as the start of an
    // open path.
    if (p != h || k.in_kind(h) != end_of_path) {
      pr.start_line_with(P::PathJoinLine);
      if (k.in_kind(p) == given_direction) {
        emit_direction(k.in_x(p));
      } else if (k.in_kind(p) == given_curl) {
        pr.emit_string(P::PathBendIntro);
        pr.emit_scaled(k.in_x(p));
        pr.emit_char('}');
      }
    }
    // Back at the first knot: a cycle ends with the closing word, whereas a well-formed open path
    // has already left the loop at its last knot.
    if (p == h) {
      if (k.in_kind(h) != end_of_path) pr.emit_string(P::PrimClosed);
      break;
    }
  }
  if (malformed) pr.start_line_with(P::BadStringText);
  pr.end_trace(true);
}

// --- Pictures --------------------------------------------------------------------

int Display::current_column() const {
  // When output goes to both places the log's column counts, so lines break to suit the log.
  const Printer& pr = in_.printer;
  return pr.target == to_log || pr.target == to_both ? pr.log_column : pr.terminal_column;
}

// " ", the entry's column and its weight as that many "+" or "-".
void Display::emit_edge_entry(WordPtr e, int32_t x_offset, int32_t col_offset) {
  Printer& pr = in_.printer;
  const uint16_t code = in_.memory.payload(e);
  // The payload packs eight times the stored column plus the weight plus 4, which allows weights
  // from -4 to 3. A payload of 86 is column 10 with 86 % 8 - 4 = 2 and, with both offsets 0,
  // prints as "10++"; 83 gives "10-".
  int w = code % 8 - 4;
  if (current_column() > in_.options.max_line_length - 9)
    pr.end_line();
  else
    pr.emit_char(' ');
  // col_offset takes out the shift that the picture's stored columns carry, while x_offset is the
  // caller's shift and changes only the number shown.
  pr.emit_int(code / 8 - col_offset + x_offset);
  // Only one of the two loops does any work, since the first leaves a positive w at 0 and skips a
  // negative one.
  for (; w > 0; --w) pr.emit_char('+');
  for (; w < 0; ++w) pr.emit_char('-');
}

void Display::trace_picture(WordPtr h, StrNumber s, bool new_line, int32_t x_offset,
                            int32_t y_offset) {
  Printer& pr = in_.printer;
  WordMemory& mem = in_.memory;
  EdgeNodes f{mem};
  pr.emit_trace_header(P::EdgesCaption, s, new_line);
  const int32_t col_offset = f.col_offset(h);
  // Rows carry no number of their own, so n is counted down along with the links from the highest
  // row. The loop header does the counting, which keeps the numbers right when an empty row is
  // skipped by continue.
  int32_t n = f.row_max(h) - zero_offset;
  for (WordPtr r = f.highest_row(h); r != h; r = f.row_down(r), --n) {
    const WordPtr sorted = f.sorted_edges(r);
    const WordPtr unsorted = f.new_edges(r);
    if (!is_entry(sorted) && !is_entry(unsorted)) continue;
    pr.start_line_with(P::EdgesRowPrefix);
    pr.emit_int(n + y_offset);
    pr.emit_char(':');
    // A row keeps its entries in two lists, both of which belong to the picture: those not yet
    // sorted come before the mark, the sorted ones after it.
    for (WordPtr e = unsorted; is_entry(e); e = f.next_entry(e))
      emit_edge_entry(e, x_offset, col_offset);
    pr.emit_string(P::EdgesSortedMark);
    for (WordPtr e = sorted; is_entry(e); e = f.next_entry(e))
      emit_edge_entry(e, x_offset, col_offset);
  }
  // Drawn before the trace is closed, so that the view is part of the same diagnostic.
  emit_pixel_view(h, x_offset, y_offset);
  pr.end_trace(true);
}

// A small picture is also drawn, a character per pixel and a line per row
// from the top: "." for weight 0, "*" for 1, the digit for 2 to 9, "#" above
// that; "-" for -1, "=" below that. The rows from the highest that holds an
// entry down to the lowest; the columns from the leftmost entry on.
void Display::emit_pixel_view(WordPtr h, int32_t x_offset, int32_t y_offset) {
  constexpr int32_t max_view_rows = 60;
  constexpr int32_t row_label_width = 6;
  Printer& pr = in_.printer;
  Edges& edges = in_.edges;
  Edges::Extent x;
  // With no entry there is no extent to draw, and x must not be used.
  if (!edges.entry_extent(h, x)) return;
  // An entry marks an edge between pixels, so last_col lies one past the last drawn column: edges
  // at 3 and 7 give a width of 4, columns 3 to 6.
  const int32_t first = x.first_col, width = x.last_col - x.first_col;
  // The view is dropped whole rather than cut. With lines of 79 characters the widest view has 79
  // - 6 - 1 = 72 columns; a top row of 59 over a bottom row of 0 makes 60 rows and is still drawn.
  if (width == 0 || width > in_.options.max_line_length - row_label_width - 1 ||
      x.top_row - x.bottom_row >= max_view_rows)
    return;
  pr.start_line_with(P::PixelsFromColumn);
  pr.emit_int(first + x_offset);
  pr.emit_string(P::PixelsLegend);
  std::vector<int32_t> weight(static_cast<size_t>(width));
  EdgeNodes& f = edges.nodes;
  int32_t n = f.row_max(h) - zero_offset;
  RowRunsAsItIs spans(edges, h);
  RowRunsAsItIs::Run span;
  for (WordPtr r = f.highest_row(h); r != h && n >= x.bottom_row; r = f.row_down(r), --n) {
    // Rows above the first one with an entry are passed over, but n still counts them.
    if (n > x.top_row) continue;
    // One buffer serves all the rows, so it is cleared each time; columns that no span covers then
    // show weight 0.
    std::fill(weight.begin(), weight.end(), 0);
    // The row has to be loaded before its spans are asked for. They are clipped on the right only:
    // the index c - first relies on no span starting left of the leftmost entry.
    spans.read_row(r);
    while (spans.next_span(span) && span.start < x.last_col)
      for (int32_t c = span.start; c < std::min(span.stop, x.last_col); ++c)
        weight[c - first] = span.weight;
    pr.end_line();
    const int32_t label = n + y_offset;
    int digits = 1;
    // The label is right-aligned in five characters, with a space after it. For -12 there are 2
    // digits and a sign, so k runs from 3 to 4 and two blanks go in front.
    for (int32_t v = label < 0 ? -label : label; v >= 10; v /= 10) ++digits;
    for (int k = digits + (label < 0 ? 1 : 0); k < row_label_width - 1; ++k) pr.emit_char(' ');
    pr.emit_int(label);
    pr.emit_char(' ');
    for (const int32_t w : weight)
      pr.emit_char(w == 0    ? '.'
                   : w == 1  ? '*'
                   : w > 9   ? '#'
                   : w > 1   ? ASCIICode('0' + w)
                   : w == -1 ? '-'
                             : '=');
  }
}

// --- Macros ----------------------------------------------------------------------

void Display::emit_macro_text(WordPtr macro, WordPtr mark, int32_t limit) {
  Printer& pr = in_.printer;
  WordMemory& mem = in_.memory;
  InputStack& input = in_.input;
  WordPtr p = mem.chain(macro);  // past the reference count
  // The parameter tokens, one at a time, each cut off from the rest.
  while (p != no_word && mem.payload(p) > last_macro_kind) {
    // The link is cut so that show_tokens stops after this one token, and put back at once;
    // without that the macro would lose its remaining parameters and its body.
    const WordPtr rest = mem.chain(p);
    mem.set_chain(p, no_word);
    input.show_tokens(p, mark, limit, 0);
    mem.set_chain(p, rest);
    p = rest;
    // The limit is shared by the whole display, so each token's characters are taken off it. Once
    // it is used up, neither the kind nor the body is printed.
    limit -= pr.chars_printed;
    if (limit <= 0) {
      pr.emit_string(P::TokenListCutOff);
      return;
    }
  }
  if (p == no_word) return;
  // Counting starts afresh so that the text printed for the kind is charged against what is left
  // for the body.
  pr.chars_printed = 0;
  const uint16_t kind = mem.payload(p);
  if (kind == 0) {
    pr.emit_string(P::MacroBodyArrow);
  } else if (kind <= TertiaryParam) {
    pr.emit_char('<');
    in_.symbols.emit_command(ParamKindWord, kind);
    pr.emit_string(P::MacroParamCloseArrow);
  } else {
    // The remaining kinds pick their text by position, kind 4 the string MacroHeadValue itself and
    // kind 7 the third one after it, so these pool strings must stay consecutive and in the order
    // of the kinds.
    pr.emit_string(StrNumber(P::MacroHeadValue + (kind - 4)));
  }
  input.show_tokens(mem.chain(p), mark, limit - pr.chars_printed, 0);
}

void Display::emit_macro_arg(WordPtr q, int32_t n, uint16_t base) {
  Printer& pr = in_.printer;
  // In a capsule argument the link field holds a mark instead of a next node, so this has to be
  // known before the argument is treated as a token list.
  const bool capsule = in_.memory.chain(q) == capsule_argument_mark;
  // The text macro kind is a small number and would pass for a base below text_param_base, so it
  // is excluded by name: a base of 7 gets the tokens mark, not the tail mark.
  if (capsule)
    pr.start_line_with(P::ParamValueMark);
  else if (base < text_param_base && base != text_macro_kind)
    pr.start_line_with(P::ParamTailMark);
  else
    pr.start_line_with(P::ParamTokensMark);
  pr.emit_int(n);
  pr.emit_string(P::ArgumentValueIntro);
  if (capsule)
    emit_value(q, verbosity_medium);
  else
    in_.input.show_tokens(q, no_word, argument_limit, 0);
}

// --- The show statements -----------------------------------------------------------

void Display::run_show_command(uint16_t modifier) {
  switch (modifier) {
    case InspectTokens:
      run_show_tokens();
      break;
    case InspectStats:
      run_show_stats();
      break;
    case InspectExpr:
      run_show();
      break;
    case InspectVariables:
      run_show_variables();
      break;
    default:
      run_show_dependencies();
      break;
  }
  // finish_show looks at the current token to see whether the statement is over, so each branch
  // above must already have read past its operands.
  finish_show();
}

// From the current token on; the token after the expression is current.
void Display::scan_expression() { in_.expressions.parse_expression(); }

void Display::run_show() {
  do {
    // Steps past the command or the comma to the first token of the next expression; parsing then
    // leaves the token that decides whether the loop goes on.
    in_.input.read_expanded_token();
    scan_expression();
    show_current_expression();
  } while (in_.input.tok_cmd == CommaSign);
}

void Display::show_current_expression() {
  in_.printer.start_line_with(P::ShowValuePrefix);
  // The null node selects the current expression, which must be printed before the register is
  // cleared on the next line.
  emit_value(no_word, verbosity_full);
  in_.values.replace_current(0);
}

void Display::run_show_tokens() {
  do {
    // The token to be shown is read without expansion, so a macro name appears as itself and not
    // as its result. The token after it is read with expansion, so that a comma may come from a
    // macro.
    in_.input.read_token();
    show_current_token();
    in_.input.read_expanded_token();
  } while (in_.input.tok_cmd == CommaSign);
}

void Display::show_current_token() {
  Printer& pr = in_.printer;
  InputStack& input = in_.input;
  pr.start_line_with(P::ShowTokenPrefix);
  // A token without a symbol is a constant: a number, a capsule or, failing both, a string.
  if (input.tok_sym == 0) {
    if (input.tok_cmd == NumericConst) {
      pr.emit_scaled(input.tok_mod);
    } else if (input.tok_cmd == CapsuleCmd) {
      emit_capsule(WordPtr(input.tok_mod));
    } else {
      pr.emit_char('"');
      pr.emit_string_safe(input.tok_mod);
      pr.emit_char('"');
      // The token's hold on the string ends here, after the printing, so this may run only once
      // for each string token read.
      in_.pool.release_string_ref(input.tok_mod);
    }
    return;
  }
  SymbolTable& symbols = in_.symbols;
  pr.emit_string_safe(symbols.sym_name(input.tok_sym));
  pr.emit_char('=');
  if (symbols.is_outer(input.tok_sym)) pr.emit_string(P::ProtectedNote);
  symbols.emit_command(input.tok_cmd, input.tok_mod);
  if (input.tok_cmd == UserMacro) {
    pr.end_line();
    emit_macro_text(WordPtr(input.tok_mod), show_token_macro_limit);
  }
}

void Display::run_show_variables() {
  InputStack& input = in_.input;
  do {
    input.read_token();
    // Only a tag that has a variable tree is shown as variables; anything else, such as a
    // constant, a command or a tag without a tree, falls back to the token display.
    if (input.tok_sym != 0 && input.tok_cmd == TagSymbol && input.tok_mod != no_word)
      show_variable_tree(WordPtr(input.tok_mod));
    else
      show_current_token();
    input.read_expanded_token();
  } while (input.tok_cmd == CommaSign);
}

void Display::show_variable_tree(WordPtr p) {
  ValueNodes n{in_.memory};
  Printer& pr = in_.printer;
  const ValueType t = n.type(p);
  // A structured node has no value of its own, so only its parts are shown, attributes first and
  // then subscripts, each by the same function. The attribute list ends at a fixed node, the
  // subscript list at the first node with another role.
  if (t == StructuredVar) {
    for (WordPtr q = n.attribute_list(p); q != attribute_end; q = n.link(q)) show_variable_tree(q);
    for (WordPtr q = n.subscript_list(p); n.role(q) == Subscript; q = n.link(q))
      show_variable_tree(q);
  } else if (t >= PlainMacro) {
    // The tests by order rely on the macro types coming last in ValueType, with PlainMacro the
    // lowest; those above it take a suffix as well.
    pr.start_line_with(P::EmptyString);
    emit_variable_name(in_, p);
    if (t > PlainMacro) pr.emit_string(P::PrimSuffixPart);
    pr.emit_string(P::MacroEquals);
    // What is left of the line, but never less than a few characters.
    const int max_line = in_.options.max_line_length;
    // Read only after the name and the equals sign are out, since they use up part of the line.
    // With a line of 79, column 10 leaves 79 - 10 - 15 = 54 characters, column 58 leaves 6, and
    // from 59 on the limit stays at 5.
    const int column = current_column();
    emit_macro_text(n.value_node(p), column >= max_line - 20 ? 5 : max_line - column - 15);
  } else if (t != TypeUnset) {
    pr.start_line_with(P::EmptyString);
    emit_variable_name(in_, p);
    pr.emit_char('=');
    emit_value(p, verbosity_terse);
  }
}

void Display::run_show_dependencies() {
  WordMemory& mem = in_.memory;
  ValueNodes n{mem};
  Printer& pr = in_.printer;
  // The chain runs through the lists themselves: the constant term that ends one dependent's list
  // links to the next dependent, and the last one leads back to the head.
  for (WordPtr p = mem.chain(dependents_head); p != dependents_head;
       p = mem.chain(in_.equations.constant_of(n.dep_list(p)))) {
    if (!in_.values.is_traced(p)) continue;
    pr.start_line_with(P::EmptyString);
    emit_variable_name(in_, p);
    if (n.type(p) == NumericDependent)
      pr.emit_char('=');
    else
      pr.emit_string(P::ScaledDependentEquals);
    show_dep_list(in_, n.dep_list(p), n.type(p));
  }
  // This form takes no operands, so the token after the command is read here for finish_show.
  in_.input.read_expanded_token();
}

void Display::run_show_stats() {
  Printer& pr = in_.printer;
  const WordMemory& mem = in_.memory;
  const StringPool& pool = in_.pool;
  pr.start_line_with(P::MemoryUsageIntro);
  pr.emit_int(mem.low_used);
  pr.emit_char('&');
  pr.emit_int(mem.high_used);
  pr.emit_string(P::OpenParenFragment);
  // Both bounds are made signed before subtracting. The result counts the words strictly between
  // them: 100 and 110 give 9.
  pr.emit_int(int32_t(mem.high_start) - int32_t(mem.low_end) - 1);
  pr.emit_string(P::StillUntouched);
  pr.start_line_with(P::StringUsageIntro);
  // Use is counted above the base figures, whereas the room left is measured from the peaks, so
  // space that was used once and given back does not count as untouched.
  pr.emit_int(pool.string_count - pool.base_string_count);
  pr.emit_char('&');
  pr.emit_int(pool.pool_used - pool.base_pool_used);
  pr.emit_string(P::OpenParenFragment);
  pr.emit_int(StringPool::max_strings - pool.string_peak);
  pr.emit_char('&');
  pr.emit_int(pool.pool_size - pool.pool_peak);
  pr.emit_string(P::StillUntouched);
  in_.input.read_expanded_token();
}

// The stop that the halt-on-show internal asks for after every show. It is
// an error in form only: outside the asking mode it has no help and does
// not count towards the errors of the statement.
void Display::finish_show() {
  if (in_.symbols.internal[int_halt_on_show] <= 0) return;
  Errors& errors = in_.errors;
  errors.error_head(P::OkAfterShow);
  if (errors.interaction_mode < mode_ask) {
    errors.set_help({});
    --errors.statement_error_tally;
  } else {
    errors.set_help({P::HelpOkAfterShow});
  }
  // A semicolon already ends the statement and has to stay current; otherwise the error call also
  // moves on to the next token.
  if (in_.input.tok_cmd == SemicolonSign)
    errors.report_error();
  else
    errors.error_then_advance();
}

// --- The message statements ----------------------------------------------------------

void Display::run_message(uint16_t modifier) {
  Values& values = in_.values;
  in_.input.read_expanded_token();
  scan_expression();
  if (values.current_type != StringKnown) {
    show_bad_expression(no_word, P::NotAString);
    in_.errors.set_help({P::HelpSayNeedsString});
    in_.errors.error_then_advance();
  } else {
    // The string is still owned by the register during this call; the register is cleared only
    // afterwards, on the error path as well.
    say_string(modifier, values.current_value);
  }
  values.replace_current(0);
}

void Display::say_string(uint16_t modifier, StrNumber s) {
  Printer& pr = in_.printer;
  Errors& errors = in_.errors;
  StringPool& pool = in_.pool;
  switch (modifier) {
    case SayMessage:
      pr.start_line_with(P::EmptyString);
      pr.emit_string_safe(s);
      break;
    case SayError:
      errors.error_head(P::EmptyString);
      pr.emit_string_safe(s);
      // Help text set by the program takes precedence over the built-in help. The switch for it is
      // on only during this one report and is turned off right after it, so later errors show
      // their own help.
      if (errors.user_help != 0) {
        errors.use_user_help = true;
      } else if (long_help_seen) {
        errors.set_help({P::HelpUserErrorShort});
      } else {
        // The long help is given again as long as nobody could have read
        // it (the asking mode shows help only on request).
        if (errors.interaction_mode < mode_ask) long_help_seen = true;
        errors.set_help(
            {P::HelpUserError1, P::HelpUserError2, P::HelpUserError3, P::HelpUserError4});
      }
      errors.error_then_advance();
      errors.use_user_help = false;
      break;
    default:
      // The reference to the previous help string is given up before the field is overwritten.
      if (errors.user_help != 0) pool.release_string_ref(errors.user_help);
      // An empty string cancels the help: 0 is stored, which the error message above reads as none
      // set.
      if (pool.length(s) == 0) {
        errors.user_help = 0;
      } else {
        errors.user_help = s;
        // The help needs a reference of its own, because run_message clears the register that
        // holds s as soon as this returns.
        pool.add_string_ref(s);
      }
      break;
  }
}

}  // namespace sv

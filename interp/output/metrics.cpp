// The metric statements and the glyph metrics taken at delivery.
#include "interp/output/metrics.h"

#include "interp/interpreter.h"
#include "interp/numbers/fixed_point.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

void Metrics::init_metrics() {
  char_present.fill(false);
  // An empty range, first above last, which store_char_metrics narrows to the codes really
  // delivered.
  first_char = 255;
  last_char = 0;
  char_width.fill(0);
  char_height.fill(0);
  char_depth.fill(0);
  char_italic.fill(0);
  char_dx.fill(0);
  char_dy.fill(0);
  char_tag_code.fill(TagNone);
  char_link.fill(0);
  lig_kern_steps.fill(LigKernStep{});
  lig_count = 0;
  kern_values.fill(0);
  kern_count = 0;
  recipe.fill(StackRecipe{});
  recipe_count = 0;
  // -1 marks a header byte that no statement has set, as 0 is a proper value.
  header_bytes.fill(-1);
  font_params.fill(0);
  font_param_count = 0;
  label_position.fill(0);
  // A sentinel below every real position, since those are step numbers from 0 up. The labels
  // themselves begin at entry 1.
  label_position[0] = -1;
  label_code.fill(0);
  label_count = 0;
  skip_target.fill(undefined_label);
  boundary_label = undefined_label;
}

// --- Glyph metrics -----------------------------------------------------------

Scaled Metrics::metric_check(Internal k) {
  const Scaled v = in_.symbols.internal[k];
  if (v > -metric_limit && v < metric_limit) return v;
  Errors& errors = in_.errors;
  errors.error_head(P::EnormousIntro);
  in_.printer.emit_string(in_.symbols.internal_name[k]);
  in_.printer.emit_string(P::EnormousReduced);
  errors.set_help({P::HelpEnormous});
  errors.error_then_advance();
  return v > 0 ? metric_limit - 1 : 1 - metric_limit;
}

void Metrics::store_char_metrics(int ch) {
  const auto& internal = in_.symbols.internal;
  // Set for each delivery, also one that writes no glyph, and the postamble locates the codes
  // marked here. A second delivery of the same code overwrites all its metrics.
  char_present[ch] = true;
  if (ch < first_char) first_char = ch;
  if (ch > last_char) last_char = ch;
  // The escapements are taken as they are; only the four sizes below go through metric_check.
  char_dx[ch] = internal[int_glyph_dx];
  char_dy[ch] = internal[int_glyph_dy];
  char_width[ch] = metric_check(int_glyph_width);
  char_height[ch] = metric_check(int_glyph_height);
  char_depth[ch] = metric_check(int_glyph_depth);
  char_italic[ch] = metric_check(int_glyph_italic);
}

// Takes a number, rounded, or a string of one character, so 65 and "A" give the same code.
// Anything else is reported and gives 0, and the caller carries on with that. The token after the
// expression is left current, and the callers look at it to see what follows.
int Metrics::read_char_code() {
  Values& values = in_.values;
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type == NumericKnown) {
    const int32_t c = round_to_int(values.current_value);
    // A number out of range is not returned here; it falls through to the error below.
    if (c >= 0 && c < 256) return c;
  } else if (values.current_type == StringKnown && in_.pool.length(values.current_value) == 1) {
    const int c = in_.pool.pool_bytes[in_.pool.string_start[values.current_value]];
    values.replace_current(0);
    return c;
  }
  Errors& errors = in_.errors;
  errors.show_bad_expression(no_word, P::InvalidCode);
  errors.set_help({P::HelpInvalidCode1, P::HelpInvalidCode2});
  errors.error_advance_discard(0);
  return 0;
}

void Metrics::set_char_tag(int ch, GlyphTag tag, int32_t rem) {
  // A code has one tag at most, because char_link has one meaning for each tag. The first tag
  // stays and the new one is reported and dropped.
  if (char_tag_code[ch] != TagNone) {
    report_tag_conflict(ch);
    return;
  }
  char_tag_code[ch] = tag;
  char_link[ch] = rem;
  if (tag == TagLigKern) {
    // Counted up first, so that entry 0 keeps its sentinel.
    ++label_count;
    label_position[label_count] = rem;
    label_code[label_count] = static_cast<uint8_t>(ch);
  }
}

void Metrics::report_tag_conflict(int ch) {
  Printer& printer = in_.printer;
  Errors& errors = in_.errors;
  errors.error_head(P::GlyphCodeIntro);
  // Visible characters are printed through the string whose number is their code; the others are
  // shown as a number.
  if (ch > ' ' && ch < 127) {
    printer.emit_string(ch);
  } else if (ch == boundary_code) {
    printer.emit_string(P::BoundaryGlyphName);
  } else {
    printer.emit_string(P::GlyphCodeNumber);
    printer.emit_int(ch);
  }
  printer.emit_string(P::IsAlready);
  switch (char_tag_code[ch]) {
    case TagLigKern:
      printer.emit_string(P::InLigKernProgram);
      break;
    case TagSizeChain:
      printer.emit_string(P::InSizeChain);
      break;
    default:
      printer.emit_string(P::PrimStackable);
      break;
  }
  errors.set_help({P::HelpGlyphTagged, P::HelpStatementIgnored});
  errors.error_then_advance();
}

// --- The statements ----------------------------------------------------------

void Metrics::metric_command(uint16_t kind) {
  switch (kind) {
    case MetricSizeChain:
      read_size_chain();
      break;
    case MetricLigKern:
      read_lig_kern_program();
      break;
    case MetricStackable:
      read_stackable();
      break;
    default:
      read_location_list(kind);
      break;
  }
}

// a: b: c: each glyph's next larger one is the glyph after it.
void Metrics::read_size_chain() {
  int ch = read_char_code();
  // Each code is both the successor of the one before and the start of the next link: 65: 66: 67
  // links 65 to 66 and 66 to 67, and 67 gets no tag from this statement. A conflict at one link
  // does not stop the chain.
  while (in_.input.tok_cmd == ColonSign) {
    const int d = read_char_code();
    set_char_tag(ch, TagSizeChain, d);
    ch = d;
  }
}

// Steps separated by commas. A step is a label (a code and ":", the
// boundary label, or a code and "|:", which is where pending jumps to that
// code land), or a code, an operation and its value; after the first
// operation a jump to a later label ends the statement.
void Metrics::read_lig_kern_program() {
  InputStack& input = in_.input;
  Errors& errors = in_.errors;
  bool started = false;
  for (;;) {
    input.read_expanded_token();
    // A jump belongs to the step before it, so it is accepted only when this statement has already
    // made one.
    if (input.tok_cmd == LigSkipWord && started) {
      finish_skip_command();
      return;
    }
    int ch;
    if (input.tok_cmd == BoundaryLabelMark) {
      ch = boundary_code;
      // Makes the boundary mark look like a code with its colon, so that the label test below
      // serves both.
      input.tok_cmd = ColonSign;
    } else {
      // read_char_code reads its own first token, so the one just examined must go back.
      input.push_back_token();
      ch = read_char_code();
    }
    if (input.tok_cmd == ColonSign) {
      // A label adds no step: it holds the number of the step that comes next, so several labels
      // in a row share one position. The boundary has its own variable and takes no tag.
      if (ch == boundary_code)
        boundary_label = lig_count;
      else
        set_char_tag(ch, TagLigKern, lig_count);
      continue;
    }
    if (input.tok_cmd == LigLabelMark) {
      resolve_pending_skips(ch);
      continue;
    }
    if (input.tok_cmd == LigatureOpWord) {
      compile_lig_kern_step(ch, static_cast<uint16_t>(input.tok_mod));
      started = true;
    } else {
      errors.error_head(P::IllegalLigKernStep);
      errors.set_help({P::HelpIllegalLigKernStep});
      errors.error_and_reread();
      // The bad step still fills its place in the table. Its skip byte lies above stop_flag, so
      // the ending below leaves it as it is.
      lig_kern_steps[lig_count] = LigKernStep{static_cast<uint8_t>(stop_flag + 1), 0, 0, 0};
    }
    if (lig_count == lig_table_size) errors.capacity_error(P::LigKernTableName, lig_table_size);
    ++lig_count;
    if (input.tok_cmd == CommaSign) continue;
    // No comma follows, so the program ends here and the last step must say so; otherwise it would
    // run on into the steps of the next statement.
    LigKernStep& last = lig_kern_steps[lig_count - 1];
    if (last.skip < stop_flag) last.skip = stop_flag;
    return;
  }
}

// The steps that jump to ch's label now know how far they jump. Each
// pending step's skip byte holds the distance back to the previous one of
// the chain (0 at its end) until it is resolved.
void Metrics::resolve_pending_skips(int ch) {
  // No jump to this label is waiting. Otherwise skip_target holds the latest waiting step. If
  // steps 5 and 9 wait and the label lands at 12, step 9 holds the distance 4 back to step 5; they
  // get the skips 2 and 6.
  if (skip_target[ch] >= undefined_label) return;
  int32_t ll = skip_target[ch];
  skip_target[ch] = undefined_label;
  for (;;) {
    // The link must be read before the skip overwrites it, for both use the same byte.
    const int32_t back = lig_kern_steps[ll].skip;
    // The largest skip is 127. The steps further back in the chain are even farther away, so the
    // whole rest is cancelled after one message.
    if (lig_count - ll > 128) {
      report_skip_too_far();
      cancel_skips(ll);
      return;
    }
    lig_kern_steps[ll].skip = static_cast<uint8_t>(lig_count - ll - 1);
    if (back == 0) return;
    ll -= back;
  }
}

// Walks the same chain from step p backwards and makes each waiting step a stop, so that no link
// distance is left behind to be taken for a skip.
void Metrics::cancel_skips(int32_t p) {
  for (;;) {
    const int32_t back = lig_kern_steps[p].skip;
    lig_kern_steps[p].skip = stop_flag;
    if (back == 0) return;
    p -= back;
  }
}

void Metrics::report_skip_too_far() {
  Errors& errors = in_.errors;
  errors.error_head(P::SkipTooFar);
  errors.set_help({P::HelpSkipTooFar});
  errors.report_error();
}

// After "jumpto c": the last step goes on at c's label once it is made.
void Metrics::finish_skip_command() {
  const int ch = read_char_code();
  // The link back to the previous waiting step has the same limit as a skip, so a chain that has
  // grown too old is given up here, before the new step joins it.
  if (lig_count - skip_target[ch] > 128) {
    report_skip_too_far();
    cancel_skips(skip_target[ch]);
    skip_target[ch] = undefined_label;
  }
  LigKernStep& last = lig_kern_steps[lig_count - 1];
  // The new step becomes the head of the chain: its skip byte holds the distance to the former
  // head, or 0 when it is the only one. resolve_pending_skips puts in the real skip later.
  last.skip = skip_target[ch] == undefined_label
                  ? 0
                  : static_cast<uint8_t>(lig_count - skip_target[ch] - 1);
  skip_target[ch] = lig_count - 1;
}

void Metrics::compile_lig_kern_step(int ch, uint16_t op) {
  LigKernStep& step = lig_kern_steps[lig_count];
  step = LigKernStep{0, static_cast<uint8_t>(ch), 0, 0};
  // Operations below KernOp are ligatures, whose remainder is the code of a character; a kern
  // needs an index into the kern table instead.
  if (op < KernOp) {
    step.op = static_cast<uint8_t>(op);
    const int rem = read_char_code();
    lig_kern_steps[lig_count].remainder = static_cast<uint8_t>(rem);
    return;
  }
  Values& values = in_.values;
  in_.input.read_expanded_token();
  in_.expressions.parse_expression();
  if (values.current_type != NumericKnown) {
    Errors& errors = in_.errors;
    errors.show_bad_expression(no_word, P::ImproperKern);
    errors.set_help({P::HelpImproperKern, P::HelpProceedWithValue});
    errors.error_advance_discard(0);
  }
  // After an improper kern the step is still completed, with the value left by the error recovery.
  const int32_t k = kern_index(values.current_value);
  LigKernStep& kern = lig_kern_steps[lig_count];
  // An index may need more than one byte, so its upper part is added to the operation: entry 300
  // gives KernOp + 1 and remainder 44.
  kern.op = static_cast<uint8_t>(KernOp + k / 256);
  kern.remainder = static_cast<uint8_t>(k % 256);
}

// Equal kerns share one entry of the kern table.
int32_t Metrics::kern_index(Scaled v) {
  for (int32_t k = 0; k < kern_count; ++k)
    if (kern_values[k] == v) return k;
  // The search found no equal value, so a new entry is needed; the limit is tested before it is
  // written.
  if (kern_count == max_kerns) in_.errors.capacity_error(P::PrimKerning, max_kerns);
  kern_values[kern_count] = v;
  return kern_count++;
}

// c: top, middle, bottom, repeater.
void Metrics::read_stackable() {
  if (recipe_count == max_recipes) in_.errors.capacity_error(P::PrimStackable, max_recipes);
  const int ch = read_char_code();
  // The tag refers to the entry that is filled only at the end. After a tag conflict the recipe is
  // still read and stored, but this code does not link to it.
  set_char_tag(ch, TagStackable, recipe_count);
  StackRecipe r;
  require_recipe_sign(ColonSign, ':');
  r.top = static_cast<uint8_t>(read_char_code());
  require_recipe_sign(CommaSign, ',');
  r.middle = static_cast<uint8_t>(read_char_code());
  require_recipe_sign(CommaSign, ',');
  r.bottom = static_cast<uint8_t>(read_char_code());
  require_recipe_sign(CommaSign, ',');
  r.repeater = static_cast<uint8_t>(read_char_code());
  recipe[recipe_count++] = r;
}

// Looks at the token that read_char_code left current and reads nothing when it is the right one.
// A missing sign is reported and the token is read again, so the next part is taken as if the sign
// had been there.
void Metrics::require_recipe_sign(CommandCode c, ASCIICode sign) {
  if (in_.input.tok_cmd == c) return;
  Errors& errors = in_.errors;
  errors.report_missing_token(sign);
  errors.set_help({P::HelpMissingStackableColon});
  errors.error_and_reread();
}

// n: v1, v2, ...: header bytes or font parameters from location n on.
void Metrics::read_location_list(uint16_t kind) {
  InputStack& input = in_.input;
  Values& values = in_.values;
  Errors& errors = in_.errors;
  input.read_expanded_token();
  in_.expressions.parse_expression();
  // Locations start at 1, and a value below one half would round to 0 or less.
  if (values.current_type != NumericKnown || values.current_value < scaled_half) {
    errors.show_bad_expression(no_word, P::ImproperLocation);
    errors.set_help({P::HelpImproperLocation1, P::HelpImproperLocation2});
    errors.error_advance_discard(0);
    return;
  }
  int32_t j = round_to_int(values.current_value);
  if (input.tok_cmd != ColonSign) {
    errors.report_missing_token(':');
    errors.set_help({P::HelpMissingLocationColon});
    errors.error_and_reread();
  }
  if (kind == MetricHeaderBytes) {
    do {
      // Tested for each value, because a long list can start inside the table and run out of it.
      if (j > header_size) errors.capacity_error(P::PrimHeaderBytes, header_size);
      header_bytes[j] = read_char_code();
      ++j;
    } while (input.tok_cmd == CommaSign);
    return;
  }
  do {
    // Locations passed over are set to 0, so there are no gaps below font_param_count: with 3
    // parameters set and j = 6, entries 4 to 6 are cleared and the count becomes 6 before the
    // value for 6 is read.
    if (j > max_font_params) errors.capacity_error(P::PrimFontParam, max_font_params);
    while (j > font_param_count) font_params[++font_param_count] = 0;
    input.read_expanded_token();
    in_.expressions.parse_expression();
    // An improper value does not end the list; what the error recovery leaves is stored and the
    // next location follows.
    if (values.current_type != NumericKnown) {
      errors.show_bad_expression(no_word, P::ImproperFontParam);
      errors.set_help({P::HelpProceedWithValue});
      errors.error_advance_discard(0);
    }
    font_params[j] = values.current_value;
    ++j;
  } while (input.tok_cmd == CommaSign);
}

}  // namespace sv

// Printing of variable names and dependency lists.
#include "interp/values/value_names.h"

#include <algorithm>
#include <vector>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {
namespace {

// A token of a variable's name: a symbol (0 for the collective subscript)
// or a numeric subscript.
struct NameToken {
  bool numeric;
  int32_t value;
};

// The class of the previous token at the start of a name: none that asks
// for a separator.
constexpr int start_class = 3;
constexpr int digit_class = 0;
constexpr int letter_class = 9;
constexpr int left_bracket_class = 17;
constexpr int right_bracket_class = 18;

// The tokens are spaced as the token-list printer spaces them: a separator
// only between two tokens of the same class, a period between two names.
// Seam: this becomes the token-list printer's work once it exists.
void emit_name_tokens(Interpreter& in, const std::vector<NameToken>& tokens) {
  Printer& pr = in.printer;
  const StringPool& pool = in.pool;
  int previous = start_class;
  for (const NameToken& token : tokens) {
    if (token.numeric) {
      if (previous == digit_class) pr.emit_char(' ');
      if (token.value < 0) {
        if (previous == left_bracket_class) pr.emit_char(' ');
        pr.emit_char('[');
        pr.emit_scaled(token.value);
        pr.emit_char(']');
        previous = right_bracket_class;
      } else {
        pr.emit_scaled(token.value);
        previous = digit_class;
      }
      continue;
    }
    if (token.value == 0) {
      if (previous == left_bracket_class) pr.emit_char(' ');
      pr.emit_string(PoolString::TokenCollectiveSubscript);
      previous = right_bracket_class;
      continue;
    }
    StrNumber r = in.symbols.sym_name(Symbol(token.value));
    if (r < 0 || r >= pool.string_count || pool.length(r) == 0) {
      pr.emit_string(PoolString::TokenBadSymbolName);
      continue;
    }
    int k = in.input.char_kind[pool.pool_bytes[pool.string_start[r]]];
    if (k == previous) {
      if (k == letter_class)
        pr.emit_char('.');
      else if (k < 5 || k > 8)
        pr.emit_char(' ');
    }
    pr.emit_string(r);
    previous = k;
  }
}

}  // namespace

void emit_variable_name(Interpreter& in, WordPtr p) {
  ValueNodes n{in.memory};
  Printer& pr = in.printer;
  while (n.role(p) >= XPart && n.role(p) <= YYPart) {
    switch (n.role(p)) {
      case XPart:
        pr.emit_char('x');
        break;
      case YPart:
        pr.emit_char('y');
        break;
      default: {
        static constexpr StrNumber products[] = {PoolString::ComponentXX, PoolString::ComponentXY,
                                                 PoolString::ComponentYX, PoolString::ComponentYY};
        pr.emit_string(products[n.role(p) - XXPart]);
        break;
      }
    }
    pr.emit_string(PoolString::ComponentSuffix);
    p = in.values.component_owner(p);
  }
  if (n.role(p) == Capsule) {
    pr.emit_string(PoolString::CapsulePrefix);
    pr.emit_int(p);
    return;
  }
  std::vector<NameToken> tokens;
  for (;;) {
    NodeRole r = n.role(p);
    if (r == Root || r == SavedRoot) {
      tokens.push_back({false, n.link(p)});
      break;
    }
    switch (r) {
      case Subscript: {
        tokens.push_back({true, n.subscript(p)});
        // The subscript list ends at the owner's collective entry.
        WordPtr q = p;
        do q = n.link(q);
        while (n.role(q) != Attribute);
        p = n.owner(q);
        break;
      }
      case Attribute:
        tokens.push_back({false, n.attr_key(p)});
        p = n.owner(p);
        break;
      case StructureSelf:
        // Followed by the collective entry, whose owner is the structure.
        p = n.owner(n.link(p));
        break;
      default:
        in.errors.internal_error(PoolString::ConfusionVariableName);
    }
  }
  if (n.role(p) == SavedRoot) pr.emit_string(PoolString::SavedRootMark);
  std::reverse(tokens.begin(), tokens.end());
  emit_name_tokens(in, tokens);
}

void emit_rescale_marks(Interpreter& in, int32_t serial) {
  for (int32_t w = serial % serial_step; w > 0; w -= 2)
    in.printer.emit_string(PoolString::RescaleMark);
}

void show_dep_list(Interpreter& in, WordPtr p, ValueType t) {
  ValueNodes n{in.memory};
  Printer& pr = in.printer;
  bool first = true;
  for (WordPtr q = n.term_var(p); q != no_word; p = n.next_term(p), q = n.term_var(p)) {
    int32_t c = n.coef(p);
    int32_t m = c < 0 ? -c : c;
    if (t == NumericDependent) m = fraction_to_scaled(m);
    if (c < 0)
      pr.emit_char('-');
    else if (!first)
      pr.emit_char('+');
    first = false;
    if (m != unity) pr.emit_scaled(m);
    if (n.type(q) != NumericIndependent)
      in.errors.internal_error(PoolString::ConfusionIndependentName);
    emit_variable_name(in, q);
    emit_rescale_marks(in, n.value(q));
  }
  int32_t c = n.coef(p);
  if (c != 0 || first) {
    if (c > 0 && !first) pr.emit_char('+');
    pr.emit_scaled(c);
  }
}

}  // namespace sv

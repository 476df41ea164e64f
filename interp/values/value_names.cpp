// Printing of variable names and dependency lists.
#include "interp/values/value_names.h"

#include <cstdint>

#include "interp/interpreter.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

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
        static constexpr StrNumber products[] = {P::ComponentXX, P::ComponentXY,
                                                 P::ComponentYX, P::ComponentYY};
        pr.emit_string(products[n.role(p) - XXPart]);
        break;
      }
    }
    pr.emit_string(P::ComponentSuffix);
    p = in.values.component_owner(p);
  }
  if (n.role(p) == Capsule) {
    pr.emit_string(P::CapsulePrefix);
    pr.emit_int(p);
    return;
  }
  // The name as a token list, built from the node upwards.
  WordMemory& m = in.memory;
  WordPtr list = no_word;
  auto prepend = [&](WordPtr t) {
    m.set_chain(t, list);
    list = t;
  };
  auto prepend_symbol = [&](uint16_t s) {
    WordPtr t = m.take_word();
    m.set_payload(t, s);
    prepend(t);
  };
  for (;;) {
    NodeRole r = n.role(p);
    if (r == Root || r == SavedRoot) {
      prepend_symbol(n.link(p));
      break;
    }
    switch (r) {
      case Subscript: {
        prepend(in.values.make_number_token(n.subscript(p)));
        // The subscript list ends at the owner's collective entry.
        WordPtr q = p;
        do q = n.link(q);
        while (n.role(q) != Attribute);
        p = n.owner(q);
        break;
      }
      case Attribute:
        prepend_symbol(n.attr_key(p));
        p = n.owner(p);
        break;
      case StructureSelf:
        // Followed by the collective entry, whose owner is the structure.
        p = n.owner(n.link(p));
        break;
      default:
        in.errors.internal_error(P::ConfusionVariableName);
    }
  }
  if (n.role(p) == SavedRoot) pr.emit_string(P::SavedRootMark);
  // The count of characters goes on from where it stands: a name can be
  // part of a longer line, such as a capsule in the error context.
  in.input.show_tokens(list, no_word, INT32_MAX, pr.chars_printed);
  in.values.free_token_list(list);
}

void emit_rescale_marks(Interpreter& in, int32_t serial) {
  for (int32_t w = serial % serial_step; w > 0; w -= 2)
    in.printer.emit_string(P::RescaleMark);
}

void show_dep_list(Interpreter& in, WordPtr p, ValueType t) {
  ValueNodes n{in.memory};
  Printer& pr = in.printer;
  bool first = true;
  for (WordPtr q = n.term_var(p); q != no_word; p = n.next_term(p), q = n.term_var(p)) {
    int32_t c = n.coef(p);
    int32_t m = saturated_magnitude(c);
    if (t == NumericDependent) m = fraction_to_scaled(m);
    if (c < 0)
      pr.emit_char('-');
    else if (!first)
      pr.emit_char('+');
    first = false;
    if (m != unity) pr.emit_scaled(m);
    if (n.type(q) != NumericIndependent)
      in.errors.internal_error(P::ConfusionIndependentName);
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

// Dependency lists, the chain of dependents, and the solution of equations.
#include "interp/values/equations.h"

#include <cstdint>
#include <vector>

#include "interp/interpreter.h"
#include "interp/numbers/wrapping.h"
#include "interp/values/value_names.h"
#include "pool_strings.h"

namespace sv {

namespace P = PoolString;

namespace {

// Coefficients and constants are combined without saturation where the
// arithmetic says plain addition; the sum wraps as 32-bit arithmetic does.

int32_t threshold_of(ValueType t) {
  // Terms under the limit are dropped, and the limit follows the unit of the finished list: a
  // coefficient of 1.0 is 2^28 in a Fraction list but 65536 in a Scaled one. A sum of two
  // coefficients is held to this full threshold.
  return t == NumericDependent ? fraction_threshold : scaled_threshold;
}
int32_t half_threshold_of(ValueType t) {
  // The lower limit applies to a single product or quotient, which is kept only when its magnitude
  // exceeds it.
  return t == NumericDependent ? half_fraction_threshold : half_scaled_threshold;
}

// A magnitude of 8.0 for dividing a Fraction list into a Scaled one: below
// it the divisor can be scaled up by 4096 without overflow.
constexpr int32_t small_divisor = 524288;
// The coefficient bound less one, the limit of products that stay Fraction
// lists.
constexpr int32_t product_bound = coefficient_bound - 1;
// The serial number's rescaling bits hold 2k for k rescalings; at 62 they
// are full.
constexpr int32_t full_rescale_marks = 62;
// A value of this magnitude (4096.0) or more may draw the large-value
// warning when it becomes known.
constexpr int32_t large_value = 268435456;

}  // namespace

Equations::Equations(Interpreter& in) : in_(in), mem_(in.memory), nodes_{in.memory} {}

// last_term is the constant term of the list built last, which attach_dependency relies on.
// guard_coefficients is off only while equate_numeric adds its two sides. rescale_pending is
// raised by check_coefficient_bound and cleared by rescale_independents.
void Equations::init_equations() {
  last_term = no_word;
  guard_coefficients = true;
  rescale_pending = false;
}

// --- Lists -------------------------------------------------------------------------

WordPtr Equations::new_term(WordPtr var, int32_t coef) {
  // The link of the new term is not set here; the caller has to chain it. For a constant term that
  // happens when attach_dependency ties it to the next dependent.
  WordPtr t = mem_.take_block(term_node_size);
  nodes_.set_term_var(t, var);
  nodes_.set_coef(t, coef);
  return t;
}

// A term without a variable ends a list, so this is also the shortest list there is. Its number is
// Scaled in both list types.
WordPtr Equations::constant_term(Scaled v) {
  last_term = new_term(no_word, v);
  return last_term;
}

WordPtr Equations::dep_of_independent(WordPtr p) {
  // The low part of the serial holds 2k after k rescalings, and each rescaling divided the
  // variable's coefficients by 4. With m = 0 the coefficient is 2^28, that is 1.0; with m = 2 it
  // is 2^26, or 0.25. Beyond 28 the shift would be negative, so the list is just the constant 0
  // and the head equals last_term, which equate_numeric tests for.
  int32_t m = nodes_.value(p) % serial_step;
  WordPtr c = constant_term(0);
  if (m > 28) return c;
  WordPtr t = new_term(p, int32_t(1) << (28 - m));
  nodes_.set_next_term(t, c);
  return t;
}

// The constant term is copied too and left in last_term, so the copy can go straight to
// attach_dependency. The copied constant has no chain link yet.
WordPtr Equations::dep_copy(WordPtr p) {
  WordPtr head = new_term(nodes_.term_var(p), nodes_.coef(p));
  WordPtr r = head;
  while (nodes_.term_var(p) != no_word) {
    p = nodes_.next_term(p);
    WordPtr q = new_term(nodes_.term_var(p), nodes_.coef(p));
    nodes_.set_next_term(r, q);
    r = q;
  }
  last_term = r;
  return head;
}

// In an attached list the link of the constant leads to the next dependent, so callers use this
// both to find the number and to step along the chain.
WordPtr Equations::constant_of(WordPtr p) {
  while (nodes_.term_var(p) != no_word) p = nodes_.next_term(p);
  return p;
}

void Equations::free_dep_list(WordPtr p) {
  // The constant term's chain leads on to the next dependent: stop there.
  for (;;) {
    WordPtr q = p;
    bool last = nodes_.term_var(q) == no_word;
    // The link has to be read before the block is given back. An attached list must first be taken
    // out with unlink_dependent, or its neighbours would still point at the freed constant.
    p = nodes_.next_term(q);
    mem_.give_block(q, term_node_size);
    if (last) return;
  }
}

// The constant is not counted. Magnitudes are taken in 64 bits because that of the smallest 32-bit
// number, 2^31, does not fit; it comes back as 2^31 - 1.
int32_t Equations::dep_max_coefficient(WordPtr p) {
  int64_t m = 0;
  for (; nodes_.term_var(p) != no_word; p = nodes_.next_term(p))
    m = std::max(m, wide_magnitude(nodes_.coef(p)));
  return int32_t(std::min<int64_t>(m, INT32_MAX));
}

// The constant changes sign along with the coefficients, so the list stands for the negated value.
// Wrapping keeps the smallest 32-bit number defined: it stays as it is.
void Equations::dep_negate(WordPtr p) {
  for (;;) {
    nodes_.set_coef(p, wrap_neg(nodes_.coef(p)));
    if (nodes_.term_var(p) == no_word) return;
    p = nodes_.next_term(p);
  }
}

// Only a mark is left here, since the caller is still walking the lists. Until
// rescale_independents runs, the variable's type is TypeUnset instead of NumericIndependent, so an
// operation that can set the mark must end by checking rescale_pending.
void Equations::check_coefficient_bound(WordPtr term) {
  if (wide_magnitude(nodes_.coef(term)) >= coefficient_bound && guard_coefficients) {
    nodes_.set_type(nodes_.term_var(term), TypeUnset);
    rescale_pending = true;
  }
}

// The merge of p and q (times f when multiply) in decreasing serial order,
// built behind scratch_head. p's terms and constant are reused; q is left.
WordPtr Equations::merge_lists(WordPtr p, int32_t f, WordPtr q, ValueType t, ValueType tt,
                               bool multiply) {
  Arithmetic& a = in_.arith;
  const int32_t threshold = threshold_of(t);
  const int32_t half = half_threshold_of(t);
  // The factor f is in the unit of the result type t, and q's coefficients are in the unit of tt.
  // For a Scaled p and a Fraction q with f = unity, a coefficient 2^28 becomes 2^28 * 65536 / 2^28
  // = 65536, which is 1.0 in Scaled.
  auto times_f = [&](int32_t c) {
    return tt == NumericDependent ? a.fraction_product(c, f) : a.scaled_product(c, f);
  };
  WordPtr r = scratch_head;
  // The constant term has serial 0, below that of a variable, so the list with the higher serial
  // moves on until both stand at their constants.
  int32_t pv = nodes_.term_serial(p);
  int32_t qv = nodes_.term_serial(q);
  for (;;) {
    if (pv == qv) {
      if (pv == 0) break;
      int32_t v = wrap_add(nodes_.coef(p), multiply ? times_f(nodes_.coef(q)) : nodes_.coef(q));
      nodes_.set_coef(p, v);
      WordPtr s = p;
      p = nodes_.next_term(p);
      // Terms that cancel, wholly or nearly, leave the list here. The block can be freed because p
      // has already moved on and r still points at the last term kept.
      if (wide_magnitude(v) < threshold) {
        mem_.give_block(s, term_node_size);
      } else {
        check_coefficient_bound(s);
        nodes_.set_next_term(r, s);
        r = s;
      }
      pv = nodes_.term_serial(p);
      q = nodes_.next_term(q);
      qv = nodes_.term_serial(q);
    } else if (pv < qv) {
      // Only q has this variable. A plain sum copies the term unchanged; a product can shrink
      // below the limit and vanish or grow past the coefficient bound, so it is tested both ways.
      if (!multiply) {
        WordPtr s = new_term(nodes_.term_var(q), nodes_.coef(q));
        nodes_.set_next_term(r, s);
        r = s;
      } else if (int32_t v = times_f(nodes_.coef(q)); wide_magnitude(v) > half) {
        WordPtr s = new_term(nodes_.term_var(q), v);
        check_coefficient_bound(s);
        nodes_.set_next_term(r, s);
        r = s;
      }
      q = nodes_.next_term(q);
      qv = nodes_.term_serial(q);
    } else {
      // Only p has this variable, so its own node is linked in again with its coefficient
      // untouched.
      nodes_.set_next_term(r, p);
      r = p;
      p = nodes_.next_term(p);
      pv = nodes_.term_serial(p);
    }
  }
  int32_t c = nodes_.coef(q);
  // Here the choice goes by t and not by tt: the constant is Scaled whichever type q has, so only
  // the unit of f matters.
  if (multiply) c = t == NumericDependent ? a.fraction_product(c, f) : a.scaled_product(c, f);
  nodes_.set_coef(p, a.add_saturating(nodes_.coef(p), c));
  // The result ends in p's own constant node. When p belongs to a dependent, the chain link stored
  // in that node therefore survives, and the dependent need not be attached again.
  nodes_.set_next_term(r, p);
  last_term = p;
  return nodes_.next_term(scratch_head);
}

// With multiply false the factor is not looked at; unity only fills its place. Both lists must be
// of type t.
WordPtr Equations::dep_add(WordPtr p, WordPtr q, ValueType t) {
  return merge_lists(p, unity, q, t, t, false);
}

WordPtr Equations::dep_add_scaled_multiple(WordPtr p, int32_t f, WordPtr q, ValueType t,
                                           ValueType tt) {
  return merge_lists(p, f, q, t, tt, true);
}

// Works in place and keeps the constant node, so an attached list stays in the chain. A scaled
// factor on a Fraction list with t1 Scaled goes through fraction_product, which changes the unit
// as well: 2^28 (1.0) times 196608 (3.0) gives 196608.
WordPtr Equations::dep_multiply(WordPtr p, int32_t v, ValueType t0, ValueType t1,
                                bool v_is_scaled) {
  Arithmetic& a = in_.arith;
  const int32_t half = half_threshold_of(t1);
  WordPtr r = scratch_head;
  nodes_.set_next_term(r, p);
  WordPtr q = p;
  for (; nodes_.term_var(q) != no_word; q = nodes_.next_term(r)) {
    int32_t c = nodes_.coef(q);
    int32_t w = t0 == t1 && v_is_scaled ? a.scaled_product(v, c) : a.fraction_product(v, c);
    if (wide_magnitude(w) <= half) {
      nodes_.set_next_term(r, nodes_.next_term(q));
      mem_.give_block(q, term_node_size);
    } else {
      nodes_.set_coef(q, w);
      check_coefficient_bound(q);
      r = q;
    }
  }
  int32_t c = nodes_.coef(q);
  // The constant keeps its Scaled unit whatever t0 and t1 are, so only the unit of v decides which
  // product is used.
  nodes_.set_coef(q, v_is_scaled ? a.scaled_product(c, v) : a.fraction_product(c, v));
  return nodes_.next_term(scratch_head);
}

WordPtr Equations::dep_divide(WordPtr p, Scaled v, ValueType t0, ValueType t1) {
  Arithmetic& a = in_.arith;
  const int32_t half = half_threshold_of(t1);
  WordPtr r = scratch_head;
  nodes_.set_next_term(r, p);
  WordPtr q = p;
  for (; nodes_.term_var(q) != no_word; q = nodes_.next_term(r)) {
    int32_t c = nodes_.coef(q);
    int32_t w;
    // With equal types the unit is kept. From Fraction to Scaled, the result must also shrink by
    // 4096: 2^28 (1.0) by 131072 (2.0) gives 2^28 * 2^16 / 2^29 = 32768, or 0.5. From 8.0 on, 4096
    // * v would reach 2^31 and overflow, so the coefficient is reduced first, at the cost of its
    // low bits.
    if (t0 == t1)
      w = a.scaled_quotient(c, v);
    else if (wide_magnitude(v) < small_divisor)
      w = a.scaled_quotient(c, 4096 * v);
    else
      w = a.scaled_quotient(fraction_to_scaled(c), v);
    if (wide_magnitude(w) <= half) {
      nodes_.set_next_term(r, nodes_.next_term(q));
      mem_.give_block(q, term_node_size);
    } else {
      nodes_.set_coef(q, w);
      check_coefficient_bound(q);
      r = q;
    }
  }
  nodes_.set_coef(q, a.scaled_quotient(nodes_.coef(q), v));
  return nodes_.next_term(scratch_head);
}

WordPtr Equations::dep_substitute(WordPtr p, WordPtr x, WordPtr q, ValueType t) {
  const int32_t sx = nodes_.value(x);
  WordPtr r = scratch_head;
  nodes_.set_next_term(r, p);
  WordPtr s = p;
  // Serials fall along the list, so the search can stop at the first one not above x's. If x is
  // not there, p goes back unchanged and last_term is not updated.
  while (nodes_.term_serial(s) > sx) {
    r = s;
    s = nodes_.next_term(s);
  }
  if (nodes_.term_var(s) != x) return p;
  int32_t v = nodes_.coef(s);
  nodes_.set_next_term(r, nodes_.next_term(s));
  mem_.give_block(s, term_node_size);
  // With x's term gone, its coefficient times q takes its place. The factor is in the unit of t
  // while q has to be a Fraction list. q is only read, so solve_linear can put the same list into
  // one dependent after another.
  return dep_add_scaled_multiple(nodes_.next_term(scratch_head), v, q, t, NumericDependent);
}

// --- The chain of dependents ---------------------------------------------------------

void Equations::attach_dependency(WordPtr q, WordPtr p) {
  // The new dependent goes to the front of a ring that runs from a dependent through its list's
  // constant to the next dependent. last_term must be the constant of p at this point. The back
  // pointer of the next dependent names that constant, not the node q.
  WordPtr r = nodes_.link(dependents_head);
  nodes_.set_dep_list(q, p);
  nodes_.set_chain_pred(q, dependents_head);
  nodes_.set_chain_pred(r, last_term);
  nodes_.set_link(last_term, r);
  nodes_.set_link(dependents_head, q);
}

void Equations::unlink_dependent(WordPtr p, WordPtr constant) {
  // The predecessor is either the head or the constant term of the list before, and both carry the
  // forward link. The list itself is left whole and loose for the caller to use or free.
  WordPtr pred = nodes_.chain_pred(p);
  WordPtr next = nodes_.link(constant);
  nodes_.set_link(pred, next);
  nodes_.set_chain_pred(next, pred);
}

void Equations::release_dependent(WordPtr p) {
  WordPtr list = nodes_.dep_list(p);
  // Unlinking comes first because it needs the link kept in the constant, which goes away with the
  // list.
  unlink_dependent(p, constant_of(list));
  free_dep_list(list);
}

void Equations::settle_known(WordPtr p, WordPtr q) {
  // The list is down to the constant q, whose link is still needed to close the chain, so q can be
  // freed only after this.
  unlink_dependent(p, q);
  Values& vals = in_.values;
  ValueType old_type = nodes_.type(p);
  Scaled v = nodes_.coef(q);
  nodes_.set_type(p, NumericKnown);
  nodes_.set_value(p, v);
  mem_.give_block(q, term_node_size);
  if (wide_magnitude(v) >= large_value) warn_large_value(v);
  if (in_.symbols.internal[int_trace_equations] > 0 && vals.is_traced(p)) {
    Printer& pr = in_.printer;
    pr.begin_trace();
    pr.start_line_with(P::SolvedVariableIntro);
    emit_variable_name(in_, p);
    pr.emit_char('=');
    pr.emit_scaled(v);
    pr.end_trace(false);
  }
  // The type from before the change tells whether the register held this very node. If so, the
  // register takes the number and the node is freed, so callers must not touch p afterwards.
  if (vals.current_type == old_type && vals.current_node() == p) {
    vals.current_type = NumericKnown;
    vals.current_value = v;
    mem_.give_block(p, value_node_size);
  }
}

void Equations::warn_large_value(Scaled x) {
  if (in_.symbols.internal[int_warn_large] <= 0) return;
  Errors& e = in_.errors;
  e.error_head(P::ValueTooLarge);
  in_.printer.emit_scaled(x);
  in_.printer.emit_char(')');
  e.set_help({P::HelpValueTooLarge1, P::HelpValueTooLarge2,
              P::HelpValueTooLarge3, P::HelpValueTooLarge4});
  e.report_error();
}

// Marked variables have type TypeUnset; while their terms are divided they
// have type VoidResult. A variable whose rescaling bits are full is not
// rescaled again (its bits would carry into the serial number proper): it
// keeps its large coefficients instead.
void Equations::rescale_independents() {
  std::vector<WordPtr> rescaled;
  WordPtr r = nodes_.link(dependents_head);
  while (r != dependents_head) {
    // The variable's own list field heads the walk, so the first term is
    // removed like any other.
    WordPtr pred = WordPtr(r + 1);
    // The walk goes over attached lists only; a list held loose by a caller would miss the
    // division by 4.
    WordPtr s = nodes_.dep_list(r);
    while (nodes_.term_var(s) != no_word) {
      WordPtr u = nodes_.term_var(s);
      // The first meeting with a marked variable settles its fate, and the changed type keeps
      // later meetings from recording it twice.
      if (nodes_.type(u) == TypeUnset) {
        if (nodes_.value(u) % serial_step >= full_rescale_marks) {
          nodes_.set_type(u, NumericIndependent);
        } else {
          nodes_.set_type(u, VoidResult);
          rescaled.push_back(u);
        }
      }
      if (nodes_.type(u) == VoidResult) {
        // The quotient is cut toward zero, so coefficients from -3 to 3 disappear together with
        // their term.
        int32_t c = nodes_.coef(s) / 4;
        if (c == 0) {
          nodes_.set_link(pred, nodes_.next_term(s));
          mem_.give_block(s, term_node_size);
          s = nodes_.link(pred);
          continue;
        }
        nodes_.set_coef(s, c);
      }
      pred = s;
      s = nodes_.next_term(s);
    }
    // The way to the next dependent is read now because settle_known frees the constant s.
    WordPtr next = nodes_.link(s);
    if (nodes_.dep_list(r) == s) settle_known(r, s);
    r = next;
  }
  // The variable now stands for four times what it did, which makes up for the division by 4, and
  // 2 more in its marks records that. Marks of 60 become 62, the full count; as the serial proper
  // does not change, the lists keep their order.
  for (WordPtr u : rescaled) {
    nodes_.set_type(u, NumericIndependent);
    nodes_.set_value(u, nodes_.value(u) + 2);
  }
  rescale_pending = false;
}

// --- Solving -------------------------------------------------------------------------

void Equations::solve_linear(WordPtr p, ValueType t) {
  Arithmetic& a = in_.arith;
  Values& vals = in_.values;
  // The pivot: the largest coefficient; of equal ones the first (the
  // newest variable).
  WordPtr pivot = no_word;
  int64_t largest = 0;
  for (WordPtr q = p; nodes_.term_var(q) != no_word; q = nodes_.next_term(q)) {
    if (wide_magnitude(nodes_.coef(q)) > largest) {
      largest = wide_magnitude(nodes_.coef(q));
      pivot = q;
    }
  }
  // The list must have at least one variable term, or there is no pivot; equate_numeric checks
  // this before the call.
  const WordPtr x = nodes_.term_var(pivot);
  const int32_t v = nodes_.coef(pivot);
  const int32_t n = nodes_.value(x);

  // x = the other terms divided by -v.
  WordPtr r = scratch_head;
  nodes_.set_next_term(r, p);
  WordPtr q = p;
  for (; nodes_.term_var(q) != no_word; q = nodes_.next_term(r)) {
    // Numerator and pivot share a unit, so the quotient is a Fraction whatever t was, and at most
    // 1.0 in size since the pivot is the largest. For 2x + y - 6 = 0, y gets -0.5.
    int32_t w = q == pivot ? 0 : a.fraction_quotient(nodes_.coef(q), v);
    if (q == pivot || wide_magnitude(w) <= half_fraction_threshold) {
      nodes_.set_next_term(r, nodes_.next_term(q));
      mem_.give_block(q, term_node_size);
    } else {
      nodes_.set_coef(q, wrap_neg(w));
      r = q;
    }
  }
  // The constant is Scaled while v is in the unit of t, hence two kinds of quotient. In the
  // example, -6.0 by 2.0, negated, gives x = -0.5y + 3. For v = -1.0 the constant would come out
  // unchanged, so the division is skipped.
  if (t == NumericScaledDependent)
    nodes_.set_coef(q, wrap_neg(a.scaled_quotient(nodes_.coef(q), v)));
  else if (v != -fraction_one)
    nodes_.set_coef(q, wrap_neg(a.fraction_quotient(nodes_.coef(q), v)));
  p = nodes_.next_term(scratch_head);

  if (in_.symbols.internal[int_trace_equations] > 0 && vals.is_traced(x)) trace_solved(x, p);

  // Every dependent that mentions x.
  for (r = nodes_.link(dependents_head); r != dependents_head;) {
    WordPtr s = dep_substitute(nodes_.dep_list(r), x, p, nodes_.type(r));
    nodes_.set_dep_list(r, s);
    // The next dependent has to be found before settle_known frees the constant.
    WordPtr next = nodes_.link(constant_of(s));
    if (nodes_.term_var(s) == no_word) settle_known(r, s);
    r = next;
  }

  // x stood for 2^m times itself after m/2 rescalings.
  if (int32_t m = n % serial_step; m > 0) {
    r = scratch_head;
    nodes_.set_next_term(r, p);
    for (q = p;; q = nodes_.next_term(r)) {
      // The dependents' coefficients refer to the rescaled x, so they got the undivided list; x
      // itself needs the divided one. With m = 2, a constant of 12.0 becomes 3.0. For m above 30
      // the divisor would not fit in 32 bits, and the quotient is taken as 0.
      int32_t w = m > 30 ? 0 : nodes_.coef(q) / (int32_t(1) << m);
      if (nodes_.term_var(q) == no_word) {
        nodes_.set_coef(q, w);
        break;
      }
      if (wide_magnitude(w) <= half_fraction_threshold) {
        nodes_.set_next_term(r, nodes_.next_term(q));
        mem_.give_block(q, term_node_size);
      } else {
        nodes_.set_coef(q, w);
        r = q;
      }
    }
    p = nodes_.next_term(scratch_head);
  }

  if (nodes_.term_var(p) == no_word) {
    Scaled value = nodes_.coef(p);
    nodes_.set_type(x, NumericKnown);
    nodes_.set_value(x, value);
    if (wide_magnitude(value) >= large_value) warn_large_value(value);
    mem_.give_block(p, term_node_size);
    if (vals.current_type == NumericIndependent && vals.current_node() == x) {
      // The register was this same node, so it takes over the number and the node is freed.
      vals.current_type = NumericKnown;
      vals.current_value = value;
      mem_.give_block(x, value_node_size);
    }
  } else {
    nodes_.set_type(x, NumericDependent);
    // The substitutions above moved last_term to other lists, so it is set again before
    // attach_dependency uses it.
    last_term = constant_of(p);
    attach_dependency(x, p);
    if (vals.current_type == NumericIndependent && vals.current_node() == x)
      vals.current_type = NumericDependent;
  }
  // Rescaling waits until x's own list is in the chain, so that it is divided like the others.
  if (rescale_pending) rescale_independents();
}

void Equations::emit_rescale_marks(int32_t serial) { sv::emit_rescale_marks(in_, serial); }

// Called while x is still independent: its value must still be the serial for the marks to print.
void Equations::trace_solved(WordPtr x, WordPtr p) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with(P::DependentVariableIntro);
  emit_variable_name(in_, x);
  emit_rescale_marks(nodes_.value(x));
  pr.emit_char('=');
  show_dep_list(in_, p, NumericDependent);
  pr.end_trace(false);
}

// Takes p out of each dependent list. The dependent pp with the largest coefficient of p becomes
// independent in its place, and p is rewritten in terms of pp in the others.
void Equations::eliminate_independent(WordPtr p) {
  // For each list type: the term with the largest coefficient of p so far,
  // and the stack of the other terms of p, linked through their chains.
  struct Gathered {
    int64_t largest = 0;
    WordPtr holder = no_word;
    WordPtr others = no_word;
  };
  Gathered fraction_terms, scaled_terms;
  auto push = [&](Gathered& g, WordPtr s) {
    nodes_.set_next_term(s, g.others);
    g.others = s;
  };

  for (WordPtr r = nodes_.link(dependents_head); r != dependents_head;) {
    WordPtr pred = WordPtr(r + 1);
    WordPtr s = nodes_.dep_list(r);
    while (nodes_.term_var(s) != no_word) {
      if (nodes_.term_var(s) != p) {
        pred = s;
        s = nodes_.next_term(s);
        continue;
      }
      nodes_.set_link(pred, nodes_.next_term(s));
      // Once cut out of its list, the term no longer needs to name p; the field now records which
      // dependent it came from.
      nodes_.set_term_var(s, r);
      Gathered& g = nodes_.type(r) == NumericDependent ? fraction_terms : scaled_terms;
      if (wide_magnitude(nodes_.coef(s)) > g.largest) {
        if (g.holder != no_word) push(g, g.holder);
        g.holder = s;
        g.largest = wide_magnitude(nodes_.coef(s));
      } else {
        push(g, s);
      }
      s = nodes_.link(pred);
    }
    r = nodes_.link(s);
  }
  // No dependent mentions p, so nothing has to be rewritten.
  if (fraction_terms.largest == 0 && scaled_terms.largest == 0) return;

  // The list type of the new independent: Fraction unless the Scaled terms
  // are the larger.
  const ValueType t = fraction_terms.largest / 4096 >= scaled_terms.largest
                          ? NumericDependent
                          : NumericScaledDependent;
  // Dividing by 4096 brings the Fraction maximum to Scaled units: 2^28 becomes 65536 and wins over
  // a Scaled 32768. On a tie the Fraction list is chosen.
  Gathered& chosen = t == NumericDependent ? fraction_terms : scaled_terms;
  Gathered& other = t == NumericDependent ? scaled_terms : fraction_terms;
  const WordPtr s = chosen.holder;
  const WordPtr pp = nodes_.term_var(s);
  const int32_t v = nodes_.coef(s);
  Values& vals = in_.values;

  // pp = v*p + rest becomes the independent, and s = -pp + rest = -v*p.
  nodes_.set_coef(s, t == NumericDependent ? -fraction_one : -unity);
  WordPtr rest = nodes_.dep_list(pp);
  // The term for pp goes in front of the old list, so pp's new serial has to be higher than those
  // in rest for the falling order to hold.
  nodes_.set_next_term(s, rest);
  // The chain links of pp are used here, before make_independent gives the node a new value.
  unlink_dependent(pp, constant_of(rest));
  vals.make_independent(pp);
  if (vals.current_type == t && vals.current_node() == pp) vals.current_type = NumericIndependent;

  if (in_.symbols.internal[int_trace_equations] > 0 && vals.is_traced(p)) {
    // The largest magnitude equals that of v and is printed as a Scaled number; the sign is worked
    // out from v in trace_elimination.
    int32_t shown = int32_t(chosen.largest);
    if (t == NumericDependent) shown = fraction_to_scaled(shown);
    trace_elimination(p, v, shown, t, s);
  }

  // Only the chosen holder is used up as s. The largest term of the other type belongs to a
  // dependent that still has to be rewritten.
  if (other.holder != no_word) push(other, other.holder);
  Arithmetic& a = in_.arith;
  for (Gathered* g : {&fraction_terms, &scaled_terms}) {
    for (WordPtr q = g->others; q != no_word;) {
      WordPtr next = nodes_.next_term(q);
      WordPtr r = nodes_.term_var(q);
      // The dependent r lost c*p. Since s = -v*p, it gets back s times c/(-v): with c = 1.0 and v
      // = 2.0 the factor is -0.5, and as s starts with -pp, r gains 0.5 of pp.
      int32_t c = nodes_.coef(q);
      if (t == NumericScaledDependent) {
        // A Scaled s cannot be added to a Fraction list, so r's list is turned into a Scaled one
        // through a division by 1.0. c was taken from that list and changes unit with it, as does
        // the register's type if it holds r.
        if (nodes_.type(r) == NumericDependent) {
          nodes_.set_dep_list(
              r, dep_divide(nodes_.dep_list(r), unity, NumericDependent, NumericScaledDependent));
          nodes_.set_type(r, NumericScaledDependent);
          c = fraction_to_scaled(c);
          if (vals.current_type == NumericDependent && vals.current_node() == r)
            vals.current_type = NumericScaledDependent;
        }
        nodes_.set_dep_list(
            r, dep_add_scaled_multiple(nodes_.dep_list(r), a.scaled_quotient(c, wrap_neg(v)), s,
                                       NumericScaledDependent, NumericScaledDependent));
      } else {
        nodes_.set_dep_list(
            r, dep_add_scaled_multiple(nodes_.dep_list(r), a.fraction_quotient(c, wrap_neg(v)), s,
                                       nodes_.type(r), NumericDependent));
      }
      WordPtr list = nodes_.dep_list(r);
      if (nodes_.term_var(list) == no_word) settle_known(r, list);
      mem_.give_block(q, term_node_size);
      q = next;
    }
  }
  // The merges only read s, so it is freed once, after the last of them.
  free_dep_list(s);
  if (rescale_pending) rescale_independents();
  a.report_pending_overflow();
}

void Equations::trace_elimination(WordPtr p, int32_t v, int32_t shown, ValueType t, WordPtr s) {
  Printer& pr = in_.printer;
  pr.begin_trace();
  pr.start_line_with(P::EliminationIntro);
  // The left side is -v*p, so a positive v prints a minus sign. A coefficient of 1.0 is left out.
  if (v > 0) pr.emit_char('-');
  if (shown != unity) pr.emit_scaled(shown);
  emit_variable_name(in_, p);
  emit_rescale_marks(nodes_.value(p));
  if (t == NumericDependent)
    pr.emit_char('=');
  else
    pr.emit_string(P::ScaledDependentEquals);
  show_dep_list(in_, s, t);
  pr.end_trace(false);
}

// --- Multiplying and dividing a dependent value ------------------------------------------

void Equations::scale_current(WordPtr p, int32_t v, bool v_is_scaled) {
  Arithmetic& a = in_.arith;
  Values& vals = in_.values;
  auto times = [&](int32_t x) {
    return v_is_scaled ? a.scaled_product(x, v) : a.fraction_product(x, v);
  };
  if (p != no_word && nodes_.type(p) == NumericKnown) {
    nodes_.set_value(p, times(nodes_.value(p)));
    return;
  }
  if (p == no_word && vals.current_type == NumericKnown) {
    vals.current_value = times(vals.current_value);
    return;
  }
  // From here on the value must be a dependent one, with a list to work on; known values were
  // handled above.
  WordPtr q = p != no_word ? p : vals.current_node();
  ValueType t = nodes_.type(q);
  ValueType s = t;
  WordPtr list = nodes_.dep_list(q);
  // If the largest coefficient times |v| reaches product_bound, the product is built as a Scaled
  // list, whose numbers are 4096 times smaller for the same value.
  if (t == NumericDependent && v_is_scaled &&
      compare_products(dep_max_coefficient(list), int32_t(wide_magnitude(v)), product_bound, unity) >=
          0)
    s = NumericScaledDependent;
  finish_dependency(dep_multiply(list, v, t, s, v_is_scaled), p, s);
}

void Equations::divide_current(WordPtr p, Scaled v) {
  Arithmetic& a = in_.arith;
  Values& vals = in_.values;
  if (p != no_word && nodes_.type(p) == NumericKnown) {
    nodes_.set_value(p, a.scaled_quotient(nodes_.value(p), v));
    return;
  }
  if (p == no_word && vals.current_type == NumericKnown) {
    vals.current_value = a.scaled_quotient(vals.current_value, v);
    return;
  }
  WordPtr q = p != no_word ? p : vals.current_node();
  ValueType t = nodes_.type(q);
  ValueType s = t;
  WordPtr list = nodes_.dep_list(q);
  // The mirrored test: max / |v| >= product_bound, written as two products to avoid dividing. It
  // is small divisors that force the change to a Scaled list.
  if (t == NumericDependent && compare_products(dep_max_coefficient(list), unity, product_bound,
                                                int32_t(wide_magnitude(v))) >= 0)
    s = NumericScaledDependent;
  finish_dependency(dep_divide(list, v, t, s), p, s);
}

void Equations::finish_dependency(WordPtr v, WordPtr q, ValueType t) {
  Values& vals = in_.values;
  WordPtr target = q != no_word ? q : vals.current_node();
  // dep_multiply and dep_divide kept the constant node, so storing the new head is enough and the
  // chain stays whole. List and type are set before a possible release so that the node is a
  // consistent dependent then.
  nodes_.set_dep_list(target, v);
  nodes_.set_type(target, t);
  if (nodes_.term_var(v) == no_word) {
    // The number is copied out before the old value, and the list with it, is released.
    Scaled c = nodes_.coef(v);
    if (q == no_word) {
      vals.replace_current(c);
    } else {
      vals.release_value(q);
      nodes_.set_type(q, NumericKnown);
      nodes_.set_value(q, c);
    }
  } else if (q == no_word) {
    vals.current_type = t;
  }
  if (rescale_pending) rescale_independents();
}

// --- Equations -----------------------------------------------------------------------

void Equations::report_redundant() {
  Errors& e = in_.errors;
  e.error_head(P::RedundantEquation);
  e.set_help({P::HelpRedundant1, P::HelpRedundant2});
  e.report_error();
}

void Equations::report_inconsistent(Scaled off_by) {
  Errors& e = in_.errors;
  e.error_head(P::InconsistentEquation);
  in_.printer.emit_string(P::OffByIntro);
  in_.printer.emit_scaled(off_by);
  in_.printer.emit_char(')');
  e.set_help({P::HelpInconsistent, P::HelpEquationIgnored});
  e.report_error();
}

void Equations::equate_numeric(WordPtr l, WordPtr r) {
  Values& vals = in_.values;
  // The left side, negated, as list p of type t with constant term q.
  WordPtr p;
  WordPtr q;
  ValueType t = NumericDependent;
  switch (nodes_.type(l)) {
    case NumericKnown:
      // A bare constant serves as a list of its own, so head and constant are the same node.
      p = q = constant_term(wrap_neg(nodes_.value(l)));
      break;
    case NumericIndependent:
      p = dep_of_independent(l);
      q = last_term;
      // When the variable has too many marks for a coefficient, p is the constant term and there
      // is nothing to negate.
      if (p != q) nodes_.set_coef(p, wrap_neg(nodes_.coef(p)));
      break;
    default:
      p = nodes_.dep_list(l);
      t = nodes_.type(l);
      q = constant_of(p);
      // The list of l is taken over, not copied. It leaves the chain first, and l is then set to a
      // known 0 so that a later release of l does not reach the list.
      unlink_dependent(l, q);
      dep_negate(p);
      nodes_.set_type(l, NumericKnown);
      nodes_.set_value(l, 0);
      break;
  }

  // Plus the right side.
  const ValueType rt = r != no_word ? nodes_.type(r) : vals.current_type;
  const WordPtr rn = r != no_word ? r : vals.current_node();
  if (rt == NumericKnown) {
    // A known right side changes the constant alone.
    nodes_.set_coef(q,
                    wrap_add(nodes_.coef(q), r != no_word ? nodes_.value(r) : vals.current_value));
  } else {
    WordPtr pp;
    ValueType tt = NumericDependent;
    bool temporary = rt == NumericIndependent;
    if (temporary) {
      pp = dep_of_independent(rn);
    } else {
      pp = nodes_.dep_list(rn);
      tt = nodes_.type(rn);
    }
    // The sum is a loose list outside the chain, where rescale_independents would not reach it.
    // Large coefficients are let through, since solve_linear soon divides them by the largest one.
    guard_coefficients = false;
    if (t == tt) {
      p = dep_add(p, pp, t);
    } else if (t == NumericScaledDependent) {
      p = dep_add_scaled_multiple(p, unity, pp, NumericScaledDependent, NumericDependent);
    } else {
      // The left side is a Fraction list and the right a Scaled one, so the left coefficients are
      // converted first. The constant is Scaled already and is left out.
      for (WordPtr s = p; nodes_.term_var(s) != no_word; s = nodes_.next_term(s))
        nodes_.set_coef(s, fraction_to_scaled(nodes_.coef(s)));
      p = dep_add(p, pp, NumericScaledDependent);
      t = NumericScaledDependent;
    }
    guard_coefficients = true;
    // A list made just for this sum is freed; a dependent right side still owns its list, which
    // the merge only read.
    if (temporary) free_dep_list(pp);
  }

  if (nodes_.term_var(p) != no_word) {
    solve_linear(p, t);
    if (r == no_word && current_holds_node(vals.current_type) &&
        nodes_.type(vals.current_node()) == NumericKnown) {
      WordPtr c = vals.current_node();
      vals.current_type = NumericKnown;
      vals.current_value = nodes_.value(c);
      mem_.give_block(c, value_node_size);
    }
    return;
  }
  // No variable is left, so the constant is the right side minus the left: 3 = 5 leaves 2.
  // Differences within the tolerance count as equal. With r given, as for tuple components,
  // equality passes without a message.
  Scaled off_by = nodes_.coef(p);
  mem_.give_block(p, term_node_size);
  if (wide_magnitude(off_by) > inconsistency_tolerance)
    report_inconsistent(off_by);
  else if (r == no_word)
    report_redundant();
}

void Equations::equate_tuples(WordPtr lhs) {
  Values& vals = in_.values;
  WordPtr rhs = vals.current_node();
  // A value of 0 marks a tuple without component nodes, so they are set up before the two are
  // walked in step.
  if (nodes_.value(lhs) == 0) vals.init_tuple(lhs);
  if (nodes_.value(rhs) == 0) vals.init_tuple(rhs);
  WordPtr l = nodes_.value_node(lhs);
  WordPtr r = nodes_.value_node(rhs);
  // Components lie two words apart and are equated from the last to the first: with a size of 4,
  // at offsets 2 and then 0. Each one may change values that the next one uses.
  for (int k = tuple_size(nodes_.type(lhs)) - 2; k >= 0; k -= 2)
    equate_numeric(WordPtr(l + k), WordPtr(r + k));
}

void Equations::report_equation_impossible(WordPtr lhs) {
  Errors& e = in_.errors;
  Printer& pr = in_.printer;
  auto emit_side = [&](ValueType t) {
    if (t > PairTuple)
      pr.emit_string(P::TypeNumber);
    else
      pr.emit_type_name(t);
  };
  e.show_bad_expression(lhs, P::EmptyString);
  e.show_bad_expression(no_word, P::EquationImpossible);
  emit_side(nodes_.type(lhs));
  pr.emit_char('=');
  emit_side(in_.values.current_type);
  pr.emit_char(')');
  e.set_help({P::HelpEquationImpossible1, P::HelpEquationImpossible2});
  e.report_error();
}

void Equations::equate_values(WordPtr lhs) {
  Values& vals = in_.values;
  Errors& e = in_.errors;
  const ValueType t = nodes_.type(lhs);
  // A pair equated to an unknown path stands for the path of that one point.
  if (t == PathUnknown && vals.current_type == PairTuple) in_.operators.pair_as_path();
  // Read only now because turning the pair into a path can change the type of the register.
  const ValueType c = vals.current_type;
  bool possible = true;
  switch (t) {
    case BooleanKnown:
    case StringKnown:
    case PenKnown:
    case PathKnown:
    case PictureKnown:
      // An unknown type is numbered one above its known counterpart; settle_ring relies on the
      // same order.
      if (c == t + 1) {
        WordPtr ring = vals.current_node();
        settle_ring(nodes_.value(lhs), ring, false);
        // The current capsule is now a known value like the rest of its
        // ring: the register takes the value and the capsule's reference.
        vals.current_type = t;
        vals.current_value = nodes_.value(ring);
        mem_.give_block(ring, value_node_size);
      } else if (c != t) {
        // A known pen, path or picture is not compared with the right side, so one message covers
        // both a redundant and a contradicting equation. Booleans and strings are compared below.
        possible = false;
      } else if (t == PenKnown || t == PathKnown || t == PictureKnown) {
        e.error_head(P::RedundantOrInconsistent);
        e.set_help({P::HelpRedundantOrInconsistent, P::HelpEquationIgnored});
        e.report_error();
      } else if (t == BooleanKnown
                     ? nodes_.value(lhs) == vals.current_value
                     : in_.pool.compare_strings(nodes_.value(lhs), vals.current_value) == 0) {
        report_redundant();
      } else {
        e.error_head(P::InconsistentEquation);
        e.set_help({P::HelpInconsistent, P::HelpEquationIgnored});
        e.report_error();
      }
      break;
    case BooleanUnknown:
    case StringUnknown:
    case PenUnknown:
    case PathUnknown:
    case PictureUnknown:
      if (c == t - 1)
        settle_ring(vals.current_value, lhs, true);
      else if (c == t)
        unite_rings(lhs, vals.current_node());
      else
        possible = false;
      break;
    case TransformTuple:
    case PairTuple:
      if (c == t)
        equate_tuples(lhs);
      else
        possible = false;
      break;
    case NumericKnown:
    case NumericDependent:
    case NumericScaledDependent:
    case NumericIndependent:
      if (is_numeric(c))
        equate_numeric(lhs, no_word);
      else
        possible = false;
      break;
    default:
      possible = false;
      break;
  }
  if (!possible) report_equation_impossible(lhs);
  in_.arith.report_pending_overflow();
  // The left side is used up here however the equation went, so the caller must not use lhs again.
  vals.release_value(lhs);
  mem_.give_block(lhs, value_node_size);
}

// A node alone in its ring is its own successor.
void Equations::settle_ring(int32_t v, WordPtr p, bool flush_p) {
  Values& vals = in_.values;
  const ValueType t = ValueType(nodes_.type(p) - 1);
  auto successor = [&](WordPtr q) {
    WordPtr next = nodes_.value_node(q);
    return next == no_word ? q : next;
  };
  // Each node of the ring must own its value: strings and pens are shared through one more
  // reference, paths and pictures are duplicated. The reference held on v itself stays with the
  // caller.
  auto known_copy = [&]() -> int32_t {
    switch (t) {
      case StringKnown:
        in_.pool.add_string_ref(v);
        return v;
      case PenKnown:
        mem_.inc_payload(WordPtr(v));
        return v;
      case PathKnown:
        return KnotNodes{mem_}.duplicate_path(WordPtr(v));
      case PictureKnown:
        return vals.copy_picture(WordPtr(v));
      default:
        return v;
    }
  };
  // The successor is taken first, since the next step may overwrite p's value, which is the link.
  WordPtr q = successor(p);
  if (flush_p) {
    // With flush_p the node p is about to be thrown away, so it is emptied instead of getting a
    // copy. The loop then stops on coming back to p; without flush_p it gives p its value last.
    nodes_.set_type(p, VoidResult);
    nodes_.set_value(p, 0);
    if (q == p) return;
  }
  for (;;) {
    // The value of q is both its ring link now and the place for the known value, so the link is
    // read before it is overwritten.
    WordPtr next = successor(q);
    nodes_.set_type(q, t);
    nodes_.set_value(q, known_copy());
    if (q == p) return;
    q = next;
    if (flush_p && q == p) return;
  }
}

void Equations::unite_rings(WordPtr p, WordPtr q) {
  auto successor = [&](WordPtr r) {
    WordPtr next = nodes_.value_node(r);
    return next == no_word ? r : next;
  };
  WordPtr r = p;
  do {
    // Both nodes are already in one ring, so the equation says nothing new. Going on would be
    // harmful, because the exchange of links below splits a ring when both nodes belong to it.
    if (r == q) {
      report_redundant();
      return;
    }
    r = successor(r);
  } while (r != p);
  // A node alone is a ring of one: link it to itself before splicing.
  if (nodes_.value(p) == 0) nodes_.set_value(p, p);
  if (nodes_.value(q) == 0) nodes_.set_value(q, q);
  // Exchanging the two links joins the rings: p to a to p and q to b to q become p to b to q to a
  // to p.
  int32_t pv = nodes_.value(p);
  nodes_.set_value(p, nodes_.value(q));
  nodes_.set_value(q, pv);
}

}  // namespace sv

// Dependency lists and linear equations. Every numeric unknown is known,
// independent, or dependent: a linear combination of independent variables
// plus a constant, held as a list of terms sorted by decreasing serial number
// of their variables and ending with the constant term. An equation between
// numeric values becomes a list that must equal zero; one independent of it
// is eliminated everywhere, and a dependent whose list loses its last
// variable term becomes known. Unknowns of the other types are kept in rings
// of values known to be equal.
//
// This component owns the list arithmetic with its thresholds, the chain of
// dependent variables (which starts at dependents_head), the rescaling of
// independents whose coefficients grow too large, the solution of an
// equation, the removal of an independent that goes out of use, and the
// dispatch of the equation statement by the types of its two sides.
#pragma once

#include <cstdint>

#include "interp/memory/word_memory.h"
#include "interp/types.h"
#include "interp/values/values.h"

namespace sv {

class Interpreter;

// A Fraction coefficient below this (about 0.00001) is dropped when two
// terms combine; a new or divided one of half this or less is dropped.
inline constexpr int32_t fraction_threshold = 2685;
inline constexpr int32_t half_fraction_threshold = 1342;
// The same for Scaled coefficients.
inline constexpr int32_t scaled_threshold = 8;
inline constexpr int32_t half_scaled_threshold = 4;
// A Fraction coefficient of this magnitude (7/3) marks its variable for
// rescaling.
inline constexpr int32_t coefficient_bound = 626349397;
// An equation left with a constant of at most this (about 0.001) is
// redundant; a larger one is inconsistent.
inline constexpr int32_t inconsistency_tolerance = 64;

class Equations {
 public:
  explicit Equations(Interpreter& in);
  Equations(const Equations&) = delete;
  Equations& operator=(const Equations&) = delete;

  // Start-up's initial values.
  void init_equations();

  // --- Lists ---------------------------------------------------------------------
  // A constant term with value v; it becomes last_term.
  WordPtr constant_term(Scaled v);
  // The list c*p + 0 for independent p, c = 2^(28-m) with m the rescalings
  // recorded in p's serial number; the constant 0 alone when m > 28.
  WordPtr dep_of_independent(WordPtr p);
  WordPtr dep_copy(WordPtr p);
  // The constant term that ends list p.
  WordPtr constant_of(WordPtr p);
  void free_dep_list(WordPtr p);
  int32_t dep_max_coefficient(WordPtr p);
  void dep_negate(WordPtr p);
  // p + q, both of type t; p is used up, q is left.
  WordPtr dep_add(WordPtr p, WordPtr q, ValueType t);
  // p + f*q, p of type t, q of type tt; p is used up, q is left.
  WordPtr dep_add_scaled_multiple(WordPtr p, int32_t f, WordPtr q, ValueType t, ValueType tt);
  // p*v, p of type t0 and the result of type t1.
  WordPtr dep_multiply(WordPtr p, int32_t v, ValueType t0, ValueType t1, bool v_is_scaled);
  // p/v for a Scaled v.
  WordPtr dep_divide(WordPtr p, Scaled v, ValueType t0, ValueType t1);
  // Replaces independent x in p (of type t) by list q (of type
  // NumericDependent).
  WordPtr dep_substitute(WordPtr p, WordPtr x, WordPtr q, ValueType t);

  // --- The chain of dependents -----------------------------------------------------
  // q becomes dependent on list p (whose constant is last_term), first in
  // the chain.
  void attach_dependency(WordPtr q, WordPtr p);
  // Takes dependent p out of the chain and frees its list.
  void release_dependent(WordPtr p);
  // Dependent p, whose list is the lone constant term q, becomes known.
  void settle_known(WordPtr p, WordPtr q);
  // The warning for a value of 4096 or more, when the internal asks for it.
  void warn_large_value(Scaled x);
  // Carries out the rescalings marked by the list arithmetic.
  void rescale_independents();

  // --- Solving -----------------------------------------------------------------------
  // Solves p = 0 for a list p of type t with a variable term.
  void solve_linear(WordPtr p, ValueType t);
  // Removes independent p, which goes out of use, from every list.
  void eliminate_independent(WordPtr p);
  // Numeric node p (the current expression when null) times v.
  void scale_current(WordPtr p, int32_t v, bool v_is_scaled);
  // The same divided by the Scaled v.
  void divide_current(WordPtr p, Scaled v);
  // List v of type t goes into q (the current expression when null).
  void finish_dependency(WordPtr v, WordPtr q, ValueType t);

  // --- Equations -------------------------------------------------------------------------
  // l = r between numeric nodes (r null: the current expression). l is left
  // for the caller to recycle.
  void equate_numeric(WordPtr l, WordPtr r);
  // lhs = the current expression, for every pair of types; lhs is freed.
  void equate_values(WordPtr lhs);
  // Every member of the unknown ring p gets the known value v.
  void settle_ring(int32_t v, WordPtr p, bool flush_p);
  // The equation between two unknowns of the same non-numeric type.
  void unite_rings(WordPtr p, WordPtr q);

  // --- State ---------------------------------------------------------------------------
  WordPtr last_term = no_word;     // the constant term of the list built last
  bool guard_coefficients = true;  // large coefficients mark their variables
  bool rescale_pending = false;

 private:
  Interpreter& in_;
  WordMemory& mem_;
  ValueNodes nodes_;

  WordPtr new_term(WordPtr var, int32_t coef);
  void check_coefficient_bound(WordPtr term);
  WordPtr merge_lists(WordPtr p, int32_t f, WordPtr q, ValueType t, ValueType tt, bool multiply);
  void unlink_dependent(WordPtr p, WordPtr constant);
  void settle_or_keep(WordPtr r);
  void report_redundant();
  void report_inconsistent(Scaled off_by);
  void report_equation_impossible(WordPtr lhs);
  void equate_tuples(WordPtr lhs);
  void trace_solved(WordPtr x, WordPtr p);
  void trace_elimination(WordPtr p, int32_t v, int32_t shown, ValueType t, WordPtr s);
  void emit_rescale_marks(int32_t serial);
};

}  // namespace sv

// The operators: every operation of the language, found by its operation
// code (the meaning of its primitive). Three dispatchers apply them: the
// nullary one (no operand), the unary one (the operand is the current
// expression) and the binary one (the left operand in a stashed node, the
// right one in the register). Each checks the operand types, computes the
// result into the register, or reports the operation as not implemented for
// those types and leaves the register as it was. Numeric operations that can
// be linear in unknowns work on dependency lists.
//
// This component owns the transform parameters (filled by load_transform).
// Paths are read and made through the geometry's knot view (knots.h).
#pragma once

#include <cstdint>

#include "interp/geometry/knots.h"
#include "interp/input/commands.h"
#include "interp/memory/word_memory.h"
#include "interp/types.h"
#include "interp/values/values.h"

namespace sv {

class Interpreter;

class Operators {
 public:
  explicit Operators(Interpreter& in);
  Operators(const Operators&) = delete;
  Operators& operator=(const Operators&) = delete;

  // Start-up's initial values: the transform parameters are the identity.
  void init_operators();

  // --- The dispatchers ---------------------------------------------------
  // The register's old value is released and replaced by the result.
  void apply_nullary(Operation c);
  // The operand is the register; the result replaces it.
  void apply_unary(Operation c);
  // p is the stashed left operand (a capsule, used up); the register holds
  // the right operand and receives the result.
  void apply_binary(WordPtr p, Operation c);

  // --- Pieces the expression scanner uses ---------------------------------
  // q (the register when null) := p + q or p - q, for numeric values of any
  // linearity.
  void sum_or_difference(WordPtr p, WordPtr q, Operation c);
  // The register (the right operand of operator c) becomes a transform;
  // when all six components are known they go to the transform parameters
  // and the register is cleared.
  void load_transform(Operation c);
  // The same, but a transform that is not entirely known is an error and
  // the identity is used.
  void load_known_transform(Operation c);
  // A pending pen in the register becomes a pen.
  void pending_pen_to_pen();
  // The vertex list of the ellipse of a round nib's one knot k.
  WordPtr ellipse_of_round_nib(WordPtr k);
  // A pair in the register becomes a one-knot path.
  void pair_as_path();
  // A pair or transform in the register is replaced by a copy of component
  // c - OpXPart.
  void extract_component(Operation c);
  // Whether value node p is a pair whose two components are known.
  bool is_known_pair(WordPtr p);
  // The register must be a known pair: its coordinates go to pair_x and
  // pair_y (0 for a part that is not known, after an error) and the
  // register is cleared.
  void require_pair();
  // A new one-knot path at the register's pair (require_pair).
  WordPtr pair_knot();

  // The transform parameters: (x, y) goes to
  // (t_xx*x + t_xy*y + t_x, t_yx*x + t_yy*y + t_y).
  Scaled t_xx = unity, t_xy = 0, t_yx = 0, t_yy = unity, t_x = 0, t_y = 0;
  // The coordinates found by require_pair.
  Scaled pair_x = 0, pair_y = 0;

  KnotNodes knots;

 private:
  Interpreter& in_;
  WordMemory& mem_;
  ValueNodes nodes_;

  // The common frame.
  bool tracing_operations() const;
  void trace_unary(Operation c);
  void trace_binary(WordPtr p, Operation c);
  void emit_operand_type(ValueType t, WordPtr node);
  WordPtr current_node_or_none() const;
  void report_unary_not_implemented(Operation c);
  void report_binary_not_implemented(WordPtr p, Operation c);
  void report_nullary_not_implemented(Operation c);
  bool has_independent_part(WordPtr p);
  WordPtr dependent_copy(WordPtr p);
  void free_value_node(WordPtr p);
  void release_current();

  // Nullary and unary operations.
  void read_terminal_string();
  void set_boolean_result(bool b);
  void set_string_result(StrNumber s);
  void set_number_result(Scaled v);
  bool current_is_known();
  bool unary_type_test(Operation c);
  bool unary_plus_or_minus(Operation c);
  void negate_component(WordPtr r);
  bool unary_on_known_number(Operation c);
  bool unary_on_string(Operation c);
  void from_radix(int base);
  bool unary_length();
  bool unary_on_tuple(Operation c);
  bool unary_path_forms(Operation c);
  Scaled known_part(WordPtr r, StrNumber message, StrNumber help);

  // Pens.
  bool pen_as_path();
  bool binary_pen_offset(WordPtr p);
  void transform_pen(WordPtr& p, Operation c);
  void keep_nib_counter_clockwise();
  void move_knots(WordPtr h);

  // Binary operations.
  bool binary_sum(WordPtr p, Operation c);
  bool binary_times(WordPtr& p);
  void scale_register(Scaled v);
  void times_unknown_number(WordPtr& p);
  bool binary_over(WordPtr& p);
  bool binary_compare(WordPtr p, Operation c);
  void compare_tuples(WordPtr p);
  void report_unknown_relation(WordPtr p);
  void binary_substring(WordPtr p);
  bool binary_path_query(WordPtr& p, Operation c);
  void left_pair_as_path(WordPtr& p);
  void set_pair_result(Scaled x, Scaled y);
  StrNumber substring(StrNumber s, int32_t a, int32_t b, bool reversed);
  StrNumber concat_strings(StrNumber a, StrNumber b);
  StrNumber decimal_string(Scaled v);
  StrNumber char_string(int32_t code);

  // Transforms.
  bool fill_transform(WordPtr arg, WordPtr q, Operation c);
  bool binary_transform(WordPtr& p, Operation c);
  void transform_path(WordPtr& p, Operation c);
  void transform_picture(WordPtr& p, Operation c);
  void transform_point(WordPtr k, uint16_t x_word);
  void combine_known(WordPtr r, Scaled own, Scaled t, Scaled other, Scaled u, Scaled delta);
  void transform_known_tuple(WordPtr q, WordPtr r, ValueType t);
  void combine_unknown(WordPtr r, WordPtr t1, Scaled a, WordPtr t2, Scaled b, WordPtr shift);
  void transform_by_unknown(WordPtr q, WordPtr r, WordPtr tr, ValueType t);
  void scale_and_add(WordPtr r, Scaled t, WordPtr other, Scaled u, Scaled delta);
  void transform_unknown_tuple(WordPtr q, WordPtr r, ValueType t);
};

}  // namespace sv

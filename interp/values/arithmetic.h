// The interpreter's arithmetic: the fixed-point routines bound to the
// interpreter, which owns the overflow flag, the cosine and sine results and
// the random generator's state. The numbers themselves come from the pure
// routines of fixed_point.h; this class adds the flag and reports the domain
// errors (square root of a negative number, logarithm of a non-positive one,
// Pythagorean difference of a smaller minus a larger value, angle of the zero
// vector) through the ordinary error mechanism, substituting 0.
#pragma once

#include <cstdint>

#include "interp/types.h"
#include "interp/numbers/fixed_point.h"

namespace sv {

class Interpreter;

class Arithmetic {
 public:
  explicit Arithmetic(Interpreter& in) : in_(in) {}

  // Start-up's initial values: the flag down, the results zero, the random
  // pool that of seed 0 (start-up seeds it from the clock once the date is
  // known).
  void initialize();

  // Set by any routine whose result was clipped at +-2147483647; never
  // cleared here. The caller reports it with report_pending_overflow.
  bool overflow_flag = false;
  // The results of sine_cosine.
  Fraction cos_result = 0;
  Fraction sin_result = 0;
  RandomState randoms;

  // The overflow error, when the flag is set; clears the flag.
  void report_pending_overflow();

  Scaled add_saturating(Scaled x, Scaled y) { return sv::add_saturating(x, y, overflow_flag); }
  int32_t fraction_product(int32_t q, Fraction f) {
    return sv::fraction_product(q, f, overflow_flag);
  }
  int32_t scaled_product(int32_t q, Scaled f) { return sv::scaled_product(q, f, overflow_flag); }
  Fraction fraction_quotient(int32_t p, int32_t q) {
    return sv::fraction_quotient(p, q, overflow_flag);
  }
  Scaled scaled_quotient(int32_t p, int32_t q) { return sv::scaled_quotient(p, q, overflow_flag); }
  int32_t hypot_sum(int32_t a, int32_t b) { return sv::hypot_sum(a, b, overflow_flag); }
  Scaled scaled_exp(Scaled x) { return sv::scaled_exp(x, overflow_flag); }

  // The routines with a domain report an argument outside it and give 0.
  Scaled scaled_sqrt(Scaled x);
  int32_t hypot_diff(int32_t a, int32_t b);
  Scaled scaled_log(Scaled x);
  Angle vector_angle(int32_t x, int32_t y);

  // Sets cos_result and sin_result.
  void sine_cosine(Angle z);

  void seed_randoms(int32_t seed) { sv::seed_randoms(randoms, seed); }
  Scaled uniform_sample(Scaled x) { return sv::uniform_sample(randoms, x); }
  Scaled normal_sample() { return sv::normal_sample(randoms); }

 private:
  Interpreter& in_;

  void report_no_real_answer();
};

}  // namespace sv

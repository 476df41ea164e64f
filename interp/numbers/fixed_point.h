// The fixed-point arithmetic of the interpreter as pure routines: saturating
// sums, rounded products and quotients, exact comparison of products, floors
// and roundings, square roots, Pythagorean sums, logarithm and exponential,
// angles and their sines and cosines, and the random-number generator. Every
// result is fixed bit for bit; no floating point is used.
//
// Routines that can overflow take the caller's overflow flag and set it (they
// never clear it); the result then saturates at +-2147483647. Routines with a
// domain (square root, logarithm, angle of a vector, Pythagorean difference)
// return 0 outside it without a message: the interpreter-bound wrappers of
// class Arithmetic report those errors. Nothing here holds any state; the
// random generator's state is a RandomState owned by the caller.
//
// The products, quotients and the comparison of products are the innermost
// operations of equation solving and curve work, so they are inline and use
// 64-bit intermediates; namespace sv::as_written holds the step-by-step
// 32-bit algorithms they must agree with bit for bit (the tests compare the
// two over millions of inputs).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "interp/types.h"

namespace sv {

// The largest magnitude of every type; an overflowing result becomes plus or
// minus this, never -2^31.
inline constexpr int32_t max_magnitude = 2147483647;

inline constexpr Scaled scaled_half = 32768;
inline constexpr Fraction fraction_half = 134217728;   // 2^27
inline constexpr Fraction fraction_two = 536870912;    // 2^29
inline constexpr Fraction fraction_four = 1073741824;  // 2^30

inline constexpr Angle one_degree = 1048576;           // 2^20
inline constexpr Angle forty_five_degrees = 47185920;  // 0x2D00000
inline constexpr Angle ninety_degrees = 94371840;      // 0x5A00000
inline constexpr Angle half_turn_degrees = 188743680;  // 180 degrees, 0xB400000
inline constexpr Angle full_turn_degrees = 377487360;  // 360 degrees, 0x16800000

// powers_of_two[k] = 2^k.
inline constexpr std::array<int32_t, 31> powers_of_two = [] {
  std::array<int32_t, 31> t{};
  for (int k = 0; k <= 30; ++k) t[k] = int32_t{1} << k;
  return t;
}();

// log_steps[k] (k = 1..28) = 2^27 ln(2^k / (2^k - 1)), rounded; the steps of
// the logarithm and the exponential. Index 0 is unused.
inline constexpr std::array<int32_t, 29> log_steps = {
    0,      93032640, 38612034, 17922280, 8662214, 4261238, 2113709, 1052693, 525315, 262400,
    131136, 65552,    32772,    16385,    8192,    4096,    2048,    1024,    512,    256,
    128,    64,       32,       16,       8,       4,       2,       1,       1};

// atan_steps[k] (k = 1..26) = 2^20 arctan(2^-k) in degrees, rounded; the
// steps of the angle of a vector and of the sine and cosine. Index 0 is unused.
inline constexpr std::array<int32_t, 27> atan_steps = {
    0,      27855475, 14718068, 7471121, 3750058, 1876857, 938658, 469357, 234682,
    117342, 58671,    29335,    14668,   7334,    3667,    1833,   917,    458,
    229,    115,      57,       29,      14,      7,       4,      2,      1};

// |v| exactly, -2^31 included (whose magnitude needs the unsigned type);
// wide for comparisons with signed bounds; and saturated at max_magnitude,
// for a message that shows a magnitude as a value.
inline constexpr uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }
inline constexpr int64_t wide_magnitude(int32_t v) { return magnitude(v); }
inline constexpr int32_t saturated_magnitude(int32_t v) {
  return magnitude(v) > uint32_t{max_magnitude} ? max_magnitude : int32_t(magnitude(v));
}

namespace fixed_point_detail {

inline int32_t signed_saturated(uint64_t m, bool negative, bool& overflow) {
  if (m > uint64_t{max_magnitude}) {
    overflow = true;
    m = max_magnitude;
  }
  return negative ? -int32_t(m) : int32_t(m);
}

// q * f / 2^shift, rounded on magnitudes (halves away from zero).
inline int32_t rounded_product(int32_t q, int32_t f, int shift, bool& overflow) {
  uint64_t m = uint64_t{magnitude(q)} * magnitude(f);
  m = (m + (uint64_t{1} << (shift - 1))) >> shift;
  return signed_saturated(m, (q ^ f) < 0, overflow);
}

// p * 2^shift / q, rounded on magnitudes. The quotient is refused when its
// integer part reaches 2^(31 - shift); the few quotients just below that
// bound which round up to 2^31 saturate as well. A zero divisor (which no
// caller should ask for) saturates instead of trapping.
inline int32_t rounded_quotient(int32_t p, int32_t q, int shift, bool& overflow) {
  uint64_t pm = magnitude(p), qm = magnitude(q);
  bool negative = (p ^ q) < 0;
  if (qm == 0 || pm >= qm << (31 - shift)) {
    overflow = true;
    return negative ? -max_magnitude : max_magnitude;
  }
  uint64_t m = ((pm << (shift + 1)) + qm) / (qm << 1);
  return signed_saturated(m, negative, overflow);
}

}  // namespace fixed_point_detail

// x + y, saturating at +-2147483647. Only the overflow that the sign of x
// makes possible is tested.
inline Scaled add_saturating(Scaled x, Scaled y, bool& overflow) {
  if (x >= 0) {
    if (y > max_magnitude - x) {
      overflow = true;
      return max_magnitude;
    }
  } else if (y < -max_magnitude - x) {
    overflow = true;
    return -max_magnitude;
  }
  return x + y;
}

// q * f / 2^28, rounded.
inline int32_t fraction_product(int32_t q, Fraction f, bool& overflow) {
  return fixed_point_detail::rounded_product(q, f, 28, overflow);
}

// q * f / 2^16, rounded.
inline int32_t scaled_product(int32_t q, Scaled f, bool& overflow) {
  return fixed_point_detail::rounded_product(q, f, 16, overflow);
}

// p / q * 2^28, rounded; overflows when |p / q| >= 8.
inline Fraction fraction_quotient(int32_t p, int32_t q, bool& overflow) {
  return fixed_point_detail::rounded_quotient(p, q, 28, overflow);
}

// p / q * 2^16, rounded; overflows when |p / q| >= 32768.
inline Scaled scaled_quotient(int32_t p, int32_t q, bool& overflow) {
  return fixed_point_detail::rounded_quotient(p, q, 16, overflow);
}

// The sign (-1, 0, +1) of a*b - c*d, exact for all 32-bit arguments.
inline int compare_products(int32_t a, int32_t b, int32_t c, int32_t d) {
  int64_t ab = int64_t{a} * b, cd = int64_t{c} * d;
  return (ab > cd) - (ab < cd);
}

// The largest multiple of 65536 not above x.
inline Scaled floor_to_unit(Scaled x) {
  if (x >= 0) return x - x % unity;
  return x + (-(x + 1)) % unity + 1 - unity;
}

// floor(x / 65536).
inline int32_t floor_to_int(Scaled x) {
  if (x >= 0) return x / unity;
  return (x + 1) / unity - 1;
}

// x / 65536 rounded, halves towards +infinity.
inline int32_t round_to_int(Scaled x) {
  if (x >= scaled_half) return (x - scaled_half) / unity + 1;
  if (x >= -scaled_half) return 0;
  return (x + scaled_half + 1) / unity - 1;
}

// x / 4096 rounded, halves towards +infinity.
inline Scaled fraction_to_scaled(Fraction x) {
  if (x >= 2048) return (x - 2048) / 4096 + 1;
  if (x >= -2048) return 0;
  return (x + 2049) / 4096 - 1;
}

// The decimal fraction .d1 d2 ... dk (digits[j - 1] = dj, each 0-9, k <= 17)
// rounded to 16 fraction bits.
Scaled scaled_from_digits(std::span<const uint8_t> digits);

// The square root of x, for x >= 0; 0 for x < 0. The steps give the root of
// 65536 x rounded to the nearest integer (a tie cannot occur).
Scaled scaled_sqrt(Scaled x);

// sqrt(a^2 + b^2), in the unit of a and b; within 2 + r / 2^24 of the true
// value r. From 2^29 on the last two bits are lost (hypot_sum(M, 0) is M - 3).
int32_t hypot_sum(int32_t a, int32_t b, bool& overflow);

// sqrt(a^2 - b^2) for |a| > |b|; 0 when |a| <= |b|. Within 8 + |a| / 2^12
// of the true value: close arguments lose precision to cancellation, and
// from 2^30 on the last bit is lost.
int32_t hypot_diff(int32_t a, int32_t b, bool& overflow);

// 2^24 ln(x / 65536) for x > 0; 0 for x <= 0. Within 2 of the true value.
Scaled scaled_log(Scaled x);

// 65536 exp(x / 2^24); within 2 + r / 2^23 of the true value r. Saturates
// above 174436200; 0 below -197694359.
Scaled scaled_exp(Scaled x, bool& overflow);

// The direction of the vector (x, y) in degrees, within 6 units of the last
// place; 0 for (0, 0). The result lies in (-180, 180], except that a vector
// just below the negative x axis whose y vanishes in the scaling (such as
// (-2^31 + 1, -1)) gives exactly -180.
Angle vector_angle(int32_t x, int32_t y);

struct CosineSine {
  Fraction cos;
  Fraction sin;
};

// The cosine and sine of the angle z, each within 20 units of the last
// place; exact at the multiples of 90 degrees.
CosineSine sine_cosine(Angle z, bool& overflow);

// The random generator: a subtractive lagged-Fibonacci generator on 28-bit
// fractions. The pool holds 55 numbers in [0, 2^28); the cursor counts down
// through it, and the pool is refilled when it reaches 0.
struct RandomState {
  std::array<Fraction, 55> pool{};
  int cursor = 0;
};

void refill_randoms(RandomState& r);
void seed_randoms(RandomState& r, int32_t seed);
Fraction next_random(RandomState& r);
// A uniformly distributed value between 0 and x (x itself excluded).
Scaled uniform_sample(RandomState& r, Scaled x);
// A normally distributed value with mean 0 and variance 1.
Scaled normal_sample(RandomState& r);

// The products, quotients and the comparison of products computed step by
// step with 32-bit operations, as the algorithms are written. They define the
// results; the inline forms above must agree with them bit for bit.
namespace as_written {
int32_t fraction_product(int32_t q, Fraction f, bool& overflow);
int32_t scaled_product(int32_t q, Scaled f, bool& overflow);
Fraction fraction_quotient(int32_t p, int32_t q, bool& overflow);
Scaled scaled_quotient(int32_t p, int32_t q, bool& overflow);
int compare_products(int32_t a, int32_t b, int32_t c, int32_t d);
}  // namespace as_written

}  // namespace sv

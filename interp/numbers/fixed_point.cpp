// The fixed-point routines that are not inline: digits to Scaled, square
// root, Pythagorean sum and difference, logarithm, exponential, angle of a
// vector, sine and cosine, the random generator, and the step-by-step forms
// of the products and quotients.
#include "interp/numbers/fixed_point.h"

#include <algorithm>
#include <utility>

namespace sv {


Scaled scaled_from_digits(std::span<const uint8_t> digits) {
  // a stays below 2^17: each step divides (a + 9 * 2^17) by 10.
  int32_t a = 0;
  for (size_t j = digits.size(); j > 0; --j) a = (a + digits[j - 1] * 131072) / 10;
  return (a + 1) / 2;
}

Scaled scaled_sqrt(Scaled x) {
  if (x <= 0) return 0;
  // Normalise x into [2^29, 2^31); k counts the pairs of result bits still
  // to produce (8 to 23), q the result so far (doubled, plus 2).
  int k = 23;
  int32_t q = 2;
  while (x < fraction_two) {
    --k;
    x *= 4;
  }
  int32_t y = 0;
  if (x >= fraction_four) {
    x -= fraction_four;
    y = 1;
  }
  for (; k > 0; --k) {
    x *= 2;
    y *= 2;
    if (x >= fraction_four) {
      x -= fraction_four;
      ++y;
    }
    x *= 2;
    y = 2 * y - q;
    q *= 2;
    if (x >= fraction_four) {
      x -= fraction_four;
      ++y;
    }
    if (y > q) {
      y -= q;
      q += 2;
    } else if (y <= 0) {
      q -= 2;
      y += q;
    }
  }
  return q / 2;
}

// The Pythagorean sum (sign +1) and difference (sign -1) of a >= b >= 0
// iterate on the ratio b / a until it vanishes, so that no square root of a
// 64-bit quantity is needed: each step multiplies a by 1 + 2r and b by r,
// with r = s / (4 + sign s) and s = (b / a)^2, which keeps a^2 + sign b^2.
static int32_t pythagorean_steps(int32_t a, int32_t b, int sign, bool& overflow) {
  for (;;) {
    int32_t r = fraction_quotient(b, a, overflow);
    r = fraction_product(r, r, overflow);
    if (r == 0) return a;
    r = fraction_quotient(r, fraction_four + sign * r, overflow);
    a += sign * fraction_product(2 * a, r, overflow);
    b = fraction_product(b, r, overflow);
  }
}

int32_t hypot_sum(int32_t a0, int32_t b0, bool& overflow) {
  uint32_t am = magnitude(a0), bm = magnitude(b0);
  if (am < bm) std::swap(am, bm);
  if (am == 0) return 0;
  bool scaled_down = false;
  if (am >= uint32_t{fraction_two}) {
    am /= 4;
    bm /= 4;
    scaled_down = true;
  }
  int32_t a = pythagorean_steps(int32_t(am), int32_t(bm), +1, overflow);
  if (!scaled_down) return a;
  if (a >= fraction_two) {
    overflow = true;
    return max_magnitude;
  }
  return 4 * a;
}

int32_t hypot_diff(int32_t a0, int32_t b0, bool& overflow) {
  // A magnitude of 2^31 (from -2^31, which no routine yields) is taken as
  // 2^31 - 1 so that 2a below stays within 32 bits.
  uint32_t am = std::min(magnitude(a0), uint32_t{max_magnitude});
  uint32_t bm = std::min(magnitude(b0), uint32_t{max_magnitude});
  if (am <= bm) return 0;
  bool scaled_down = false;
  if (am >= uint32_t{fraction_four}) {
    am /= 2;
    bm /= 2;
    scaled_down = true;
  }
  int32_t a = pythagorean_steps(int32_t(am), int32_t(bm), -1, overflow);
  return scaled_down ? 2 * a : a;
}

Scaled scaled_log(Scaled x) {
  if (x <= 0) return 0;
  // y is 8 times the result (plus a small correction); z collects the
  // fractional error of the whole doublings, 48782/65536 per doubling.
  int32_t y = 1302456860;  // 14 * 2^27 ln 2 rounded, plus 4, minus 100
  int32_t z = 6581195;     // 27595 + 6553600
  while (x < fraction_four) {
    x *= 2;
    y -= 93032639;
    z -= 48782;
  }
  y += z / 65536;
  int k = 2;
  while (x > fraction_four + 4) {
    // Divide x by the largest 2^k / (2^k - 1) that keeps it above 2^30.
    z = (x - 1) / powers_of_two[k] + 1;
    while (x < fraction_four + z) {
      z = (z + 1) / 2;
      ++k;
    }
    y += log_steps[k];
    x -= z;
  }
  return y / 8;
}

Scaled scaled_exp(Scaled x, bool& overflow) {
  if (x > 174436200) {
    overflow = true;
    return max_magnitude;
  }
  if (x < -197694359) return 0;
  // y starts at the top of its range and is multiplied by (2^k - 1) / 2^k
  // once for each log_steps[k] taken out of z.
  int32_t y, z;
  if (x <= 0) {
    z = -8 * x;
    y = 1048576;
  } else {
    y = max_magnitude;
    z = x <= 127919879 ? 1023359037 - 8 * x : 8 * (174436200 - x);
  }
  for (int k = 1; z > 0; ++k) {
    while (z >= log_steps[k]) {
      z -= log_steps[k];
      y = y - 1 - (y - powers_of_two[k - 1]) / powers_of_two[k];
    }
  }
  return x <= 127919879 ? (y + 8) / 16 : y;
}

Angle vector_angle(int32_t x0, int32_t y0) {
  // 64-bit only so that the magnitude of -2^31 is defined; after the
  // halving below every value fits in 32 bits.
  int64_t x = x0, y = y0;
  int octant = 1;
  if (x < 0) {
    x = -x;
    octant = 2;
  }
  if (y < 0) {
    y = -y;
    octant += 2;
  }
  if (x < y) {
    std::swap(x, y);
    octant += 4;
  }
  if (x == 0) return 0;
  while (x >= fraction_two) {
    x /= 2;
    y /= 2;
  }
  Angle z = 0;
  if (y > 0) {
    while (x < fraction_one) {
      x *= 2;
      y *= 2;
    }
    for (int k = 1; k <= 15; ++k) {
      y *= 2;
      if (y > x) {
        z += atan_steps[k];
        int64_t t = x;
        x += y / powers_of_two[2 * k];
        y -= t;
      }
    }
    for (int k = 16; k <= 26; ++k) {
      y *= 2;
      if (y > x) {
        z += atan_steps[k];
        y -= x;
      }
    }
  }
  switch (octant) {
    case 1:
      return z;
    case 2:
      return half_turn_degrees - z;
    case 3:
      return -z;
    case 4:
      return z - half_turn_degrees;
    case 5:
      return ninety_degrees - z;
    case 6:
      return ninety_degrees + z;
    case 7:
      return z - ninety_degrees;
    default:
      return -z - ninety_degrees;
  }
}

CosineSine sine_cosine(Angle z, bool& overflow) {
  while (z < 0) z += full_turn_degrees;
  z %= full_turn_degrees;
  int octant = z / forty_five_degrees;
  z %= forty_five_degrees;
  int32_t x = fraction_one, y = fraction_one;
  if (octant % 2 == 0) z = forty_five_degrees - z;
  // Rotate (1, 1) clockwise by z in steps of arctan(2^-k). The steps always
  // use z up by k = 26; the bound only keeps the table index in range.
  for (int k = 1; z > 0 && k <= 26; ++k) {
    if (z >= atan_steps[k]) {
      z -= atan_steps[k];
      int32_t t = x;
      x = t + y / powers_of_two[k];
      y = y - t / powers_of_two[k];
    }
  }
  if (y < 0) y = 0;
  switch (octant) {
    case 0:
      break;
    case 1:
      std::swap(x, y);
      break;
    case 2: {
      int32_t t = x;
      x = -y;
      y = t;
      break;
    }
    case 3:
      x = -x;
      break;
    case 4:
      x = -x;
      y = -y;
      break;
    case 5: {
      int32_t t = x;
      x = -y;
      y = -t;
      break;
    }
    case 6: {
      int32_t t = x;
      x = y;
      y = -t;
      break;
    }
    default:
      y = -y;
      break;
  }
  int32_t r = hypot_sum(x, y, overflow);
  return {fraction_quotient(x, r, overflow), fraction_quotient(y, r, overflow)};
}

void refill_randoms(RandomState& r) {
  for (int k = 0; k <= 23; ++k) {
    Fraction x = r.pool[k] - r.pool[k + 31];
    if (x < 0) x += fraction_one;
    r.pool[k] = x;
  }
  for (int k = 24; k <= 54; ++k) {
    Fraction x = r.pool[k] - r.pool[k - 24];
    if (x < 0) x += fraction_one;
    r.pool[k] = x;
  }
  r.cursor = 54;
}

void seed_randoms(RandomState& r, int32_t seed) {
  uint32_t j = magnitude(seed);
  while (j >= uint32_t{fraction_one}) j /= 2;
  int32_t k = 1, jj;
  int32_t jv = int32_t(j);
  for (int i = 0; i <= 54; ++i) {
    jj = k;
    k = jv - k;
    jv = jj;
    if (k < 0) k += fraction_one;
    r.pool[(21 * i) % 55] = jv;
  }
  for (int i = 0; i < 3; ++i) refill_randoms(r);
}

Fraction next_random(RandomState& r) {
  if (r.cursor == 0)
    refill_randoms(r);
  else
    --r.cursor;
  return r.pool[r.cursor];
}

Scaled uniform_sample(RandomState& r, Scaled x) {
  // u < 1, so the product cannot overflow; it has the sign of x. A product
  // that rounds up to x itself counts as 0, keeping x out of the range.
  bool overflow = false;
  Scaled y = fraction_product(x, next_random(r), overflow);
  return y == x ? 0 : y;
}

Scaled normal_sample(RandomState& r) {
  // The ratio-of-uniforms method: a / u is accepted when a^2 <= -4 u^2 ln u.
  bool overflow = false;  // |a| < u keeps every step in range
  for (;;) {
    Scaled a, u;
    do {
      Fraction u1 = next_random(r);
      a = fraction_product(112429, u1 - fraction_half, overflow);  // 2^16 sqrt(8/e)
      u = next_random(r);
    } while ((a < 0 ? -a : a) >= u);
    a = fraction_quotient(a, u, overflow);
    Scaled l = 139548960 - scaled_log(u);  // 2^24 * 12 ln 2, from the unit of u
    if (compare_products(1024, l, a, a) >= 0) return a;
  }
}

// ---------------------------------------------------------------------------
// The products and quotients as written: magnitudes, a whole part and a
// fraction built bit by bit.

namespace {

int32_t product_as_written(int32_t q, int32_t f, int bits, bool& overflow) {
  uint32_t qm = magnitude(q), fm = magnitude(f);
  uint32_t n = fm >> bits, g = fm & ((1u << bits) - 1);
  uint32_t whole;
  if (n > 0 && qm > uint32_t{max_magnitude} / n) {
    whole = max_magnitude;
    overflow = true;
  } else {
    whole = n * qm;
  }
  uint32_t p = 1u << (bits - 1);
  for (int i = 0; i < bits; ++i, g >>= 1) {
    if (g & 1)
      p = (p + qm) / 2;  // p < qm here, so p + qm < 2^32
    else
      p /= 2;
  }
  uint32_t m = whole + p;
  if (m > uint32_t{max_magnitude}) {
    overflow = true;
    m = max_magnitude;
  }
  return (q ^ f) < 0 ? -int32_t(m) : int32_t(m);
}

int32_t quotient_as_written(int32_t p, int32_t q, int bits, bool& overflow) {
  uint32_t pm = magnitude(p), qm = magnitude(q);
  bool negative = (p ^ q) < 0;
  if (qm == 0 || pm / qm >= (1u << (31 - bits))) {
    overflow = true;
    return negative ? -max_magnitude : max_magnitude;
  }
  uint32_t n = pm / qm, r = pm % qm;
  uint32_t unit = 1u << bits, f = 1;
  // 2r - Q < 0 is tested as r < Q - r, so that 2r never needs 33 bits.
  do {
    if (r < qm - r) {
      f = 2 * f;
      r = 2 * r;
    } else {
      f = 2 * f + 1;
      r = r - (qm - r);
    }
  } while (f < unit);
  if (r >= qm - r) ++f;
  uint32_t m = n * unit + (f - unit);  // (n - 1) * unit + f
  if (m > uint32_t{max_magnitude}) {
    // 7.99999... rounding up to 8 (or 32767.99998 to 32768): saturate.
    overflow = true;
    m = max_magnitude;
  }
  return negative ? -int32_t(m) : int32_t(m);
}

}  // namespace

namespace as_written {

int32_t fraction_product(int32_t q, Fraction f, bool& overflow) {
  return product_as_written(q, f, 28, overflow);
}

int32_t scaled_product(int32_t q, Scaled f, bool& overflow) {
  return product_as_written(q, f, 16, overflow);
}

Fraction fraction_quotient(int32_t p, int32_t q, bool& overflow) {
  return quotient_as_written(p, q, 28, overflow);
}

Scaled scaled_quotient(int32_t p, int32_t q, bool& overflow) {
  return quotient_as_written(p, q, 16, overflow);
}

int compare_products(int32_t a0, int32_t b0, int32_t c0, int32_t d0) {
  // 64-bit only so that negating -2^31 is defined; the steps are those of
  // the 32-bit algorithm and every value stays within 2^31 in magnitude.
  int64_t a = a0, b = b0, c = c0, d = d0;
  if (a < 0) {
    a = -a;
    b = -b;
  }
  if (c < 0) {
    c = -c;
    d = -d;
  }
  if (d <= 0) {
    if (b >= 0) return ((a == 0 || b == 0) && (c == 0 || d == 0)) ? 0 : 1;
    if (d == 0) return a == 0 ? 0 : -1;
    int64_t t = a;
    a = c;
    c = t;
    t = -b;
    b = -d;
    d = t;
  } else if (b <= 0) {
    if (b < 0 && a > 0) return -1;
    return c == 0 ? 0 : -1;
  }
  // a, c >= 0 and b, d > 0: compare a / d with c / b as continued fractions.
  for (;;) {
    int64_t q = a / d, r = c / b;
    if (q != r) return q > r ? 1 : -1;
    q = a % d;
    r = c % b;
    if (r == 0) return q == 0 ? 0 : 1;
    if (q == 0) return -1;
    a = b;
    c = d;
    b = q;
    d = r;
  }
}

}  // namespace as_written

}  // namespace sv

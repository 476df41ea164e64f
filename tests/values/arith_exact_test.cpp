// The exactly defined routines of the fixed-point arithmetic against results
// computed in the test from 128-bit integers, and the inline 64-bit forms of
// the products, quotients and the comparison of products against their
// step-by-step forms. Setting SV_LONG_TESTS runs a hundred times as many
// random inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "interp/numbers/fixed_point.h"

namespace sv {
namespace {

using i128 = __int128;
constexpr int32_t M = max_magnitude;

int64_t iterations(int64_t base) { return std::getenv("SV_LONG_TESTS") ? base * 100 : base; }

// n / d rounded to nearest with halves away from zero, d > 0.
i128 rounded_div(i128 n, i128 d) {
  i128 m = n < 0 ? -n : n;
  i128 r = (2 * m + d) / (2 * d);
  return n < 0 ? -r : r;
}

i128 floor_div(i128 n, i128 d) {
  i128 q = n / d;
  return (n % d != 0 && ((n < 0) != (d < 0))) ? q - 1 : q;
}

struct Expected {
  int32_t value;
  bool overflow;
};

Expected saturated(i128 v) {
  if (v > M) return {M, true};
  if (v < -M) return {-M, true};
  return {int32_t(v), false};
}

// The exact results as defined: a product is rounded on magnitudes and
// saturates; a quotient also refuses when its integer part reaches the bound.
Expected exact_product(int32_t q, int32_t f, int bits) {
  return saturated(rounded_div(i128(q) * f, i128(1) << bits));
}

Expected exact_quotient(int32_t p, int32_t q, int bits) {
  i128 pm = p < 0 ? -i128(p) : p, qm = q < 0 ? -i128(q) : q;
  bool negative = (p < 0) != (q < 0);
  if (pm / qm >= (i128(1) << (31 - bits))) return {negative ? -M : M, true};
  return saturated(rounded_div(i128(p) * (i128(1) << bits) * (q < 0 ? -1 : 1), qm));
}

int exact_compare(int32_t a, int32_t b, int32_t c, int32_t d) {
  i128 l = i128(a) * b, r = i128(c) * d;
  return (l > r) - (l < r);
}

// Boundary values of 32-bit arguments: around 0, the units of every type,
// the overflow bounds, and the extremes (including -2^31).
std::vector<int32_t> boundary_values() {
  std::vector<int32_t> v;
  const int64_t centres[] = {
      0,         1,         2,         3,          7,         8,         65535,    65536, 32768,
      32767,     46341,     1 << 27,   1 << 28,    1 << 29,   1 << 30,   M / 3,    M / 7, M / 8,
      M / 65535, M / 32768, 134217727, 2147483647, 715827882, 268435455, 536870911};
  for (int64_t c : centres)
    for (int64_t d = -2; d <= 2; ++d)
      for (int64_t s : {1, -1}) {
        int64_t x = s * (c + d);
        if (x >= INT32_MIN && x <= INT32_MAX) v.push_back(int32_t(x));
      }
  v.push_back(INT32_MIN);
  return v;
}

// Random 32-bit values spread over every magnitude, not only the large ones.
struct Spread {
  std::mt19937_64 gen{20240517};
  int32_t operator()() {
    uint64_t bits = gen();
    int width = int(bits % 33);
    uint32_t m = width == 0 ? 0 : uint32_t(bits >> 32) >> (32 - width);
    return (bits >> 6) & 1 ? int32_t(0u - m) : int32_t(m);
  }
};

using Routine = int32_t (*)(int32_t, int32_t, bool&);

// The step-by-step form gives the exact result, and the inline form the
// same result and the same flag.
void expect_agreement(Routine fast, Routine slow, Expected want, int32_t x, int32_t y,
                      const char* what) {
  bool fast_flag = false, slow_flag = false;
  int32_t fast_result = fast(x, y, fast_flag), slow_result = slow(x, y, slow_flag);
  ASSERT_EQ(slow_result, want.value) << what << " as written of " << x << ", " << y;
  ASSERT_EQ(slow_flag, want.overflow) << what << " of " << x << ", " << y;
  ASSERT_EQ(fast_result, slow_result) << what << " of " << x << ", " << y;
  ASSERT_EQ(fast_flag, slow_flag) << what << " of " << x << ", " << y;
}

void expect_product(int32_t q, int32_t f) {
  ASSERT_NO_FATAL_FAILURE(expect_agreement(fraction_product, as_written::fraction_product,
                                           exact_product(q, f, 28), q, f, "fraction_product"));
  ASSERT_NO_FATAL_FAILURE(expect_agreement(scaled_product, as_written::scaled_product,
                                           exact_product(q, f, 16), q, f, "scaled_product"));
}

void expect_quotient(int32_t p, int32_t q) {
  if (q == 0) return;
  ASSERT_NO_FATAL_FAILURE(expect_agreement(fraction_quotient, as_written::fraction_quotient,
                                           exact_quotient(p, q, 28), p, q, "fraction_quotient"));
  ASSERT_NO_FATAL_FAILURE(expect_agreement(scaled_quotient, as_written::scaled_quotient,
                                           exact_quotient(p, q, 16), p, q, "scaled_quotient"));
}

void expect_compare(int32_t a, int32_t b, int32_t c, int32_t d) {
  int want = exact_compare(a, b, c, d);
  ASSERT_EQ(as_written::compare_products(a, b, c, d), want)
      << a << " " << b << " " << c << " " << d;
  ASSERT_EQ(compare_products(a, b, c, d), want) << a << " " << b << " " << c << " " << d;
}

TEST(ArithExact, ProductsOfNamedCases) {
  struct Case {
    int32_t q, f, fraction, scaled;
  } cases[] = {
      {3, fraction_half, 2, 6144},  // 1.5 rounds away from zero
      {-3, fraction_half, -2, -6144},
      {3, -fraction_half, -2, -6144},
      {1, fraction_half - 1, 0, 2048},
      {100000, 32768, 12, 50000},
      {-100000, 32768, -12, -50000},
      {1, 32768, 0, 1},  // one half of the last place rounds up
      {-1, 32768, 0, -1},
  };
  for (const Case& c : cases) {
    bool overflow = false;
    EXPECT_EQ(fraction_product(c.q, c.f, overflow), c.fraction) << c.q << " " << c.f;
    EXPECT_EQ(scaled_product(c.q, c.f, overflow), c.scaled) << c.q << " " << c.f;
    EXPECT_FALSE(overflow) << c.q << " " << c.f;
  }
  bool overflow = false;
  EXPECT_EQ(fraction_product(M, fraction_one, overflow), M);
  EXPECT_EQ(scaled_product(-65536, M, overflow), -M);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(fraction_product(M / 2 + 1, fraction_two, overflow), M);
  EXPECT_TRUE(overflow);
  overflow = false;
  EXPECT_EQ(scaled_product(-65537, M, overflow), -M);
  EXPECT_TRUE(overflow);
}

TEST(ArithExact, QuotientsOfNamedCases) {
  bool overflow = false;
  EXPECT_EQ(scaled_quotient(1, 3, overflow), 21845);
  EXPECT_EQ(scaled_quotient(2, 3, overflow), 43691);
  EXPECT_EQ(scaled_quotient(-2, 3, overflow), -43691);
  EXPECT_EQ(scaled_quotient(2, -3, overflow), -43691);
  EXPECT_EQ(fraction_quotient(1, 2, overflow), fraction_half);
  EXPECT_EQ(fraction_quotient(-7, -1, overflow), 7 * fraction_one);
  EXPECT_EQ(fraction_quotient(0, -5, overflow), 0);
  EXPECT_FALSE(overflow);

  // Integer part 32768 (respectively 8) is refused with the sign of p / q.
  EXPECT_EQ(scaled_quotient(M, 65535, overflow), M);
  EXPECT_TRUE(overflow);
  overflow = false;
  EXPECT_EQ(fraction_quotient(-8, 1, overflow), -M);
  EXPECT_TRUE(overflow);
  // Just below the bound: 7.99999997 and -7.99999999.
  overflow = false;
  EXPECT_EQ(fraction_quotient(M, fraction_one + 1, overflow), 2147483639);
  EXPECT_EQ(fraction_quotient(-M, fraction_one, overflow), -M);
  EXPECT_EQ(scaled_quotient(M, 65536, overflow), M);
  EXPECT_FALSE(overflow);
  // A zero divisor is never asked for; it saturates rather than trapping.
  EXPECT_EQ(scaled_quotient(5, 0, overflow), M);
  EXPECT_TRUE(overflow);
}

TEST(ArithExact, ProductsAndQuotientsOverBoundaryPairs) {
  std::vector<int32_t> v = boundary_values();
  for (int32_t a : v)
    for (int32_t b : v) {
      ASSERT_NO_FATAL_FAILURE(expect_product(a, b));
      ASSERT_NO_FATAL_FAILURE(expect_quotient(a, b));
    }
}

TEST(ArithExact, ProductsAndQuotientsOverRandomPairs) {
  Spread spread;
  for (int64_t i = iterations(1000000); i > 0; --i) {
    int32_t a = spread(), b = spread();
    ASSERT_NO_FATAL_FAILURE(expect_product(a, b));
    ASSERT_NO_FATAL_FAILURE(expect_quotient(a, b));
  }
}

TEST(ArithExact, QuotientsNearTheRefusalBound) {
  // p close to 8q (respectively 32768q): the last quotients before refusal.
  std::mt19937_64 gen(7);
  for (int64_t i = iterations(300000); i > 0; --i) {
    int bits = i % 2 ? 28 : 16;
    int64_t bound = int64_t{1} << (31 - bits);
    int64_t q = 1 + int64_t(gen() % uint64_t(M / bound));
    int64_t p = bound * q - int64_t(gen() % 4);
    if (p > M) continue;
    int32_t sp = gen() & 1 ? -int32_t(p) : int32_t(p), sq = gen() & 1 ? -int32_t(q) : int32_t(q);
    ASSERT_NO_FATAL_FAILURE(expect_quotient(sp, sq));
  }
}

// -v, with -2^31 left as it is.
int32_t negated(int32_t v) { return v == INT32_MIN ? v : -v; }

TEST(ArithExact, CompareProducts) {
  std::vector<int32_t> v = boundary_values();
  for (int32_t a : v)
    for (int32_t b : v) {
      ASSERT_NO_FATAL_FAILURE(expect_compare(a, b, b, a));
      ASSERT_NO_FATAL_FAILURE(expect_compare(a, b, a, b + (b < M)));
      ASSERT_NO_FATAL_FAILURE(expect_compare(a, b, negated(a), negated(b)));
      ASSERT_NO_FATAL_FAILURE(expect_compare(a, 0, b, 0));
      ASSERT_NO_FATAL_FAILURE(expect_compare(0, a, b, 0));
    }
  Spread spread;
  std::mt19937_64 gen(11);
  for (int64_t i = iterations(1000000); i > 0; --i) {
    int32_t a = spread(), b = spread(), c = spread(), d = spread();
    ASSERT_NO_FATAL_FAILURE(expect_compare(a, b, c, d));
    // Products that are equal or nearly so, with common factors.
    int32_t k = int32_t(gen() % 46341) - 23170, m = int32_t(gen() % 46341) - 23170;
    int32_t n = int32_t(gen() % 46341) - 23170;
    ASSERT_NO_FATAL_FAILURE(expect_compare(k * m, n, k * n, m));
    ASSERT_NO_FATAL_FAILURE(expect_compare(k * m, n, k * n, m + 1));
  }
}

TEST(ArithExact, AddSaturating) {
  std::vector<int32_t> v = boundary_values();
  Spread spread;
  for (int i = 0; i < 200000; ++i) v.push_back(spread());
  for (size_t i = 0; i < v.size(); ++i) {
    // The values of the system never include -2^31.
    int32_t x = v[i] == INT32_MIN ? -M : v[i];
    int32_t y = v[(i * 7919) % v.size()] == INT32_MIN ? -M : v[(i * 7919) % v.size()];
    Expected want = saturated(i128(x) + y);
    bool overflow = false;
    ASSERT_EQ(add_saturating(x, y, overflow), want.value) << x << " + " << y;
    ASSERT_EQ(overflow, want.overflow) << x << " + " << y;
  }
  bool overflow = false;
  EXPECT_EQ(add_saturating(M, 0, overflow), M);
  EXPECT_EQ(add_saturating(-M, 0, overflow), -M);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(add_saturating(-M, -1, overflow), -M);
  EXPECT_TRUE(overflow);
}

TEST(ArithExact, FloorsAndRoundings) {
  EXPECT_EQ(round_to_int(32768), 1);
  EXPECT_EQ(round_to_int(-32768), 0);
  EXPECT_EQ(round_to_int(-98304), -1);
  EXPECT_EQ(round_to_int(32767), 0);
  EXPECT_EQ(floor_to_int(-1), -1);
  EXPECT_EQ(floor_to_unit(-1), -65536);
  EXPECT_EQ(floor_to_unit(-65536), -65536);
  EXPECT_EQ(fraction_to_scaled(2048), 1);
  EXPECT_EQ(fraction_to_scaled(-2048), 0);
  EXPECT_EQ(fraction_to_scaled(-2049), -1);

  std::vector<int32_t> v = boundary_values();
  for (int32_t c : {0, 32768, 65536, 2048, 4096, 98304})
    for (int32_t d = -3; d <= 3; ++d) v.insert(v.end(), {c + d, -c + d});
  Spread spread;
  for (int64_t i = iterations(1000000); i > 0; --i) v.push_back(spread());
  for (int32_t x : v) {
    i128 xi = x;
    ASSERT_EQ(floor_to_int(x), floor_div(xi, 65536)) << x;
    ASSERT_EQ(floor_to_unit(x), floor_div(xi, 65536) * 65536) << x;
    ASSERT_EQ(round_to_int(x), floor_div(xi + 32768, 65536)) << x;
    ASSERT_EQ(fraction_to_scaled(x), floor_div(xi + 2048, 4096)) << x;
  }
}

TEST(ArithExact, ScaledFromDigits) {
  // .d1...dk * 2^16 rounded, a tie (an odd multiple of 2^-17) rounded up.
  auto exact = [](const std::vector<uint8_t>& d) {
    i128 n = 0, p = 1;
    for (uint8_t digit : d) n = 10 * n + digit, p *= 10;
    return int32_t(floor_div(2 * n * 65536 + p, 2 * p));
  };
  std::vector<std::vector<uint8_t>> cases = {
      {},
      {5},
      {0, 0, 0, 0, 0, 7},
      {0, 0, 0, 0, 0, 8},  // .000008 is just above half of 2^-16
      {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
      {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
      {0, 0, 0, 0, 0, 7, 6, 2, 9, 3, 9, 4, 5, 3, 1, 2, 5},  // exactly 2^-17
      {0, 0, 0, 0, 0, 7, 6, 2, 9, 3, 9, 4, 5, 3, 1, 2, 4},
  };
  EXPECT_EQ(scaled_from_digits(cases[1]), 32768);
  EXPECT_EQ(scaled_from_digits(cases[4]), 65536);
  EXPECT_EQ(scaled_from_digits(cases[6]), 1);  // the tie rounds up
  EXPECT_EQ(scaled_from_digits(cases[7]), 0);
  std::mt19937_64 gen(3);
  for (int i = 0; i < 200000; ++i) {
    std::vector<uint8_t> d(gen() % 18);
    for (uint8_t& digit : d) digit = uint8_t(gen() % 10);
    cases.push_back(d);
  }
  for (const auto& d : cases) ASSERT_EQ(scaled_from_digits(d), exact(d)) << d.size();
}

}  // namespace
}  // namespace sv

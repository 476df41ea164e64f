// Square root, Pythagorean sum and difference, logarithm, exponential, angle
// of a vector, sine and cosine: their named edge cases, and agreement with a
// long double reference within each routine's measured error (see the
// comments in fixed_point.h) over boundary and random arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "interp/numbers/fixed_point.h"

namespace sv {
namespace {

using LD = long double;
constexpr int32_t M = max_magnitude;
constexpr LD pi = 3.141592653589793238462643383279502884L;

int64_t iterations(int64_t base) { return std::getenv("SV_LONG_TESTS") ? base * 100 : base; }

// Random magnitudes spread over every bit width.
struct Spread {
  std::mt19937_64 gen{19950401};
  int32_t magnitude() { return int32_t(gen() >> (33 + gen() % 31)); }
  int32_t value() { return gen() & 1 ? -magnitude() : magnitude(); }
};

TEST(ArithFunctions, SquareRootIsRoundedToNearest) {
  struct Case {
    Scaled x, root;
  } cases[] = {
      {262144, 131072}, {65536, 65536}, {0, 0}, {1, 256}, {2, 362}, {M, 11863283}, {-5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scaled_sqrt(c.x), c.root) << c.x;
  // The algorithm yields the root of 65536 x rounded to the nearest integer
  // (a tie is impossible). Check that exactly.
  Spread spread;
  std::vector<int32_t> xs;
  for (int32_t x = 0; x < 70000; ++x) xs.push_back(x);
  for (int32_t k = 1; k <= 30; ++k)
    for (int32_t d = -2; d <= 2; ++d) xs.push_back((int32_t(1) << k) + d);
  for (int64_t i = iterations(300000); i > 0; --i) xs.push_back(spread.magnitude());
  for (int32_t x : xs) {
    if (x <= 0) continue;
    int64_t v = int64_t(x) << 16;
    int64_t s = int64_t(std::sqrt(LD(v)));
    while (s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    int64_t rounded = 4 * v >= (2 * s + 1) * (2 * s + 1) ? s + 1 : s;
    ASSERT_EQ(scaled_sqrt(x), rounded) << x;
  }
}

TEST(ArithFunctions, PythagoreanSum) {
  bool overflow = false;
  EXPECT_EQ(hypot_sum(0, 0, overflow), 0);
  EXPECT_EQ(hypot_sum(-3 * 65536, 4 * 65536, overflow), 5 * 65536);
  EXPECT_EQ(hypot_sum(0, -M, overflow), M - 3);  // above 2^29 the last two bits are lost
  EXPECT_EQ(hypot_sum(fraction_one, 0, overflow), fraction_one);
  EXPECT_FALSE(overflow);
  EXPECT_EQ(hypot_sum(M, M, overflow), M);  // 1.414 * 2^31 does not fit
  EXPECT_TRUE(overflow);

  Spread spread;
  for (int64_t i = iterations(500000); i > 0; --i) {
    int32_t a = spread.value(), b = spread.value();
    if (i % 4 == 0) b = a + int32_t(spread.gen() % 64) - 32;
    LD exact = std::sqrt(LD(a) * a + LD(b) * b);
    overflow = false;
    int32_t r = hypot_sum(a, b, overflow);
    if (exact >= LD(M)) {
      // Near the top the scaled-down form may still fit or overflow.
      ASSERT_TRUE(overflow || std::fabs(r - exact) <= 2 + exact / (1 << 24)) << a << " " << b;
      continue;
    }
    ASSERT_LE(std::fabs(r - exact), 2 + exact / (1 << 24)) << a << " " << b;
    ASSERT_TRUE(!overflow || exact > LD(M) - 64) << a << " " << b;
  }
}

TEST(ArithFunctions, PythagoreanDifference) {
  bool overflow = false;
  EXPECT_EQ(hypot_diff(5 * 65536, -4 * 65536, overflow), 3 * 65536);
  EXPECT_EQ(hypot_diff(7, 7, overflow), 0);
  EXPECT_EQ(hypot_diff(7, 8, overflow), 0);
  EXPECT_EQ(hypot_diff(M, 0, overflow), M - 1);  // above 2^30 the last bit is lost
  EXPECT_EQ(hypot_diff(1, 0, overflow), 1);
  EXPECT_FALSE(overflow);

  // Close arguments lose precision to cancellation, and small ones to the
  // integer steps: the error stays below 8 units plus |a| / 2^12.
  Spread spread;
  for (int64_t i = iterations(500000); i > 0; --i) {
    int32_t a = spread.value(), b = spread.value();
    if (i % 3 == 0) b = a - int32_t(spread.gen() % 1000);
    LD am = std::fabs(LD(a)), bm = std::fabs(LD(b));
    if (am <= bm) {
      ASSERT_EQ(hypot_diff(a, b, overflow), 0);
      continue;
    }
    LD exact = std::sqrt(am * am - bm * bm);
    ASSERT_LE(std::fabs(hypot_diff(a, b, overflow) - exact), 8 + am / 4096) << a << " " << b;
  }
  EXPECT_FALSE(overflow);
}

TEST(ArithFunctions, Logarithm) {
  EXPECT_EQ(scaled_log(65536), 0);
  EXPECT_EQ(scaled_log(0), 0);
  EXPECT_EQ(scaled_log(-65536), 0);
  EXPECT_NEAR(scaled_log(1), -186065279, 2);  // 2^24 ln(2^-16)
  EXPECT_NEAR(scaled_log(M), 174436200, 2);   // 2^24 ln(32768)
  std::vector<int32_t> xs;
  for (int32_t x = 1; x < 100000; ++x) xs.push_back(x);
  // Just above 2^30, where the inner steps go furthest down the table.
  for (int32_t d = -10; d <= 200; ++d) xs.push_back(fraction_four + d);
  Spread spread;
  for (int64_t i = iterations(500000); i > 0; --i) xs.push_back(spread.magnitude());
  for (int32_t x : xs) {
    if (x <= 0) continue;
    LD exact = 16777216.0L * std::log(LD(x) / 65536);
    ASSERT_LE(std::fabs(scaled_log(x) - exact), 2) << x;
  }
}

TEST(ArithFunctions, Exponential) {
  struct Case {
    Scaled x, result;
    bool overflow;
  } cases[] = {
      {0, 65536, false},      {174436201, M, true},
      {-197694359, 0, false},  // 0.50000001, just below the rounding
      {-197694360, 0, false}, {-M, 0, false},
      {M, M, true},
  };
  for (const Case& c : cases) {
    bool overflow = false;
    Scaled r = scaled_exp(c.x, overflow);
    EXPECT_EQ(r, c.result) << c.x;
    EXPECT_EQ(overflow, c.overflow) << c.x;
  }
  bool overflow = false;
  EXPECT_GT(scaled_exp(174436200, overflow), M - 256);  // the largest argument that fits
  EXPECT_FALSE(overflow);
  // The two are inverse to each other to within rounding.
  for (Scaled x : {65536, 3 * 65536, 1000, 123456789}) {
    EXPECT_NEAR(scaled_exp(scaled_log(x), overflow), x, 2 + x / (1 << 22)) << x;
  }
  std::mt19937_64 gen(17);
  std::vector<int32_t> xs;
  for (int32_t d = -100; d <= 100; ++d) xs.insert(xs.end(), {d, 127919879 + d, -197694259 + d});
  for (int64_t i = iterations(500000); i > 0; --i)
    xs.push_back(int32_t(int64_t(gen() % (174436200ull + 197694360ull)) - 197694359));
  for (int32_t x : xs) {
    bool overflow = false;
    Scaled r = scaled_exp(x, overflow);
    LD exact = 65536.0L * std::exp(LD(x) / 16777216);
    ASSERT_LE(std::fabs(r - exact), 2 + exact / (1 << 23)) << x;
    ASSERT_FALSE(overflow) << x;
  }
}

LD reference_angle(int32_t x, int32_t y) {
  return std::atan2(LD(y), LD(x)) * 180 / pi * one_degree;
}

TEST(ArithFunctions, VectorAngle) {
  struct Case {
    int32_t x, y;
    Angle angle;
  } cases[] = {
      {1, 0, 0},
      {-1, 0, half_turn_degrees},  // never -180 degrees
      {INT32_MIN, 0, half_turn_degrees},
      {0, 5, ninety_degrees},
      {0, -M, -ninety_degrees},
      {M, 0, 0},
      {-M, -1, -half_turn_degrees},  // the y of the vector vanishes in the scaling
  };
  for (const Case& c : cases) EXPECT_EQ(vector_angle(c.x, c.y), c.angle) << c.x << " " << c.y;
  EXPECT_EQ(vector_angle(0, 0), 0);
  // The eight octants, and a vector in each quadrant on its diagonals.
  for (int32_t s : {1, 1000, 65536, M}) {
    EXPECT_NEAR(vector_angle(s, s), forty_five_degrees, 6) << s;
    EXPECT_NEAR(vector_angle(-s, s), 3 * forty_five_degrees, 6) << s;
    EXPECT_NEAR(vector_angle(-s, -s), -3 * forty_five_degrees, 6) << s;
    EXPECT_NEAR(vector_angle(s, -s), -forty_five_degrees, 6) << s;
  }
  Spread spread;
  for (int64_t i = iterations(500000); i > 0; --i) {
    int32_t x = spread.value(), y = spread.value();
    if (x == 0 && y == 0) continue;
    Angle a = vector_angle(x, y);
    // A vector just below the negative x axis, whose y vanishes in the
    // scaling, gives -180 degrees.
    ASSERT_GE(a, -half_turn_degrees) << x << " " << y;
    ASSERT_LE(a, half_turn_degrees) << x << " " << y;
    LD exact = reference_angle(x, y);
    // Just below -180 degrees the reference and the routine may lie on
    // either side of the cut; compare modulo a full turn.
    LD diff = std::fabs(a - exact);
    diff = std::min(diff, std::fabs(diff - full_turn_degrees));
    ASSERT_LE(diff, 6) << x << " " << y;
  }
}

TEST(ArithFunctions, SineCosine) {
  struct Case {
    Angle z;
    Fraction cos, sin;
  } cases[] = {
      {0, fraction_one, 0},
      {ninety_degrees, 0, fraction_one},
      {half_turn_degrees, -fraction_one, 0},
      {-ninety_degrees, 0, -fraction_one},
      {full_turn_degrees, fraction_one, 0},
      {-full_turn_degrees * 5, fraction_one, 0},
  };
  for (const Case& c : cases) {
    bool overflow = false;
    CosineSine cs = sine_cosine(c.z, overflow);
    EXPECT_EQ(cs.cos, c.cos) << c.z;
    EXPECT_EQ(cs.sin, c.sin) << c.z;
    EXPECT_FALSE(overflow);
  }
  Spread spread;
  std::vector<int32_t> zs = {INT32_MIN, M, forty_five_degrees, -forty_five_degrees};
  for (int32_t k = -8; k <= 8; ++k)
    for (int32_t d = -3; d <= 3; ++d) zs.push_back(k * forty_five_degrees + d);
  for (int64_t i = iterations(500000); i > 0; --i) zs.push_back(spread.value());
  for (int32_t z : zs) {
    bool overflow = false;
    CosineSine cs = sine_cosine(z, overflow);
    LD t = LD(z) / one_degree * pi / 180;
    ASSERT_LE(std::fabs(cs.cos - std::cos(t) * fraction_one), 20) << z;
    ASSERT_LE(std::fabs(cs.sin - std::sin(t) * fraction_one), 20) << z;
    ASSERT_FALSE(overflow) << z;
  }
}

TEST(ArithFunctions, ConstantTablesMatchTheirDefinitions) {
  for (int k = 0; k <= 30; ++k) EXPECT_EQ(powers_of_two[k], int64_t{1} << k);
  for (int k = 1; k <= 13; ++k) {
    LD v = std::ldexp(1.0L, 27) * std::log(std::ldexp(1.0L, k) / (std::ldexp(1.0L, k) - 1));
    EXPECT_EQ(log_steps[k], std::llround(v)) << k;
  }
  for (int k = 14; k <= 27; ++k) EXPECT_EQ(log_steps[k], int32_t(1) << (27 - k)) << k;
  EXPECT_EQ(log_steps[28], 1);
  for (int k = 1; k <= 26; ++k) {
    LD v = std::ldexp(1.0L, 20) * std::atan(std::ldexp(1.0L, -k)) * 180 / pi;
    EXPECT_EQ(atan_steps[k], std::llround(v)) << k;
  }
  // Every angle of the first octant is used up by the steps of the sine
  // and cosine before the table ends (every angle with SV_LONG_TESTS).
  int step = std::getenv("SV_LONG_TESTS") ? 1 : 61;
  for (Angle z0 = 0; z0 <= forty_five_degrees; z0 += 1 + z0 % step) {
    Angle z = z0;
    for (int k = 1; k <= 26; ++k)
      if (z >= atan_steps[k]) z -= atan_steps[k];
    ASSERT_EQ(z, 0) << z0;
  }
}

}  // namespace
}  // namespace sv

// The random generator: reproducibility from a seed, the recurrence of the
// pool, the range of the uniform samples and the distribution of both kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "interp/numbers/fixed_point.h"

namespace sv {
namespace {

std::vector<Fraction> first_numbers(int32_t seed, int n) {
  RandomState r;
  seed_randoms(r, seed);
  std::vector<Fraction> v;
  for (int i = 0; i < n; ++i) v.push_back(next_random(r));
  return v;
}

TEST(ArithRandom, SeedsDecideTheSequence) {
  EXPECT_EQ(first_numbers(12345, 300), first_numbers(12345, 300));
  EXPECT_NE(first_numbers(12345, 300), first_numbers(12346, 300));
  // Only the magnitude counts, and seeds of 2^28 and above are halved
  // until they fall below it.
  EXPECT_EQ(first_numbers(-777, 100), first_numbers(777, 100));
  EXPECT_EQ(first_numbers(fraction_one, 100), first_numbers(fraction_half, 100));
  EXPECT_EQ(first_numbers(INT32_MIN, 100), first_numbers(fraction_half, 100));
  EXPECT_EQ(first_numbers(2147483647, 100), first_numbers(fraction_one - 1, 100));
  EXPECT_NE(first_numbers(0, 100), first_numbers(1, 100));
}

TEST(ArithRandom, PoolFollowsTheLaggedRecurrence) {
  // Every number is the difference, modulo 2^28, of the numbers 55 and 24
  // places before it in the order of generation, which runs down the pool.
  RandomState r;
  seed_randoms(r, 314159);
  std::vector<int64_t> seq;
  for (int i = 0; i < 55 * 20; ++i) seq.push_back(next_random(r));
  for (int64_t x : seq) {
    ASSERT_GE(x, 0);
    ASSERT_LT(x, fraction_one);
  }
  // After the seed the first 54 numbers are pool[53] down to pool[0]; then
  // each refill gives pool[54] down to pool[0], where the refill computed
  // new[k] = old[k] - (k < 24 ? old[k + 31] : new[k - 24]).
  auto pool_of = [&](size_t refill, int k) { return seq[54 + 55 * (refill - 1) + 54 - k]; };
  for (size_t refill = 2; 54 + 55 * refill <= seq.size(); ++refill) {
    for (int k = 0; k < 55; ++k) {
      int64_t other = k < 24 ? pool_of(refill - 1, k + 31) : pool_of(refill, k - 24);
      int64_t want = (pool_of(refill - 1, k) - other + fraction_one) % fraction_one;
      ASSERT_EQ(pool_of(refill, k), want) << refill << " " << k;
    }
  }
}

TEST(ArithRandom, UniformSamples) {
  RandomState r;
  seed_randoms(r, 42);
  EXPECT_EQ(uniform_sample(r, 0), 0);
  for (Scaled x : {65536, -65536, 1, -1, 3, 2147483647, -2147483647}) {
    for (int i = 0; i < 2000; ++i) {
      Scaled y = uniform_sample(r, x);
      if (x > 0) {
        ASSERT_GE(y, 0);
        ASSERT_LT(y, x);
      } else {
        ASSERT_LE(y, 0);
        ASSERT_GT(y, x);
      }
    }
  }
  // Spread evenly over ten bins of [0, 10).
  int bins[10] = {};
  const int n = 100000;
  for (int i = 0; i < n; ++i) ++bins[uniform_sample(r, 10 * 65536) / 65536];
  for (int b : bins) EXPECT_NEAR(b, n / 10, 600);
}

TEST(ArithRandom, NormalSamples) {
  RandomState r;
  seed_randoms(r, 2718);
  const int n = 100000;
  double sum = 0, sum2 = 0;
  int within_one = 0;
  for (int i = 0; i < n; ++i) {
    double v = normal_sample(r) / 65536.0;
    sum += v;
    sum2 += v * v;
    within_one += std::fabs(v) < 1;
  }
  EXPECT_NEAR(sum / n, 0, 0.02);
  EXPECT_NEAR(sum2 / n, 1, 0.03);
  EXPECT_NEAR(double(within_one) / n, 0.6827, 0.01);
}

}  // namespace
}  // namespace sv

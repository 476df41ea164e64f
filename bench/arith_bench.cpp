// The products, quotients and the comparison of products, in their inline
// 64-bit forms and step by step as written, plus the transcendental routines.
// Each iteration runs over a fixed table of arguments spread over every
// magnitude, so that the loop lengths of the step-by-step forms vary as in use.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>

#include "interp/numbers/fixed_point.h"

namespace {

using namespace sv;

// Times fixed-point routines by calling each over one shared table of argument pairs, built on
// first use and read-only afterwards. Each benchmark fetches the table before its timed loop, so
// building it costs no measured time. One iteration is a full pass over the table, and the item
// count scales by the calls in a pass, so the reported rate is per call and the two forms of a
// routine compare directly.
constexpr int table_size = 1024;

struct Arguments {
  std::array<int32_t, table_size> x, y;
  Arguments() {
    std::mt19937_64 gen(1);
    // The fixed seed repeats the same sequence in each run, which keeps timings comparable.
    for (int i = 0; i < table_size; ++i) {
      // A shift of 33 to 63 leaves between 31 random bits and one: at 33 the value reaches
      // 2147483647, at 63 it is 0 or 1. Negating that range cannot overflow, and zero can occur.
      x[i] = int32_t(gen() >> (33 + gen() % 31)) * (gen() & 1 ? 1 : -1);
      // Setting the low bit keeps y odd and above zero, so it can serve as divisor, root or
      // logarithm argument.
      y[i] = int32_t(gen() >> (33 + gen() % 31)) | 1;
    }
  }
};

const Arguments& arguments() {
  static const Arguments a;
  return a;
}

using Routine = int32_t (*)(int32_t, int32_t, bool&);

// The routine is a template argument, not a runtime pointer, so the compiler can inline the call.
template <Routine routine>
void pairs(benchmark::State& state) {
  const Arguments& a = arguments();
  bool overflow = false;
  for (auto _ : state) {
    for (int i = 0; i < table_size; ++i)
      benchmark::DoNotOptimize(routine(a.x[i], a.y[i], overflow));
  }
  state.SetItemsProcessed(state.iterations() * table_size);
}

BENCHMARK(pairs<fraction_product>)->Name("fraction_product");
BENCHMARK(pairs<as_written::fraction_product>)->Name("fraction_product/as_written");
BENCHMARK(pairs<scaled_product>)->Name("scaled_product");
BENCHMARK(pairs<as_written::scaled_product>)->Name("scaled_product/as_written");
BENCHMARK(pairs<fraction_quotient>)->Name("fraction_quotient");
BENCHMARK(pairs<as_written::fraction_quotient>)->Name("fraction_quotient/as_written");
BENCHMARK(pairs<scaled_quotient>)->Name("scaled_quotient");
BENCHMARK(pairs<as_written::scaled_quotient>)->Name("scaled_quotient/as_written");
BENCHMARK(pairs<hypot_sum>)->Name("hypot_sum");
BENCHMARK(pairs<hypot_diff>)->Name("hypot_diff");

template <int (*compare)(int32_t, int32_t, int32_t, int32_t)>
void comparisons(benchmark::State& state) {
  const Arguments& a = arguments();
  for (auto _ : state) {
    // Pairs each entry with its successor, hence 1023 calls a pass, the count reported below.
    for (int i = 0; i + 1 < table_size; ++i)
      benchmark::DoNotOptimize(compare(a.x[i], a.y[i], a.y[i + 1], a.x[i + 1]));
  }
  state.SetItemsProcessed(state.iterations() * (table_size - 1));
}

BENCHMARK(comparisons<compare_products>)->Name("compare_products");
BENCHMARK(comparisons<as_written::compare_products>)->Name("compare_products/as_written");

void square_roots(benchmark::State& state) {
  const Arguments& a = arguments();
  for (auto _ : state)
    for (int i = 0; i < table_size; ++i) benchmark::DoNotOptimize(scaled_sqrt(a.y[i]));
  state.SetItemsProcessed(state.iterations() * table_size);
}
BENCHMARK(square_roots)->Name("scaled_sqrt");

void logarithms(benchmark::State& state) {
  const Arguments& a = arguments();
  for (auto _ : state)
    for (int i = 0; i < table_size; ++i) benchmark::DoNotOptimize(scaled_log(a.y[i]));
  state.SetItemsProcessed(state.iterations() * table_size);
}
BENCHMARK(logarithms)->Name("scaled_log");

void exponentials(benchmark::State& state) {
  const Arguments& a = arguments();
  bool overflow = false;
  // The remainder keeps the sign of x and stays within 174436199 either way: 200000000 becomes
  // 25563800.
  for (auto _ : state)
    for (int i = 0; i < table_size; ++i)
      benchmark::DoNotOptimize(scaled_exp(a.x[i] % 174436200, overflow));
  state.SetItemsProcessed(state.iterations() * table_size);
}
BENCHMARK(exponentials)->Name("scaled_exp");

// As y is never zero, no null vector is passed.
void angles(benchmark::State& state) {
  const Arguments& a = arguments();
  for (auto _ : state)
    for (int i = 0; i < table_size; ++i) benchmark::DoNotOptimize(vector_angle(a.x[i], a.y[i]));
  state.SetItemsProcessed(state.iterations() * table_size);
}
BENCHMARK(angles)->Name("vector_angle");

void sines(benchmark::State& state) {
  const Arguments& a = arguments();
  bool overflow = false;
  for (auto _ : state)
    for (int i = 0; i < table_size; ++i) benchmark::DoNotOptimize(sine_cosine(a.x[i], overflow));
  state.SetItemsProcessed(state.iterations() * table_size);
}
BENCHMARK(sines)->Name("sine_cosine");

}  // namespace

BENCHMARK_MAIN();

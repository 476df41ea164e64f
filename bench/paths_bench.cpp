// Paths: choosing the control points of open and cyclic paths of 4 to 1000
// knots (the system is tridiagonal, so the cost per knot must stay flat;
// paths longer than a stretch get a given direction every 200
// knots), and the intersection times of two curves that cross, that touch,
// and that pass close by without meeting. Reports knots per second for
// the choice and searches per second for the intersections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "interp/geometry/knots.h"
#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"

namespace {

using sv::KnotNodes;
using sv::Scaled;
using sv::WordPtr;

// A breakpoint every so many knots keeps each stretch within its limit.
constexpr int breakpoint_every = 200;

// Enough paths of n knots to make 4000 knots in all, chosen from in turn:
// the same few knots again and again would let the processor learn every
// branch of the fixed-point routines, which real paths do not allow.
constexpr int knots_in_all = 4000;

struct PathBench {
  sv::Interpreter in;
  KnotNodes kn{in.memory};
  std::vector<std::vector<WordPtr>> paths;
  bool cycle = false;

  PathBench(int n, bool closed) : cycle(closed) {
    sv::test::ready_quiet_interpreter(in);
    uint32_t seed = 1;
    for (int j = 0; j < std::max(1, knots_in_all / n); ++j) {
      std::vector<WordPtr> knots;
      for (int k = 0; k < n; ++k) {
        // A wave with chords of about 10 units turning every way, jittered.
        seed = seed * 1103515245u + 12345u;
        const double jitter = static_cast<double>((seed >> 8) % 1000) / 100;
        const double x = 3 * k + jitter, y = 40 * std::sin(0.7 * k + j) + jitter;
        const WordPtr p = kn.new_knot(Scaled(std::lround(x * 65536)), Scaled(std::lround(y * 65536)));
        if (!knots.empty()) kn.set_next(knots.back(), p);
        knots.push_back(p);
      }
      kn.set_next(knots.back(), knots.front());
      paths.push_back(std::move(knots));
    }
  }
  ~PathBench() {
    for (const std::vector<WordPtr>& knots : paths) kn.free_knot_list(knots.front());
  }

  // The sides as the path builder leaves them: free inside, curls at open
  // ends, a given direction at every breakpoint, tension 1 everywhere.
  void make_free(const std::vector<WordPtr>& knots) {
    const int n = static_cast<int>(knots.size());
    for (int k = 0; k < n; ++k) {
      const WordPtr p = knots[k];
      kn.set_in_kind(p, sv::free_side);
      kn.set_out_kind(p, sv::free_side);
      kn.set_in_y(p, sv::unity);
      kn.set_out_y(p, sv::unity);
      if (k % breakpoint_every == 0 && (cycle ? n > breakpoint_every : k > 0)) {
        kn.set_in_x(p, 0);  // heading along the x axis
        kn.set_out_x(p, 0);
        kn.set_in_kind(p, sv::given_direction);
        kn.set_out_kind(p, sv::given_direction);
      }
    }
    if (!cycle) {
      kn.set_in_kind(knots.front(), sv::end_of_path);
      kn.set_out_kind(knots.front(), sv::given_curl);
      kn.set_out_x(knots.front(), sv::unity);
      kn.set_out_kind(knots.back(), sv::end_of_path);
      kn.set_in_kind(knots.back(), sv::given_curl);
      kn.set_in_x(knots.back(), sv::unity);
    }
  }
};

void choose(benchmark::State& state, bool closed) {
  const int n = static_cast<int>(state.range(0));
  PathBench b(n, closed);
  size_t j = 0;
  for (auto _ : state) {
    const std::vector<WordPtr>& knots = b.paths[j];
    j = (j + 1) % b.paths.size();
    b.make_free(knots);
    b.in.controls.choose_controls(knots.front());
    benchmark::DoNotOptimize(b.kn.out_x(knots.front()));
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_knot"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChooseControlsOpen(benchmark::State& state) { choose(state, false); }
void BM_ChooseControlsCycle(benchmark::State& state) { choose(state, true); }
BENCHMARK(BM_ChooseControlsOpen)->Arg(4)->Arg(16)->Arg(64)->Arg(250)->Arg(1000);
BENCHMARK(BM_ChooseControlsCycle)->Arg(4)->Arg(16)->Arg(64)->Arg(250)->Arg(1000);

// A path of fixed segments from a list of points and control points,
// (x0, y0), then (c1, c2, z) for each segment, in units.
WordPtr fixed_path(KnotNodes& kn, const std::vector<double>& v) {
  auto s = [](double u) { return Scaled(std::lround(u * 65536)); };
  const WordPtr first = kn.new_knot(s(v[0]), s(v[1]));
  WordPtr last = first;
  for (size_t j = 2; j + 5 < v.size(); j += 6) {
    const WordPtr q = kn.new_knot(s(v[j + 4]), s(v[j + 5]));
    kn.set_out_kind(last, sv::fixed_controls);
    kn.set_out_x(last, s(v[j]));
    kn.set_out_y(last, s(v[j + 1]));
    kn.set_in_kind(q, sv::fixed_controls);
    kn.set_in_x(q, s(v[j + 2]));
    kn.set_in_y(q, s(v[j + 3]));
    kn.set_next(last, q);
    last = q;
  }
  kn.set_next(last, first);
  return first;
}

void intersect(benchmark::State& state, const std::vector<double>& a, const std::vector<double>& b) {
  sv::Interpreter in;
  sv::test::ready_quiet_interpreter(in);
  KnotNodes kn{in.memory};
  const WordPtr p = fixed_path(kn, a);
  const WordPtr q = fixed_path(kn, b);
  for (auto _ : state) {
    in.queries.intersect_paths(p, q);
    benchmark::DoNotOptimize(in.queries.first_time);
  }
  state.SetItemsProcessed(state.iterations());
  kn.free_knot_list(p);
  kn.free_knot_list(q);
}

// An arch and an S that cross once.
const std::vector<double> arch = {0, 0, 0, 60, 100, 60, 100, 0};
const std::vector<double> wave = {-10, 50, 40, -30, 60, 110, 110, 20};
// A line that touches the arch's top (at y = 45).
const std::vector<double> tangent = {-20, 45, 20, 45, 80, 45, 120, 45};
// A line just above it: their boxes overlap, the curves do not meet.
const std::vector<double> above = {-20, 45.01, 20, 45.01, 80, 45.01, 120, 45.01};

void BM_IntersectionCrossing(benchmark::State& state) { intersect(state, arch, wave); }
void BM_IntersectionTouching(benchmark::State& state) { intersect(state, arch, tangent); }
void BM_IntersectionNearMiss(benchmark::State& state) { intersect(state, arch, above); }
BENCHMARK(BM_IntersectionCrossing);
BENCHMARK(BM_IntersectionTouching);
BENCHMARK(BM_IntersectionNearMiss);

}  // namespace

BENCHMARK_MAIN();

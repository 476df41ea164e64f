// The solution of linear equations: chains of equations between n unknowns,
// each stated the way the equation statement states it (a copy of each side
// in the register, then the equation), solved one by one. Two shapes:
//   chain:    x[i] = x[i+1] + 1, then x[n-1] = 0 (every unknown depends on
//             x[0] until the last equation settles them all);
//   stencil:  x[i] + x[i+2] = 2 x[i+1], then x[0] = 0 and x[n-1] = n - 1
//             (every unknown depends on two others, as the equations that
//             place points evenly along a stroke do).
// The unknowns are released after each run; the benchmark reports the fitted
// growth with n.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "interp/interpreter.h"
#include "tests/support/quiet_interpreter.h"

namespace {

using namespace sv;

std::unique_ptr<Interpreter> fresh_interpreter() {
  auto in = std::make_unique<Interpreter>();
  sv::test::ready_quiet_interpreter(*in);
  return in;
}

// n fresh numeric unknowns (capsules, so that no names are needed).
std::vector<WordPtr> unknowns(Interpreter& in, int n) {
  std::vector<WordPtr> xs(n);
  for (WordPtr& x : xs) x = in.values.new_capsule(NumericFresh);
  return xs;
}

void release(Interpreter& in, const std::vector<WordPtr>& xs) {
  for (WordPtr x : xs) {
    in.values.release_value(x);
    in.memory.give_block(x, value_node_size);
  }
}

// The register becomes sum of coef * x (coefficients small integers) plus
// a constant, as the operators would leave it.
void set_current(Interpreter& in, std::initializer_list<std::pair<WordPtr, int>> terms,
                 Scaled constant) {
  Values& v = in.values;
  Equations& eq = in.equations;
  WordPtr list = eq.constant_term(constant);
  for (auto [x, c] : terms) {
    v.copy_into_current(x);
    WordPtr part = v.current_type == NumericKnown ? eq.constant_term(v.current_value)
                                                  : eq.dep_copy(v.nodes.dep_list(v.current_node()));
    v.replace_current(0);
    part = eq.dep_multiply(part, c * unity, NumericDependent, NumericDependent, true);
    list = eq.dep_add(list, part, NumericDependent);
    eq.free_dep_list(part);
  }
  if (v.nodes.term_var(list) == no_word) {
    v.current_type = NumericKnown;
    v.current_value = v.nodes.coef(list);
    in.memory.give_block(list, term_node_size);
  } else {
    v.current_type = NumericDependent;
    v.wrap_dependency(list);
  }
}

void equate(Interpreter& in, std::initializer_list<std::pair<WordPtr, int>> left,
            Scaled left_constant, std::initializer_list<std::pair<WordPtr, int>> right,
            Scaled right_constant) {
  set_current(in, left, left_constant);
  WordPtr lhs = in.values.stash_current();
  set_current(in, right, right_constant);
  in.equations.equate_values(lhs);
  in.values.replace_current(0);
}

void chain(benchmark::State& state) {
  auto in = fresh_interpreter();
  const int n = int(state.range(0));
  for (auto _ : state) {
    std::vector<WordPtr> xs = unknowns(*in, n);
    for (int i = 0; i + 1 < n; ++i) equate(*in, {{xs[i], 1}}, 0, {{xs[i + 1], 1}}, unity);
    equate(*in, {{xs[n - 1], 1}}, 0, {}, 0);
    if (in->memory.whole(WordPtr(xs[0] + 1)) != (n - 1) * unity) state.SkipWithError("wrong");
    release(*in, xs);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

void stencil(benchmark::State& state) {
  auto in = fresh_interpreter();
  const int n = int(state.range(0));
  for (auto _ : state) {
    std::vector<WordPtr> xs = unknowns(*in, n);
    for (int i = 0; i + 2 < n; ++i)
      equate(*in, {{xs[i], 1}, {xs[i + 2], 1}}, 0, {{xs[i + 1], 2}}, 0);
    equate(*in, {{xs[0], 1}}, 0, {}, 0);
    equate(*in, {{xs[n - 1], 1}}, 0, {}, (n - 1) * unity);
    Scaled middle = in->memory.whole(WordPtr(xs[n / 2] + 1));
    if (middle < (n / 2) * unity - 64 || middle > (n / 2) * unity + 64)
      state.SkipWithError("wrong");
    release(*in, xs);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(chain)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Complexity();
BENCHMARK(stencil)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Complexity();

}  // namespace

BENCHMARK_MAIN();

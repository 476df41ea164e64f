// Expression evaluation: a long arithmetic expression over known numbers,
// and a linear combination of unknowns built as a dependency list. The
// expression is read from a token list, as a macro body would give it, so
// that the figures measure the scanner and the operators rather than the
// reading of characters. Reports the operations per second.
#include <benchmark/benchmark.h>

#include <string>

#include "interp/interpreter.h"
#include "pool_strings.h"
#include "tests/support/quiet_interpreter.h"

namespace {

// n terms of known numbers under the four operations and juxtaposition.
std::string known_expression(int n) {
  std::string text = "1";
  for (int k = 1; k < n; ++k) {
    switch (k % 4) {
      case 0:
        text += " + " + std::to_string(k % 97) + ".5";
        break;
      case 1:
        text += " - 3 * " + std::to_string(k % 89);
        break;
      case 2:
        text += " + " + std::to_string(k % 83) + "/7";
        break;
      default:
        text += " - 2 sqroot " + std::to_string(k % 79);
        break;
    }
  }
  return text + ";";
}

// c1 v1 + c2 v2 + ... over n unknowns v1 ... vn.
std::string linear_expression(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    if (k > 1) text += k % 3 == 0 ? " - " : " + ";
    text += std::to_string(k % 7 + 1) + "v" + std::to_string(k);
  }
  return text + ";";
}

struct Bench {
  sv::Interpreter in;
  sv::WordPtr list = sv::no_word;

  explicit Bench(const std::string& text) {
    sv::test::ready_quiet_interpreter(in);
    list = tokens_of(text);
  }

  // The tokens of `text`, up to and including its ";", as a list. The text
  // is read in pieces that fit the line buffer, cut at blanks.
  sv::WordPtr tokens_of(const std::string& text) {
    sv::InputStack& input = in.input;
    sv::WordPtr head = sv::no_word;
    sv::WordPtr tail = sv::no_word;
    for (size_t from = 0; from < text.size();) {
      size_t to = text.size();
      if (to - from > 300) to = text.rfind(' ', from + 300);
      sv::InputLevel& level = input.current;
      int k = level.level_start;
      for (size_t c = from; c < to; ++c) input.line_buffer[k++] = sv::ASCIICode(text[c]);
      level.level_pos = level.level_start;
      level.level_end = static_cast<uint16_t>(k);
      input.line_buffer[k] = sv::InputStack::end_line_char;
      input.buffer_first = static_cast<uint16_t>(k + 1);
      input.input_exhausted = false;
      for (;;) {
        input.read_token();
        if (input.input_exhausted) break;
        sv::WordPtr t = input.token_from_current();
        if (tail == sv::no_word)
          head = t;
        else
          in.memory.set_chain(tail, t);
        tail = t;
      }
      from = to;
    }
    return head;
  }

  // One evaluation; the result is released.
  sv::Scaled evaluate() {
    sv::InputStack& input = in.input;
    input.push_token_list(list, sv::LoopText);
    input.read_expanded_token();
    in.expressions.parse_expression();
    sv::Scaled v = in.values.current_value;
    in.values.replace_current(0);
    input.pop_token_list();
    return v;
  }
};

void BM_KnownArithmetic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(known_expression(n));
  for (auto _ : state) benchmark::DoNotOptimize(b.evaluate());
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("items: terms");
}
BENCHMARK(BM_KnownArithmetic)->Arg(100);

void BM_LinearCombination(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(linear_expression(n));
  for (auto _ : state) benchmark::DoNotOptimize(b.evaluate());
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("items: unknowns");
}
BENCHMARK(BM_LinearCombination)->Arg(10)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
